// The model record: loading model files and their shader sets written by the
// model writer, refusing malformed files without reading past them, copy,
// build (the built-in cube) and reset.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/scene/model.h"
#include "tests/support/model_world.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Stores value little-endian in the four bytes from at, the byte order of the file fields; at + 4
// must stay within b, so Patch32(b, 9, 111) writes 111, 0, 0, 0 into bytes 9 to 12.
void Patch32(Bytes& b, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(value >> (8 * i));
}
// Copies the float's bit pattern through memcpy rather than a pointer cast, then stores it like
// any 32-bit field, so NaN and infinity reach the bytes unchanged.
void PatchFloat(Bytes& b, size_t at, float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    Patch32(b, at, bits);
}

// A butterfly-like model: two quads (four faces) in two groups, three frames.
SWriterModel Wings() {
    // Each frame has six vertices; vertices 0 and 3 stay at z 0 while the other four sit at z
    // equal to the frame number, so the three frames differ and can be told apart in checks.
    SWriterModel m;
    m.animated = true;
    m.framesPerSecond = 6.0f;
    for (int f = 0; f < 3; ++f) {
        const float z = float(f);
        m.frames.push_back({{0, 0, 0}, {1, 0, z}, {1, 1, z}, {0, 1, 0}, {-1, 0, z}, {-1, 1, z}});
    }
    m.texCoords = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    m.extraCoords = {{0.25f, 0.75f}};
    // Each face lists three vertex indices then three texture coordinate indices; the highest
    // values used are 5 and 3, which the malformed-file cases push one past.
    m.faces = {{{0, 1, 2}, {0, 1, 2}}, {{0, 2, 3}, {0, 2, 3}}, {{0, 5, 4}, {0, 2, 1}}, {{0, 3, 5}, {0, 3, 2}}};
    // Groups are first face and face count, so group 0 holds faces 0 and 1 and group 1 faces 2 and
    // 3, with one shader each in the same order.
    m.groups = {{0, 2}, {2, 2}};
    SWriterLayer a, b;
    a.texture = "wing.tga";
    // The name keeps a backslash and capitals as stored in the shader set, while the tests write
    // the texture file as Insects/Body.TGA.
    b.texture = "Insects\\Body.TGA";
    b.wrap = 1;
    m.shaders = {SWriterShader{{a}}, SWriterShader{{b}}};
    return m;
}

class ModelTest : public ::testing::Test {
protected:
    ModelTest() : world(true) {}
    void SetUp() override {
        // Loading registers shaders and textures, so without an OpenGL display every test here is
        // skipped rather than failed.
        if (!world.HasOpenGL()) GTEST_SKIP() << "no X display with OpenGL";
    }
    CModelWorld world;
};

