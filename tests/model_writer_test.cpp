// The model writer: file layout, the checks that keep out what the engine
// would refuse, OBJ frames, the text description and the zmodel tool.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"
#include "tools/model/model_writer.h"

namespace {

// Reads a little-endian 32-bit value from the four bytes at at, the order the writer stores fields
// in; at + 4 must lie within b.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
// Goes through memcpy of the bits so the float comes back exactly, NaN patterns included.
float GetFloat(const std::vector<uint8_t>& b, size_t at) {
    uint32_t bits = Get32(b, at);
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

// Two triangles of a unit square over 4 vertices, one group.
SWriterModel Square() {
    SWriterModel m;
    m.frames = {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}};
    m.texCoords = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Both triangles share vertices 0 and 2, and each corner uses the texture coordinate with its
    // own vertex number.
    m.faces = {{{0, 1, 2}, {0, 1, 2}}, {{0, 2, 3}, {0, 2, 3}}};
    m.groups = {{0, 2}};
    // One shader with a default layer, matching the one group.
    m.shaders = {SWriterShader{{SWriterLayer{}}}};
    return m;
}

TEST(ModelWriter, StillAndAnimatedFilesHaveTheirLayout) {
    SWriterModel still = Square();
    // An empty reason string means the model passes every check.
    ASSERT_EQ(ModelWriter_Check(still), "");
    std::vector<uint8_t> b = ModelWriter_EncodeModel(still);
    // Worked size: 33-byte still header + 2 faces × 24 + 4 vertices × 12 + 1 group × 8 + 4
    // coordinates × 8 = 169 bytes, with the sections in that order.
    ASSERT_EQ(b.size(), 33u + 24 * 2 + 12 * 4 + 8 * 1 + 8 * 4);
    EXPECT_EQ(Get32(b, 0), b.size());
    EXPECT_EQ(std::string(b.begin() + 4, b.begin() + 9), "ZPMLF");
    EXPECT_EQ(Get32(b, 9), 112u);
    EXPECT_EQ(Get32(b, 13), 0u);                     // still
    EXPECT_EQ(Get32(b, 17), 2u);                     // faces
    EXPECT_EQ(Get32(b, 21), 4u);                     // vertices
    EXPECT_EQ(Get32(b, 25), 1u);                     // groups
    EXPECT_EQ(Get32(b, 29), 4u);                     // coordinates
    // Faces start at 33 and are 24 bytes each with vertex indices first, so 33 + 24 + 8 is face
    // 1's third vertex index.
    EXPECT_EQ(Get32(b, 33 + 24 + 8), 3u);            // face 1, vertex 2
    // Vertices start after 48 bytes of faces; vertex 2 is 24 bytes in and y is its second float.
    EXPECT_EQ(GetFloat(b, 33 + 48 + 12 * 2 + 4), 1.0f);  // vertex 2, y
    // Groups follow at 33 + 48 + 48 = 129; the face count is the field after the first face.
    EXPECT_EQ(Get32(b, 33 + 48 + 48 + 4), 2u);       // group 0 face count
    EXPECT_EQ(GetFloat(b, b.size() - 4), 1.0f);      // last coordinate, v

    SWriterModel animated = Square();
    animated.animated = true;
    animated.framesPerSecond = 12.5f;
    animated.frames.push_back(animated.frames[0]);
    // Frame 1 moves vertex 2, so the two frames differ.
    animated.frames[1][2] = {2, 2, 2};
    animated.extraCoords = {{7, 8}};
    ASSERT_EQ(ModelWriter_Check(animated), "");
    b = ModelWriter_EncodeModel(animated);
    // The animated header is 45 bytes, adding the extra coordinate count at 33, frame count at 37
    // and rate at 41: 45 + 48 + 2 × 48 + 8 + 32 + 8 = 237 bytes.
    ASSERT_EQ(b.size(), 45u + 24 * 2 + 12 * 2 * 4 + 8 * 1 + 8 * 4 + 8 * 1);
    EXPECT_EQ(Get32(b, 13), 1u);
    EXPECT_EQ(Get32(b, 33), 1u);                     // extra coordinates
    EXPECT_EQ(Get32(b, 37), 2u);                     // frames
    EXPECT_EQ(GetFloat(b, 41), 12.5f);
    // Frame 1 starts after the faces (48) and frame 0 (48); vertex 2's x is 24 bytes further.
    EXPECT_EQ(GetFloat(b, 45 + 48 + 48 + 24), 2.0f); // frame 1, vertex 2, x
    // Extra coordinates follow the texture coordinates, so the last 8 bytes are (7, 8) and x sits
    // at size − 8.
    EXPECT_EQ(GetFloat(b, b.size() - 8), 7.0f);      // the extra coordinate comes last
}

TEST(ModelWriter, RefusesWhatTheEngineWouldRefuse) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each case names the change, the rate set before it and a substring the reason must contain.
    struct Case {
        const char* name;
        void (*spoil)(SWriterModel&);
        float rate;
        const char* reason;
    };
    // The frame sizes case sets rate 1 so its only fault is the one-vertex second frame; the rate
    // cases make the model animated and leave the rate as the fault.
    const Case cases[] = {
        {"vertex index", [](SWriterModel& m) { m.faces[1].vertex[2] = 4; }, 0, "names vertex 4"},
        {"coordinate index", [](SWriterModel& m) { m.faces[0].coord[0] = 9; }, 0, "texture coordinate 9"},
        {"group past faces", [](SWriterModel& m) { m.groups[0] = {1, 2}; }, 0, "runs past"},
        {"no frames", [](SWriterModel& m) { m.frames.clear(); }, 0, "no frame"},
        {"frame sizes", [](SWriterModel& m) { m.animated = true; m.frames.push_back({{0, 0, 0}}); }, 1, "frame 1 has 1"},
        {"zero rate", [](SWriterModel& m) { m.animated = true; }, 0, "frames_per_second"},
        {"negative rate", [](SWriterModel& m) { m.animated = true; }, -2, "frames_per_second"},
        {"NaN rate", [](SWriterModel& m) { m.animated = true; }, nan, "frames_per_second"},
        {"infinite rate", [](SWriterModel& m) { m.animated = true; }, inf, "frames_per_second"},
        {"infinite vertex", [](SWriterModel& m) { m.frames[0][1].y = std::numeric_limits<float>::infinity(); }, 0,
         "not a finite"},
        {"missing shader", [](SWriterModel& m) { m.shaders.clear(); }, 0, "0 shaders for 1 groups"},
        {"three layers", [](SWriterModel& m) { m.shaders[0].layers.resize(3); }, 0, "3 layers"},
        {"long texture name", [](SWriterModel& m) { m.shaders[0].layers[0].texture.assign(256, 'a'); }, 0,
         "longer than 255"},
        {"blend code", [](SWriterModel& m) { m.shaders[0].layers[0].sourceBlend = 11; }, 0, "blend codes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SWriterModel m = Square();
        // The rate is set before spoil so a case that turns on animation is checked with that
        // rate.
        m.framesPerSecond = c.rate;
        c.spoil(m);
        std::string reason = ModelWriter_Check(m);
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        CScratchFolder folder;
        std::string error;
        // Write must refuse with the very reason Check gave and must not leave a file behind.
        EXPECT_FALSE(ModelWriter_Write(m, folder.Join("m.mlf"), &error));
        EXPECT_EQ(error, reason);
        EXPECT_FALSE(folder.Exists("m.mlf"));
    }
}

TEST(ModelWriter, ShaderSetHoldsTwoLayerRecordsPerShader) {
    SWriterLayer first;
    first.texture = "Plants\\leaf.tga";
    first.flags = kWriterLayerBlend | kWriterLayerMipmaps;
    first.wrap = 1;
    first.sourceBlend = kBlendSrcAlpha;
    first.destinationBlend = kBlendOneMinusSrcAlpha;
    std::vector<uint8_t> b = ModelWriter_EncodeShaderSet({SWriterShader{{first}}});
    // 4-byte flags, a 1-byte name length, the five letters of "empty", then 24 bytes of numeric
    // fields.
    const size_t empty = 4 + 1 + 5 + 24;   // a one-layer shader's unused record names "empty"
    // A 17-byte header, the shader's 4-byte layer count, then two layer records: the used one with
    // its 15-character name and the unused one.
    ASSERT_EQ(b.size(), 17u + 4 + (4 + 1 + first.texture.size() + 24) + empty);
    EXPECT_EQ(Get32(b, 0), b.size());
    EXPECT_EQ(std::string(b.begin() + 4, b.begin() + 9), "ZPSRF");
    EXPECT_EQ(Get32(b, 9), 100u);
    EXPECT_EQ(Get32(b, 13), 1u);   // shaders
    EXPECT_EQ(Get32(b, 17), 1u);   // layers
    // Blend and mipmaps together are 3 in the flags field.
    EXPECT_EQ(Get32(b, 21), 3u);   // flags
    // The name length is a single byte, which is why names over 255 characters are refused.
    EXPECT_EQ(b[25], first.texture.size());
    // Numeric fields follow the name: frame count at +0, wrap at +8, source blend at +16,
    // destination blend at +20.
    const size_t after = 26 + first.texture.size();
    EXPECT_EQ(Get32(b, after), 1u);        // frame count
    EXPECT_EQ(Get32(b, after + 8), 1u);    // wrap
    // src_alpha is stored as 4 and one_minus_src_alpha as 5.
    EXPECT_EQ(Get32(b, after + 16), 4u);   // source blend
    EXPECT_EQ(Get32(b, after + 20), 5u);   // destination blend

    EXPECT_EQ(ModelWriter_ShaderSetPath("Data/Models/butterfly3.mlf"), "Data/Models/butterfly3.srf");
    // The last three characters are replaced whatever they are: "odd.model" becomes "odd.mosrf".
    EXPECT_EQ(ModelWriter_ShaderSetPath("odd.model"), "odd.mosrf");
}

TEST(ModelWriter, NotesTwoShaderSetsAndUngroupedFaces) {
    SWriterModel m = Square();
    // A single group with one shader draws no notes.
    EXPECT_EQ(ModelWriter_Notes(m), "");
    // Group 1 starts at face 1 with zero faces, leaving face 1 in no group, and the second shader
    // makes a set of exactly two, which draws the note on alpha blending.
    m.groups = {{0, 1}, {1, 0}};
    m.shaders.push_back(m.shaders[0]);
    const std::string notes = ModelWriter_Notes(m);
    EXPECT_NE(notes.find("alpha blending"), std::string::npos);
    EXPECT_NE(notes.find("1 faces belong to no group"), std::string::npos);
}

TEST(ModelWriter, ObjPolygonsIndicesAndMissingCoordinates) {
    SWriterObj obj;
    std::string error;
    // The input mixes CRLF and LF endings and vn, mtllib, o and s lines the parser accepts; the
    // fourth vt gives only u.
    ASSERT_TRUE(ModelWriter_ParseObj("# a quad and a triangle\r\n"
                                     "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                                     "vt 0 0\nvt 1 0\nvt 1 1\nvt 0.5\n"
                                     "vn 0 0 1\nmtllib x.mtl\no thing\ns 1\n"
                                     "f 1/1/1 2/2/1 3/3/1 4/4/1\n"
                                     "usemtl bark\n"
                                     "f -1//1 -3//1 -2//1\n",
                                     &obj, &error))
        << error;
    ASSERT_EQ(obj.positions.size(), 4u);
    // Four vt lines plus the shared (0, 0) appended for corners that name no coordinate.
    ASSERT_EQ(obj.texCoords.size(), 5u);   // the shared (0, 0) for corners without one comes last
    // A vt line with one value leaves v at 0.
    EXPECT_EQ(obj.texCoords[3].v, 0.0f);
    ASSERT_EQ(obj.faces.size(), 3u);
    // The quad splits as a fan from its first corner, (0, 1, 2) then (0, 2, 3), with indices now
    // 0-based.
    const uint32_t fan1[3] = {0, 2, 3};
    EXPECT_EQ(memcmp(obj.faces[1].vertex, fan1, sizeof(fan1)), 0);
    EXPECT_EQ(memcmp(obj.faces[1].coord, fan1, sizeof(fan1)), 0);
    // Negative indices count back from the last vertex: -1 is 3, -3 is 1, -2 is 2; the // form
    // names no coordinate, so all three corners use the shared index 4.
    const uint32_t relative[3] = {3, 1, 2}, shared[3] = {4, 4, 4};
    EXPECT_EQ(memcmp(obj.faces[2].vertex, relative, sizeof(relative)), 0);
    EXPECT_EQ(memcmp(obj.faces[2].coord, shared, sizeof(shared)), 0);
    // Faces before any usemtl get an empty material; the quad's two triangles both have it.
    EXPECT_EQ(obj.faceMaterials, (std::vector<std::string>{"", "", "bark"}));

    // Indices are 1-based, so 0 names no vertex just as 4 does when three are defined.
    const char* bad[][2] = {
        {"v 0 0\n", "line 1: a vertex"},
        {"v 0 0 0\nf 1 1\n", "line 2: a face needs"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n", "\"4\" names no defined vertex"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n", "\"0\" names no defined vertex"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/1 2/1 3/1\n", "no defined texture coordinate"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c[0]);
        // obj and error are reused across cases; only the failure and the message are checked.
        EXPECT_FALSE(ModelWriter_ParseObj(c[0], &obj, &error));
        EXPECT_NE(error.find(c[1]), std::string::npos) << error;
    }
}

// A triangle in the first frame's place, then moved up by dz in later frames.
std::string Triangles(float dz) {
    char text[512];
    // All four vertices shift by dz, so each frame keeps the same faces and materials; 0-based
    // faces are wing (0, 1, 2), body (1, 3, 2), wing (0, 2, 3).
    snprintf(text, sizeof(text),
             "v 0 0 %g\nv 1 0 %g\nv 0 1 %g\nv 2 2 %g\nvt 0 0\nvt 1 0\nvt 0 1\n"
             "usemtl wing\nf 1/1 2/2 3/3\nusemtl body\nf 2/2 4/1 3/3\nusemtl wing\nf 1/1 3/3 4/2\n",
             dz, dz, dz, dz);
    return text;
}

TEST(ModelWriter, DescriptionGroupsFacesByShaderAndReadsFrames) {
    CScratchFolder folder;
    folder.Write("objs/f0.obj", Triangles(0));
    folder.Write("objs/f1.obj", Triangles(1));
    // "blend src_alpha 5" gives one factor by name and one by code, "series 4 50" sets frame count
    // and duration, and the layer line adds a second layer to the wing shader.
    folder.Write("model.txt",
                 "# a butterfly\n"
                 "frame objs/f0.obj\nframe objs/f1.obj\n"
                 "frames_per_second 8\n"
                 "shader body Insects/body.tga wrap repeat mipmaps\n"
                 "shader wing \"Insects/wing one.tga\" blend src_alpha 5 bits 32 series 4 50\n"
                 "layer glow.tga blend one one keep_environment\n");
    SWriterModel m;
    std::string error;
    ASSERT_TRUE(ModelWriter_ReadDescription(folder.Join("model.txt"), &m, &error)) << error;
    EXPECT_TRUE(m.animated);
    EXPECT_EQ(m.framesPerSecond, 8.0f);
    ASSERT_EQ(m.frames.size(), 2u);
    // Frame 1's vertex 3 is (2, 2, 1).
    EXPECT_EQ(m.frames[1][3].z, 1.0f);
    // Groups follow shader order, so body's single face moves to the front and the two wing faces
    // follow it.
    ASSERT_EQ(m.groups.size(), 2u);
    EXPECT_EQ(m.groups[0].firstFace, 0u);   // body first, as its shader line comes first
    EXPECT_EQ(m.groups[0].faceCount, 1u);
    EXPECT_EQ(m.groups[1].firstFace, 1u);
    EXPECT_EQ(m.groups[1].faceCount, 2u);
    EXPECT_EQ(m.faces[0].vertex[1], 3u);    // the body face
    EXPECT_EQ(m.faces[2].vertex[2], 3u);    // the second wing face keeps its place after the first
    const SWriterLayer& body = m.shaders[0].layers[0];
    // Forward slashes in texture names become backslashes.
    EXPECT_EQ(body.texture, "Insects\\body.tga");
    EXPECT_EQ(body.wrap, 1);
    // "wrap repeat" sets the wrap field to 1, not a flag, so only mipmaps is in the flags.
    EXPECT_EQ(body.flags, uint32_t(kWriterLayerMipmaps));
    ASSERT_EQ(m.shaders[1].layers.size(), 2u);
    const SWriterLayer& wing = m.shaders[1].layers[0];
    EXPECT_EQ(wing.texture, "Insects\\wing one.tga");
    // "bits 32" adds the To32 flag beside blend.
    EXPECT_EQ(wing.flags, uint32_t(kWriterLayerBlend | kWriterLayerTo32));
    EXPECT_EQ(wing.sourceBlend, kBlendSrcAlpha);
    // Code 5 resolves to one_minus_src_alpha, the same code the shader set stores.
    EXPECT_EQ(wing.destinationBlend, kBlendOneMinusSrcAlpha);
    EXPECT_EQ(wing.frameCount, 4u);
    EXPECT_EQ(wing.frameDuration, 50u);
    EXPECT_EQ(m.shaders[1].layers[1].sourceBlend, kBlendOne);
    // keep_environment stores environment 1.
    EXPECT_EQ(m.shaders[1].layers[1].environment, 1);
}

TEST(ModelWriter, DescriptionErrorsNameTheirCause) {
    CScratchFolder folder;
    folder.Write("f0.obj", Triangles(0));
    folder.Write("short.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl wing\nf 1 2 3\n");
    struct Case {
        const char* text;
        const char* error;
    };
    // f0.obj uses "body" while only "wing" is declared; short.obj has 3 vertices against f0's 4,
    // so the frames differ; two frames without a rate; a layer before any shader; an unknown
    // statement named in its message.
    const Case cases[] = {
        {"frame f0.obj\nshader wing a.tga\n", "material \"body\""},
        {"frame f0.obj\nframe short.obj\nframes_per_second 4\nshader wing a.tga\nshader body b.tga\n", "differ"},
        {"frame f0.obj\nframe f0.obj\nshader wing a.tga\nshader body b.tga\n", "needs frames_per_second"},
        {"frame f0.obj\nframes_per_second 0\n", "line 2: frames_per_second needs"},
        {"frame f0.obj\nshader wing a.tga wrap sideways\n", "line 2: unknown or incomplete option \"wrap\""},
        {"frame f0.obj\nshader wing a.tga blend src_alpha nothing\n", "unknown blend factor"},
        {"frame f0.obj\nlayer a.tga\n", "line 2: a layer line follows"},
        {"frame f0.obj\nshader wing a.tga\nshader wing b.tga\n", "named twice"},
        {"shader wing a.tga\n", "no frame"},
        {"frame missing.obj\nshader wing a.tga\n", "cannot read"},
        {"frame f0.obj\nscale 2\n", "line 2: unknown or incomplete statement \"scale\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SWriterModel m;
        std::string error;
        // ParseDescription takes the text directly and resolves frame files against folder.Path().
        EXPECT_FALSE(ModelWriter_ParseDescription(c.text, folder.Path(), &m, &error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(ModelWriter, ZmodelWritesBothFilesAndReportsFailures) {
    CScratchFolder folder;
    folder.Write("f0.obj", Triangles(0));
    folder.Write("still.txt", "frame f0.obj\nshader wing a.tga\nshader body b.tga\n");
    // The tool takes the description and output paths and writes the shader set beside the model.
    SProgramResult run = RunProgram(BinPath("zmodel"), {folder.Join("still.txt"), folder.Join("still.mlf")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Two shaders draw a note on standard error, yet the run still exits with 0.
    EXPECT_NE(run.err.find("note: a shader set of exactly two shaders"), std::string::npos) << run.err;
    bool ok = false;
    const std::string mlf = folder.Read("still.mlf", &ok);
    ASSERT_TRUE(ok);
    // 33 + 3 faces × 24 + 4 vertices × 12 + 2 groups × 8 + 3 coordinates × 8 = 193 bytes.
    EXPECT_EQ(mlf.size(), 33u + 24 * 3 + 12 * 4 + 8 * 2 + 8 * 3);
    EXPECT_TRUE(folder.Exists("still.srf"));

    // info reads both back through the engine's loader.
    run = RunProgram(BinPath("zmodel"), {"info", folder.Join("still.mlf")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Group 0 is wing, whose shader line comes first, holding faces 0 and 1; the layers show the
    // defaults a plain shader line gets.
    EXPECT_EQ(run.out,
              "faces 3\nvertices 4\ngroups 2\ntexture_coordinates 3\nextra_coordinates 0\n"
              "animated 0\nframes 1\nframes_per_second 0\noctree_nodes 9\n"
              "group 0 first_face 0 faces 2\n"
              "  layer 0 \"a.tga\" flags 2 frames 1 duration 0 wrap clamp environment modulate blend src_alpha "
              "one_minus_src_alpha\n"
              "group 1 first_face 2 faces 1\n"
              "  layer 0 \"b.tga\" flags 2 frames 1 duration 0 wrap clamp environment modulate blend src_alpha "
              "one_minus_src_alpha\n");
    // The first 40 bytes keep a size field that no longer matches the length, so info refuses the
    // file as a format error naming the path given.
    folder.Write("cut.mlf", mlf.substr(0, 40));
    run = RunProgram(BinPath("zmodel"), {"info", folder.Join("cut.mlf")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Incorrect " + folder.Join("cut.mlf") + " file format"), std::string::npos) << run.err;

    folder.Write("bad.txt", "frame f0.obj\nshader wing a.tga\n");
    run = RunProgram(BinPath("zmodel"), {folder.Join("bad.txt"), folder.Join("bad.mlf")});
    // A failed conversion exits with 1 and a message prefixed by the tool's name; a wrong argument
    // count exits with 2.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("zmodel: material \"body\""), std::string::npos) << run.err;
    EXPECT_EQ(RunProgram(BinPath("zmodel"), {"only-one"}).exitCode, 2);
}

}  // namespace
