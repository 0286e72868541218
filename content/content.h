#pragma once
// The garden's content generator: shared types.
//
// Pictures are painted in floating point (sRGB values 0..1 with straight
// alpha) and handed to the engine's image writers; meshes are kept in the
// layout of the model files (faces, frame vertices, groups, texture
// coordinates) so that writing them is a plain copy.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"

struct SRGBA {
    float r, g, b, a;
};

SRGBA Rgb(uint32_t hex, float alpha = 1.0f);   // 0xRRGGBB
SRGBA Mix(const SRGBA& a, const SRGBA& b, float t);
SRGBA Scale(const SRGBA& c, float k);          // colour only, alpha kept

class CPicture {
public:
    CPicture(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h), SRGBA{0, 0, 0, 0}) {}
    SRGBA&       At(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    const SRGBA& At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    // Bilinear sample at pixel coordinates (clamped).
    SRGBA        Sample(float x, float y) const;
    // "Over" compositing of c with coverage a into pixel (x, y); outside pixels are ignored.
    void         Blend(int x, int y, const SRGBA& c, float a);

    int                width, height;   // row 0 is the top of the picture
    std::vector<SRGBA> pixels;
};

// One layer of a shader set entry, as the texture manager reads it.
struct SShaderLayerDesc {
    std::string texture;          // below Data\Textures\ (frame 0 for a series)
    uint32_t    flags = 0;        // 1 mipmaps, 2 blending
    uint32_t    frameCount = 1;
    uint32_t    frameDuration = 0;
    uint32_t    wrap = 0;         // 0 clamp, 1 repeat
    uint32_t    environment = 0;  // 0 modulate
    uint32_t    sourceBlend = 0;  // blend-factor codes
    uint32_t    destinationBlend = 0;
};

enum {
    kShaderMipmaps  = 1,
    kShaderBlending = 2,
    kBlendZero = 0, kBlendOne = 1, kBlendSrcAlpha = 4, kBlendOneMinusSrcAlpha = 5, kBlendOneMinusSrcColor = 10,
};

struct SMeshFace {
    uint32_t vertex[3];
    uint32_t coord[3];
};

struct SMeshGroup {
    uint32_t firstFace, faceCount;
};

struct SMesh {
    std::string                        name;        // e.g. "floor.mlf"
    bool                               animated = false;
    float                              framesPerSecond = 0;
    uint32_t                           vertexCount = 0;
    std::vector<SMeshFace>             faces;
    std::vector<CVector3>              frameVertices;   // frame by frame, vertexCount each
    std::vector<SMeshGroup>            groups;
    std::vector<CVector2>              texCoords;
    std::vector<SShaderLayerDesc>      shaders;         // one (single-layer) shader per group

    uint32_t FrameCount() const { return vertexCount ? uint32_t(frameVertices.size() / vertexCount) : 0; }
    // Adds a quad (two counter-clockwise faces a-b-c, a-c-d) of existing vertices and coordinates.
    void     AddQuad(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t ta, uint32_t tb, uint32_t tc,
                     uint32_t td);
};

// The fixed camera of the garden and the projection it uses at a given aspect.
struct SGardenView {
    static constexpr float kPositionX = -1.84f, kPositionY = 12.3f, kPositionZ = 35.87f;
    static constexpr float kPitch = 1.26f, kHeading = 0.04f, kFieldOfView = 90.0f;
    static constexpr float kFar = 1000.0f;

    static CVector3 Position() { return CVector3(kPositionX, kPositionY, kPositionZ); }
    // Eye coordinates of a world point (the eye looks along -Z).
    static CVector3 ToEye(const CVector3& world);
    // World direction of an eye-space direction.
    static CVector3 EyeDirectionToWorld(const CVector3& eye);
    // Half the image height at distance 1 for an aspect (width / height).
    static float    HalfHeight(float aspect);
    // Normalised device coordinates (-1..1) of a world point; false behind the eye.
    static bool     Project(const CVector3& world, float aspect, float& ndcX, float& ndcY);
    // World direction of the ray through normalised device coordinates.
    static CVector3 Ray(float ndcX, float ndcY, float aspect);
};

// The sun as the flare and the sky see it: a world direction.
inline CVector3 SunDirection() { return CVector3(5, 83, -17).Normalized(); }

// Files made by the generator, in the order they were made.
struct SGeneratedFile {
    std::string          name;    // Data\...
    std::vector<uint8_t> bytes;
};