TEST_F(ModelTest, LoadsAnimatedFileWithItsShaderSet) {
    world.WriteModel("wings.mlf", Wings());
    world.WriteTexture("wing.tga", 2, 2, 200, 100, 50);
    world.WriteTexture("Insects/Body.TGA", 2, 2, 50, 100, 200);
    // Snapshot of live allocations so the end of the test can show that Reset returned every block
    // the load took.
    const int liveBefore = world.memory.GetLiveBlockCount();
    CModel model;
    ASSERT_TRUE(model.Load(world.Services(), "wings.mlf", false));
    EXPECT_TRUE(world.Errors().empty());
    EXPECT_FALSE(model.IsEmpty());
    EXPECT_STREQ(model.GetName(), "wings.mlf");
    EXPECT_TRUE(model.IsAnimated());
    EXPECT_EQ(model.GetHeader().version, 112u);
    // Worked size: 45-byte animated header + 4 faces × 24 + 3 frames × 6 vertices × 12 + 2 groups
    // × 8 + 4 coordinates × 8 + 1 extra coordinate × 8 = 413 bytes.
    EXPECT_EQ(model.GetHeader().size, 45u + 24 * 4 + 12 * 3 * 6 + 8 * 2 + 8 * 4 + 8 * 1);
    EXPECT_EQ(model.GetFaceCount(), 4u);
    EXPECT_EQ(model.GetVertexCount(), 6u);
    EXPECT_EQ(model.GetGroupCount(), 2u);
    EXPECT_EQ(model.GetTexCoordCount(), 4u);
    EXPECT_EQ(model.GetExtraCoordCount(), 1u);
    EXPECT_EQ(model.GetFrameCount(), 3u);
    EXPECT_EQ(model.GetFramesPerSecond(), 6.0f);
    EXPECT_EQ(model.GetFaces()[2].vertex[1], 5u);
    EXPECT_EQ(model.GetFaces()[3].coord[1], 3u);
    // Frame vertices are stored one frame after another, so frame 2's vertex 4 is element 2 × 6 +
    // 4 = 16, whose z is the frame number 2.
    EXPECT_EQ(model.GetFrameVertices()[2 * 6 + 4].z, 2.0f);   // frame 2, vertex 4
    EXPECT_EQ(model.GetGroups()[1].firstFace, 2u);
    EXPECT_EQ(model.GetExtraCoords()[0].y, 0.75f);
    // World space shows frame 0 untransformed until the first visible update.
    for (uint32_t i = 0; i < model.GetVertexCount(); ++i)
        EXPECT_EQ(model.GetWorldVertices()[i].z, model.GetFrameVertices()[i].z);
    EXPECT_TRUE(model.IsTransformChanged());

    // One registered shader per group, with the set's textures.
    for (uint32_t g = 0; g < 2; ++g) ASSERT_NE(world.textures.GetShader(model.GetShaderHandles()[g]), nullptr);
    EXPECT_STREQ(world.textures.GetShader(model.GetShaderHandles()[1])->layers[0].textureName, "Insects\\Body.TGA");
    EXPECT_EQ(world.textures.GetShader(model.GetShaderHandles()[1])->layers[0].wrap, 1);
    // Two distinct texture files, one per shader, give a count of 2.
    EXPECT_EQ(world.textures.GetTextureCount(), 2);

    // Reset gives everything back.
    const int32_t handle = model.GetShaderHandles()[0];
    // Reset has to unregister the shaders and drop the textures as well as free the arrays, which
    // the next checks confirm through the saved handle and the live-block count.
    model.Reset();
    EXPECT_TRUE(model.IsEmpty());
    EXPECT_STREQ(model.GetName(), "Generated Model");
    EXPECT_EQ(model.GetFaceCount(), 0u);
    EXPECT_EQ(world.textures.GetShader(handle), nullptr);
    EXPECT_EQ(world.textures.GetTextureCount(), 0);
    EXPECT_EQ(world.memory.GetLiveBlockCount(), liveBefore);
}

TEST_F(ModelTest, StillFileHasOneFrameAndNoRate) {
    SWriterModel m = WriterMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    world.WriteModel("tri.mlf", m);
    CModel model;
    ASSERT_TRUE(model.Load(world.Services(), "tri.mlf", false));
    EXPECT_FALSE(model.IsAnimated());
    EXPECT_EQ(model.GetFrameCount(), 1u);
    EXPECT_EQ(model.GetFramesPerSecond(), 0.0f);
    EXPECT_EQ(model.GetExtraCoords(), nullptr);
    // 33-byte still header, without extra coordinate count, frame count or rate, + one 24-byte
    // face + three 12-byte vertices + one 8-byte group + 24 bytes of texture coordinates.
    EXPECT_EQ(model.GetHeader().size, 33u + 24 + 36 + 8 + 24);
}

