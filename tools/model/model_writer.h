#pragma once
// The model writer: makes the engine's model files (ZPMLF, ".mlf") and their
// shader sets (ZPSRF, ".srf") for content makers. Programs that generate
// content fill an SWriterModel in code and call ModelWriter_Write; the zmodel
// tool reads a short text description that names Wavefront OBJ files (one per
// animation frame) and a shader list, and hands the same record to the writer.
//
// The writer refuses what the engine's loader would refuse (ModelWriter_Check
// says why): indices past the vertices or texture coordinates, groups past the
// faces, frames of different sizes, an animated model without frames or
// without a positive, finite rate, a group without its shader, a texture name
// of 256 characters or more, a file too large for the engine.
//
// Model file, little-endian, no padding: total size (4), "ZPMLF", version
// 112 (4), flags (4; bit 0 animated), faces A, vertices B, groups C, texture
// coordinates D (4 each); animated only: extra coordinates E, frames F (4
// each) and frames per second (float); then A faces (three vertex and three
// coordinate indices, 4 bytes each), F x B vertices (x, y, z floats, frame by
// frame), C groups (first face, face count), D coordinates (u, v) and, when
// animated, E extra coordinates (two floats each).
//
// Shader set, little-endian: total size (4), "ZPSRF", version 100 (4), shader
// count (4), then per shader its layer count (4) and always two layer records:
// flags (4), texture name (length byte and the name), frame count (4), frame
// duration in ms (4), wrap (4), environment (4), source and destination blend
// codes (4 each). Group g of a model uses shader g of its set.
//
// The engine's reader turns on alpha blending (source 4, destination 5) for
// every layer of a shader set that holds exactly two shaders; ModelWriter_Notes
// points this out for a model whose two shaders do not already blend so.
//
// Nothing here uses the engine: the library stands alone for any generator.

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kModelFileVersion  = 112;
constexpr uint32_t kShaderSetVersion  = 100;
constexpr uint32_t kModelAnimated     = 1;     // flags bit 0
constexpr uint32_t kWriterMaxShaders  = 2048;  // the engine's shader table
constexpr uint32_t kWriterMaxFrames   = 64;    // frames of a texture series

// Layer flags, as the engine reads them.
enum {
    kWriterLayerMipmaps = 1,
    kWriterLayerBlend   = 2,
    kWriterLayerTo8     = 4,
    kWriterLayerTo24    = 8,
    kWriterLayerTo32    = 16,
};

// Blend-factor codes.
enum {
    kBlendZero = 0, kBlendOne, kBlendDstColor, kBlendOneMinusDstColor, kBlendSrcAlpha,
    kBlendOneMinusSrcAlpha, kBlendDstAlpha, kBlendOneMinusDstAlpha, kBlendSrcAlphaSaturate,
    kBlendSrcColor, kBlendOneMinusSrcColor,
};

struct SWriterLayer {
    uint32_t    flags = 0;             // kWriterLayer*
    std::string texture = "empty";     // below "Data\\Textures\\", backslash separated
    uint32_t    frameCount = 1;        // 1 still, 2..64 a numbered series
    uint32_t    frameDuration = 0;     // milliseconds per frame of a series
    int32_t     wrap = 0;              // 0 clamp, 1 repeat
    int32_t     environment = 0;       // 0 modulate, other values keep the current mode
    int32_t     sourceBlend = 0;       // kBlend* code, used with kWriterLayerBlend
    int32_t     destinationBlend = 0;  // kBlend* code
};

struct SWriterShader {
    std::vector<SWriterLayer> layers;  // one or two
};

struct SWriterPoint {
    float x, y, z;
};

struct SWriterCoord {
    float u, v;
};

// Corner k is vertex[k] with coord[k]; counter-clockwise corners face the viewer.
struct SWriterFace {
    uint32_t vertex[3];
    uint32_t coord[3];
};

struct SWriterGroup {
    uint32_t firstFace;
    uint32_t faceCount;
};

struct SWriterModel {
    bool                                   animated = false;        // written with the animation fields
    float                                  framesPerSecond = 0.0f;  // animated only
    std::vector<SWriterFace>               faces;
    std::vector<std::vector<SWriterPoint>> frames;                  // each frame holds every vertex
    std::vector<SWriterGroup>              groups;
    std::vector<SWriterCoord>              texCoords;
    std::vector<SWriterCoord>              extraCoords;             // animated only; kept, never drawn
    std::vector<SWriterShader>             shaders;                 // shader g draws group g
};

// Empty when the engine would load the model as it stands; otherwise the first reason it would not.
std::string ModelWriter_Check(const SWriterModel& model);
// Hints about a valid model that may not look as its maker expects (one per line, or empty).
std::string ModelWriter_Notes(const SWriterModel& model);

// The bytes of the model file and of its shader set (the model must pass the check).
std::vector<uint8_t> ModelWriter_EncodeModel(const SWriterModel& model);
std::vector<uint8_t> ModelWriter_EncodeShaderSet(const std::vector<SWriterShader>& shaders);

// The shader set beside a model file: its name with the last three characters replaced by "srf".
std::string ModelWriter_ShaderSetPath(const std::string& modelPath);

// Checks the model and writes modelPath and its shader set; false with a reason in error.
bool ModelWriter_Write(const SWriterModel& model, const std::string& modelPath, std::string* error);

// ---------------------------------------------------------------------------
// Wavefront OBJ and the text description.

// One OBJ file: "v", "vt", "f" (polygons become triangle fans; indices may
// be negative, relative to the end; a corner without "vt" gets a shared
// coordinate (0, 0) added at the end of texCoords) and "usemtl". Normals,
// objects, groups, smoothing and material libraries are ignored.
struct SWriterObj {
    std::vector<SWriterPoint> positions;
    std::vector<SWriterCoord> texCoords;
    std::vector<SWriterFace>  faces;
    std::vector<std::string>  faceMaterials;   // "usemtl" name of each face ("" before the first)
};
bool ModelWriter_ParseObj(const std::string& text, SWriterObj* obj, std::string* error);

// The text description that zmodel reads, one statement a line, '#' to the
// end of a line a comment, values separated by blanks, a value with blanks
// in double quotes:
//
//   frame FILE.obj              one per animation frame, in order (at least one);
//                               relative to the description's folder
//   frames_per_second RATE      animation rate; the model is animated when
//                               this is given or there is more than one frame
//   animated                    animated even with a single frame
//   shader MATERIAL TEXTURE [OPTIONS]
//                               group for the faces of "usemtl MATERIAL" (faces
//                               before any usemtl belong to the first shader);
//                               groups follow the order of the shader lines
//   layer TEXTURE [OPTIONS]     a second layer for the shader above
//
// OPTIONS: "wrap clamp|repeat", "blend SOURCE DESTINATION" (codes 0..10 or
// names: zero, one, dst_color, one_minus_dst_color, src_alpha,
// one_minus_src_alpha, dst_alpha, one_minus_dst_alpha, src_alpha_saturate,
// src_color, one_minus_src_color), "mipmaps", "bits 8|24|32",
// "series FRAMES MILLISECONDS" (texture names frame 0 of a numbered series),
// "keep_environment". Texture names may use '/' for '\\'.
//
// Every OBJ frame must have the vertices and faces of the first one; only the
// positions change from frame to frame. Faces and coordinates come from the
// first frame.
bool ModelWriter_ParseDescription(const std::string& text, const std::string& folder, SWriterModel* model,
                                  std::string* error);
// Reads the description file at path.
bool ModelWriter_ReadDescription(const std::string& path, SWriterModel* model, std::string* error);