// Every malformed file is refused with its message, leaves the record empty
// and gives back what was allocated for it.
TEST_F(ModelTest, RefusesMalformedFiles) {
    const Bytes good = ModelWriter_EncodeModel(Wings());
    // Messages name the file by its Data\Models path with backslashes, though the test writes it
    // with forward slashes.
    const std::string format = "Incorrect Data\\Models\\m.mlf file format";
    // Bytes 0 to 3 hold the size, which must equal the file length; the magic ends at byte 8 and
    // the version sits at 9. 0x40000000 faces × 24 bytes is 0 modulo 2^32, and start 0xFFFFFFFF
    // plus 2 faces is 1 modulo 2^32, so these refusals cannot rest on 32-bit sums.
    struct Case {
        const char* what;
        // 45 + 24 × 3 + 8 is face 3's third vertex index, set to 6; 45 + 12 is face 0's first
        // coordinate index, set to 4; 365 and 369 are group 1's start and count, and start 2 plus
        // 3 faces passes the 4 faces.
        void (*spoil)(Bytes&);
        // 141 + 12 × 7 is frame 1 vertex 1's x and 141 + 12 × 17 + 8 is frame 2 vertex 5's z; the
        // 12-byte cut keeps its size field equal to the length, so it fails on the short read with
        // its own message.
        std::string message;
    };
    // Offsets: counts from 17, faces from 45, vertices from 141, groups from 357.
    const Case cases[] = {
        {"size one off", [](Bytes& b) { Patch32(b, 0, uint32_t(b.size() + 1)); }, format},
        {"magic", [](Bytes& b) { b[8] = 'X'; }, format},
        {"version", [](Bytes& b) { Patch32(b, 9, 111); }, "Incorrect Data\\Models\\m.mlf format version, current is 112"},
        {"faces beyond the size", [](Bytes& b) { Patch32(b, 17, 0x40000000); }, format},
        {"vertices beyond the size", [](Bytes& b) { Patch32(b, 21, 7); }, format},
        {"frames beyond the size", [](Bytes& b) { Patch32(b, 37, 0xFFFFFFFF); }, format},
        {"extra coordinates beyond", [](Bytes& b) { Patch32(b, 33, 2); }, format},
        {"zero frames", [](Bytes& b) { Patch32(b, 37, 0); }, format},
        {"zero rate", [](Bytes& b) { PatchFloat(b, 41, 0.0f); }, format},
        {"negative rate", [](Bytes& b) { PatchFloat(b, 41, -6.0f); }, format},
        {"NaN rate", [](Bytes& b) { PatchFloat(b, 41, std::numeric_limits<float>::quiet_NaN()); }, format},
        {"infinite rate", [](Bytes& b) { PatchFloat(b, 41, std::numeric_limits<float>::infinity()); }, format},
        {"vertex index", [](Bytes& b) { Patch32(b, 45 + 24 * 3 + 8, 6); }, format},
        {"coordinate index", [](Bytes& b) { Patch32(b, 45 + 12, 4); }, format},
        {"group past the faces", [](Bytes& b) { Patch32(b, 369, 3); }, format},
        {"group start past the faces", [](Bytes& b) { Patch32(b, 365, 0xFFFFFFFF); }, format},
        {"NaN vertex", [](Bytes& b) { PatchFloat(b, 141 + 12 * 7, std::numeric_limits<float>::quiet_NaN()); },
         format},
        {"infinite vertex",
         [](Bytes& b) { PatchFloat(b, 141 + 12 * 17 + 8, -std::numeric_limits<float>::infinity()); }, format},
        {"cut inside the header", [](Bytes& b) { b.resize(12); Patch32(b, 0, 12); },
         "Failed to read 13 bytes from \"Data\\Models\\m.mlf\" file"},
    };
    // Each case starts from a fresh copy of the valid bytes and a new record, so no case sees
    // another's damage.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = good;
        c.spoil(bytes);
        world.WriteFile("Data/Models/m.mlf", bytes);
        // Counts taken before the load let the checks require exactly one new message and no
        // allocation left behind by the refused load.
        const size_t errorsBefore = world.Errors().size();
        const int liveBefore = world.memory.GetLiveBlockCount();
        CModel model;
        EXPECT_FALSE(model.Load(world.Services(), "m.mlf", false));
        EXPECT_TRUE(model.IsEmpty());
        EXPECT_EQ(model.GetFaceCount(), 0u);
        ASSERT_EQ(world.Errors().size(), errorsBefore + 1);
        EXPECT_EQ(world.Errors().back(), c.message);
        EXPECT_EQ(world.memory.GetLiveBlockCount(), liveBefore);
        // A refused file must load no texture, so the refusal has to come before any shader is set
        // up.
        EXPECT_EQ(world.textures.GetTextureCount(), 0);
    }
}

TEST_F(ModelTest, RefusesMoreGroupsThanTheShaderTableHolds) {
    SWriterModel m = WriterMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    // kMaxShaders + 1 groups all naming face 0, so the group count is the only fault; the shaders
    // are copied to match so the writer's one-shader-per-group rule still holds.
    m.groups.assign(CTextureManager::kMaxShaders + 1, SWriterGroup{0, 1});
    m.shaders.assign(m.groups.size(), m.shaders[0]);
    world.WriteFile("Data/Models/many.mlf", ModelWriter_EncodeModel(m));
    CModel model;
    EXPECT_FALSE(model.Load(world.Services(), "many.mlf", false));
    EXPECT_EQ(world.Errors().back(), "Incorrect Data\\Models\\many.mlf file format");
}

TEST_F(ModelTest, MissingFileAndMissingOrShortShaderSet) {
    CModel model;
    EXPECT_FALSE(model.Load(world.Services(), "none.mlf", false));
    EXPECT_EQ(world.Errors().back(), "Failed to open Data\\Models\\none.mlf file");

    // Without its shader set a model still loads, with default shaders of "empty".
    world.WriteFile("Data/Models/bare.mlf", ModelWriter_EncodeModel(Wings()));
    // The shader set's name comes from the model name, bare.mlf giving bare.srf; its failed open
    // is reported but does not fail the load.
    ASSERT_TRUE(model.Load(world.Services(), "bare.mlf", false));
    EXPECT_EQ(world.Errors().back(), "Failed to open Data\\Models\\bare.srf file");
    for (uint32_t g = 0; g < 2; ++g)
        EXPECT_STREQ(world.textures.GetShader(model.GetShaderHandles()[g])->layers[0].textureName, "empty");

    // A set with fewer shaders than groups fills the rest with defaults.
    SWriterModel wings = Wings();
    world.WriteFile("Data/Models/short.mlf", ModelWriter_EncodeModel(wings));
    // Only the wing set's second shader is stored, so group 0 gets the Body texture rather than
    // its own, showing shaders are taken in set order.
    world.WriteFile("Data/Models/short.srf", ModelWriter_EncodeShaderSet({wings.shaders[1]}));
    // Written so the one stored shader's texture can load.
    world.WriteTexture("Insects/Body.TGA", 2, 2, 50, 100, 200);
    ASSERT_TRUE(model.Load(world.Services(), "short.mlf", false));
    EXPECT_EQ(world.Errors().back(), "Data\\Models\\short.srf does not contain required amount of shaders");
    EXPECT_STREQ(world.textures.GetShader(model.GetShaderHandles()[0])->layers[0].textureName, "Insects\\Body.TGA");
    EXPECT_STREQ(world.textures.GetShader(model.GetShaderHandles()[1])->layers[0].textureName, "empty");

    // The shader set's name replaces the last three characters, whatever the extension.
    world.WriteFile("Data/Models/odd.model", ModelWriter_EncodeModel(wings));
    world.WriteFile("Data/Models/odd.mosrf", ModelWriter_EncodeShaderSet(wings.shaders));
    // Worked: odd.model loses "del" and gains "srf", giving odd.mosrf.
    ASSERT_TRUE(model.Load(world.Services(), "odd.model", false));
    EXPECT_STREQ(world.textures.GetShader(model.GetShaderHandles()[0])->layers[0].textureName, "wing.tga");
}

TEST_F(ModelTest, CubeHasItsExactDataAndCopiesKeepIt) {
    CModel cube;
    cube.BuildCube(world.Services());
    EXPECT_STREQ(cube.GetName(), "Internal model - Cube");
    // The built cube has no file behind it, so its header size is 0 while magic and version still
    // match the file format.
    EXPECT_EQ(cube.GetHeader().size, 0u);
    EXPECT_EQ(memcmp(cube.GetHeader().magic, "ZPMLF", 5), 0);
    EXPECT_EQ(cube.GetHeader().version, 112u);
    EXPECT_FALSE(cube.IsAnimated());
    ASSERT_EQ(cube.GetFaceCount(), 12u);
    ASSERT_EQ(cube.GetVertexCount(), 8u);
    ASSERT_EQ(cube.GetGroupCount(), 1u);
    ASSERT_EQ(cube.GetTexCoordCount(), 4u);
    EXPECT_EQ(cube.GetFrameCount(), 1u);
    EXPECT_STREQ(world.textures.GetShader(cube.GetShaderHandles()[0])->layers[0].textureName, "empty");
    EXPECT_EQ(cube.GetGroups()[0].faceCount, 12u);
    // Every face is counter-clockwise seen from outside: its normal points away from the centre.
    for (uint32_t f = 0; f < 12; ++f) {
        const SModelFace& face = cube.GetFaces()[f];
        const CVector3* v = cube.GetFrameVertices();
        // Cross product of the two edges from corner 0; for counter-clockwise corners it points
        // out of the solid.
        const CVector3 n = Cross(v[face.vertex[1]] - v[face.vertex[0]], v[face.vertex[2]] - v[face.vertex[0]]);
        const CVector3 c = (v[face.vertex[0]] + v[face.vertex[1]] + v[face.vertex[2]]) / 3.0f;
        // The centroid's direction from the origin serves as the outward direction, which holds
        // for a cube centred on the origin; a positive dot product means the face points out.
        EXPECT_GT(Dot(n, c), 0.0f) << "face " << f;
    }
    // Spot checks pin single index and coordinate values so any change to the built-in data shows
    // up.
    EXPECT_EQ(cube.GetFaces()[6].vertex[0], 2u);
    EXPECT_EQ(cube.GetFaces()[6].coord[0], 3u);
    EXPECT_EQ(cube.GetFaces()[9].coord[2], 1u);
    EXPECT_EQ(cube.GetFrameVertices()[5].y, 0.5f);
    EXPECT_EQ(cube.GetFrameVertices()[5].z, 0.5f);
    EXPECT_EQ(cube.GetTexCoords()[3].y, 1.0f);

    CModel copy;
    // Set before the copy to show Copy replaces the colour: alpha reads 1 afterwards, not 0.5.
    copy.SetColor(0.5f, 0.5f, 0.5f, 0.5f);
    ASSERT_TRUE(copy.Copy(world.Services(), cube));
    EXPECT_STREQ(copy.GetName(), "Copy of \"Internal model - Cube\" model");
    EXPECT_EQ(copy.GetColor().a, 1.0f);
    EXPECT_EQ(memcmp(copy.GetFaces(), cube.GetFaces(), 12 * sizeof(SModelFace)), 0);
    EXPECT_EQ(memcmp(copy.GetFrameVertices(), cube.GetFrameVertices(), 8 * sizeof(CVector3)), 0);
    // The copy's world vertices start equal to frame 0, as after a load.
    EXPECT_EQ(memcmp(copy.GetWorldVertices(), cube.GetFrameVertices(), 8 * sizeof(CVector3)), 0);
    // Copy registers a shader of its own rather than sharing the cube's handle, so each record
    // releases only its own.
    EXPECT_NE(copy.GetShaderHandles()[0], cube.GetShaderHandles()[0]);
    // The copy's shader is its own: releasing the cube leaves it.
    cube.Reset();
    EXPECT_NE(world.textures.GetShader(copy.GetShaderHandles()[0]), nullptr);
}

TEST_F(ModelTest, CopyOfAnAnimatedModelKeepsItsFramesAndExtraCoordinates) {
    world.WriteModel("wings.mlf", Wings());
    CModel source, copy;
    ASSERT_TRUE(source.Load(world.Services(), "wings.mlf", false));
    // The source gets a translation first so the last check can show the transform is not carried
    // into the copy.
    source.AppendTransform(CMatrix::Translation(CVector3(1, 2, 3)));
    ASSERT_TRUE(copy.Copy(world.Services(), source));
    EXPECT_STREQ(copy.GetName(), "Copy of \"wings.mlf\" model");
    EXPECT_EQ(memcmp(&copy.GetHeader(), &source.GetHeader(), sizeof(SModelFileHeader)), 0);
    EXPECT_EQ(copy.GetFramesPerSecond(), 6.0f);
    // 18 = 3 frames × 6 vertices: every frame is copied, not just the first.
    EXPECT_EQ(memcmp(copy.GetFrameVertices(), source.GetFrameVertices(), 18 * sizeof(CVector3)), 0);
    EXPECT_EQ(copy.GetExtraCoords()[0].x, 0.25f);
    EXPECT_EQ(copy.GetTransform().m[3], 0.0f);   // a copy starts from the identity
}

TEST_F(ModelTest, AppendedTransformsActOnPointsLastFirst) {
    CModel model;
    model.BuildCube(world.Services());
    // Translation appended first, scaling second, yet scaling acts on the point first: (1, 0, 0)
    // scaled by 2 is (2, 0, 0), then moved by 10 to x 12.
    model.AppendTransform(CMatrix::Translation(CVector3(10, 0, 0)));
    model.AppendTransform(CMatrix::Scaling(CVector3(2, 2, 2)));
    const CVector3 p = model.GetTransform().TransformPoint(CVector3(1, 0, 0));
    EXPECT_FLOAT_EQ(p.x, 12.0f);   // scaled first, then moved
    // Appending a transform marks it changed.
    EXPECT_TRUE(model.IsTransformChanged());
}

}  // namespace
