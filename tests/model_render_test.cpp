// Frames drawn for real: models written by zmodel, drawn by the model
// manager and the renderer into the engine's own window under the test's X
// server with Mesa, and a few pixels read back. Set LUMERIA_SCREENSHOTS to a
// folder to keep a PNG of each checked frame.

#include <gtest/gtest.h>

#include "engine/render/opengl_api.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "tests/support/render_world.h"

namespace {

class ModelRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        world = new CRenderWorld();
        world->WriteTexture("white.tga", 255, 255, 255);
    }
    void TearDown() override { delete world; }

    // Keeps a picture of the frame when asked.
    void Keep(const std::string& name) {
        const char* folder = getenv("LUMERIA_SCREENSHOTS");
        if (folder && folder[0]) world->Screenshot(std::string(folder) + "/" + name + ".png");
    }
    // The pixel under a world point.
    SPixel At(const CVector3& point) {
        const CVector3 p = world->Project(point);
        return world->Pixel(int(p.x), int(p.y));
    }
    // The brightest channel within two pixels of the point's pixel (lines are one pixel wide).
    int Brightest(const CVector3& point) {
        const CVector3 p = world->Project(point);
        int best = 0;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const SPixel q = world->Pixel(int(p.x) + dx, int(p.y) + dy);
                best = std::max(best, std::max(q.r, std::max(q.g, q.b)));
            }
        return best;
    }
    // A flat quad facing the camera (+Z) at height z over [x0, x1] x [y0, y1].
    static std::string Flat(float x0, float y0, float x1, float y1, float z, const std::string& material = "m") {
        return ObjQuad(CVector3(x0, y0, z), CVector3(x1, y0, z), CVector3(x1, y1, z), CVector3(x0, y1, z), material);
    }
    // One still model of a white quad; the handle of its slot.
    int32_t Quad(const std::string& name, float x0, float y0, float x1, float y1, float z,
                 const std::string& shaderOptions = "") {
        world->WriteModel(name, {Flat(x0, y0, x1, y1, z)}, "shader m white.tga " + shaderOptions + "\n");
        return world->Load(name);
    }

    CRenderWorld* world = nullptr;
};

void ExpectPixel(const SPixel& p, int r, int g, int b, int tolerance = 3) {
    EXPECT_NEAR(p.r, r, tolerance);
    EXPECT_NEAR(p.g, g, tolerance);
    EXPECT_NEAR(p.b, b, tolerance);
}

// The lights and the material are set for each lit model after its camera,
// so their positions are the world's seen through the view. Light 1 has no
// attenuation at all (constant 0), which makes it saturate every lit face
// whatever its direction: a lit model shows its texture at full strength
// while an unlit one shows texture times colour.
TEST_F(ModelRenderTest, LitModelsGetTheTwoLightsAndTheMaterial) {
    world->WriteTexture("tan.tga", 200, 100, 50);
    // Left: a face turned away from both lights; right: one facing the near light.
    world->WriteModel("lit.mlf",
                      {ObjQuad(CVector3(-3, -1, -1), CVector3(-1, -1, 0), CVector3(-1, 1, 0), CVector3(-3, 1, -1)) +
                       Flat(1, -1, 3, 1, 0)},
                      "shader m tan.tga\n");
    const int32_t lit = world->Load("lit.mlf");
    const int32_t unlit = Quad("unlit.mlf", -1, -3, 1, -2, 0, "");
    world->Flags(unlit).unlit = 1;
    world->Model(lit).SetColor(0.5f, 0.5f, 0.5f, 1.0f);
    world->Model(unlit).SetColor(0.5f, 0.5f, 0.5f, 1.0f);
    world->Frame();
    Keep("lights");
    ExpectPixel(At(CVector3(-2, 0, -0.5f)), 200, 100, 50);
    ExpectPixel(At(CVector3(2, 0, 0)), 200, 100, 50);
    ExpectPixel(At(CVector3(0, -2.5f, 0)), 128, 128, 128);

    // The state a lit model is drawn with.
    world->cameras.Frame();
    world->renderer.SetupModelState(lit);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
    float view[16], value[4];
    glGetFloatv(GL_MODELVIEW_MATRIX, view);
    CMatrix m;
    for (int i = 0; i < 16; ++i) m.m[i] = view[i];
    m.Transpose();
    struct Light {
        GLenum light;
        CVector3 position;
        float attenuation;
    } lights[] = {{GL_LIGHT0, CVector3(3.69f, -70.5f, 9.19f), 3.0f}, {GL_LIGHT1, CVector3(2.5f, 0.0f, 3.0f), 0.0f}};
    for (const Light& l : lights) {
        glGetLightfv(l.light, GL_POSITION, value);
        const CVector3 eye = m.TransformPoint(l.position);
        EXPECT_NEAR(value[0], eye.x, 1e-3);
        EXPECT_NEAR(value[1], eye.y, 1e-3);
        EXPECT_NEAR(value[2], eye.z, 1e-3);
        glGetLightfv(l.light, GL_DIFFUSE, value);
        EXPECT_FLOAT_EQ(value[1], 0.5f);
        glGetLightfv(l.light, GL_SPECULAR, value);
        EXPECT_FLOAT_EQ(value[0], 0.0f);
        EXPECT_FLOAT_EQ(value[2], 0.8f);
        glGetLightfv(l.light, GL_CONSTANT_ATTENUATION, value);
        EXPECT_FLOAT_EQ(value[0], l.attenuation);
    }
    glGetMaterialfv(GL_FRONT, GL_SPECULAR, value);
    EXPECT_FLOAT_EQ(value[0], 1.0f);
    glGetMaterialfv(GL_BACK, GL_SHININESS, value);
    EXPECT_FLOAT_EQ(value[0], 60.0f);
    world->renderer.RestoreModelState();
}

// Two overlapping half-transparent quads blend far to near whichever slot
// each sits in; "flowers.mlf" comes last even when it is the farthest.
TEST_F(ModelRenderTest, TranslucentModelsBlendFarToNear) {
    const std::string blend = "blend src_alpha one_minus_src_alpha";
    for (int order = 0; order < 2; ++order) {
        SCOPED_TRACE(order);
        const float zRed = order == 0 ? -1.0f : 1.0f;
        const int32_t first = Quad("a.mlf", -2, -2, 2, 2, zRed, blend);
        const int32_t second = Quad("b.mlf", -2, -2, 2, 2, -zRed, blend);
        world->Model(first).SetColor(1, 0, 0, 0.5f);
        world->Model(second).SetColor(0, 1, 0, 0.5f);
        for (int32_t h : {first, second}) {
            world->Flags(h).translucent = 1;
            world->Flags(h).unlit = 1;
        }
        world->Frame();
        Keep("translucent" + std::to_string(order));
        // The nearer quad goes on last: it keeps half of itself, the farther a quarter.
        if (order == 0) ExpectPixel(At(CVector3(0, 0, 0)), 64, 128, 0, 4);
        else ExpectPixel(At(CVector3(0, 0, 0)), 128, 64, 0, 4);
        ASSERT_EQ(world->renderer.GetSortedCount(), 2);
        world->models.Release(first);
        world->models.Release(second);
    }

    const int32_t near = Quad("near.mlf", -2, -2, 2, 2, 1, blend);
    const int32_t flowers = Quad("Flowers.MLF", -2, -2, 2, 2, -1, blend);
    const int32_t far = Quad("far.mlf", -2, -2, 2, 2, -2, blend);
    world->Model(near).SetColor(0, 1, 0, 0.5f);
    world->Model(flowers).SetColor(1, 0, 0, 0.5f);
    world->Model(far).SetColor(0, 0, 1, 0.5f);
    for (int32_t h : {near, flowers, far}) {
        world->Flags(h).translucent = 1;
        world->Flags(h).unlit = 1;
        world->Flags(h).noDepthWrite = 1;
    }
    world->Frame();
    Keep("flowers_last");
    ASSERT_EQ(world->renderer.GetSortedCount(), 3);
    EXPECT_EQ(world->renderer.GetSortedIds()[0], far);
    EXPECT_EQ(world->renderer.GetSortedIds()[1], near);
    EXPECT_EQ(world->renderer.GetSortedIds()[2], flowers);
    ExpectPixel(At(CVector3(0, 0, 0)), 128, 64, 32, 4);
}

// Face pairs are drawn far to near whatever their order in the file, each
// face with its group's shader; an odd last face is left out.
TEST_F(ModelRenderTest, SortedFacePairsBlendFarToNear) {
    world->WriteTexture("red.tga", 255, 0, 0);
    world->WriteTexture("green.tga", 0, 255, 0);
    world->WriteTexture("blue.tga", 0, 0, 255);
    const std::string blend = " blend src_alpha one_minus_src_alpha";
    // Near green pair first in the file, then the far red pair, then one blue triangle.
    world->WriteModel("grass.mlf",
                      {Flat(-2, -2, 2, 2, 1, "near") + Flat(-2, -2, 2, 2, -1, "far") +
                       "v 3 -1 0\nv 5 -1 0\nv 4 1 0\nusemtl odd\nf -3/1 -2/2 -1/3\n"},
                      "shader near green.tga" + blend + "\nshader far red.tga" + blend + "\nshader odd blue.tga\n");
    const int32_t h = world->Load("grass.mlf");
    world->Model(h).SetColor(1, 1, 1, 0.5f);
    world->Flags(h).unlit = 1;
    world->Flags(h).noDepthWrite = 1;
    world->Flags(h).sortFacePairs = 1;
    world->Frame();
    Keep("face_pairs");
    ExpectPixel(At(CVector3(0, 0, 0)), 64, 128, 0, 4);
    EXPECT_EQ(At(CVector3(4, 0, 0)).b, 0);
    EXPECT_EQ(world->gl.GetState()->GetLastFrame().triangles, 4);
}

// Each model's switches hold for that model only: the next one is drawn with
// culling, the depth test, depth writes and no polygon offset again.
TEST_F(ModelRenderTest, SwitchesHoldForTheirModelOnly) {
    // A quad turned away from the camera: culled unless drawn with both windings or without culling.
    auto backQuad = [&](const std::string& name, float x0, float x1) {
        world->WriteModel(name, {ObjQuad(CVector3(x0, -1, 0), CVector3(x0, 1, 0), CVector3(x1, 1, 0), CVector3(x1, -1, 0))},
                          "shader m white.tga\n");
        return world->Load(name);
    };
    const int32_t twoWindings = backQuad("two.mlf", -5, -3);
    const int32_t noCulling = backQuad("nocull.mlf", -2, 0);
    const int32_t plain = backQuad("plain.mlf", 1, 3);
    world->Flags(twoWindings).twoWindings = 1;
    world->Flags(noCulling).noCulling = 1;
    world->Frame();
    Keep("windings");
    EXPECT_GT(At(CVector3(-4, 0, 0)).r, 200);
    EXPECT_GT(At(CVector3(-1, 0, 0)).r, 200);
    EXPECT_EQ(At(CVector3(2, 0, 0)).r, 0);
    for (int32_t h : {twoWindings, noCulling, plain}) world->models.Release(h);

    // Depth: red near, then green farther without a depth test (it shows over
    // red), then blue farthest with the test back (hidden by red's depth).
    const int32_t red = Quad("red.mlf", -4, -1, -2, 1, 1);
    const int32_t green = Quad("green.mlf", -4, -1, -2, 1, -1);
    const int32_t blue = Quad("blue.mlf", -4, -1, -2, 1, -2);
    // Depth writes: red near without writes, blue farther shows over it and
    // writes, green farthest stays hidden.
    const int32_t red2 = Quad("red2.mlf", 2, -1, 4, 1, 1);
    const int32_t blue2 = Quad("blue2.mlf", 2, -1, 4, 1, -1);
    const int32_t green2 = Quad("green2.mlf", 2, -1, 4, 1, -2);
    world->Model(red).SetColor(1, 0, 0, 1);
    world->Model(green).SetColor(0, 1, 0, 1);
    world->Model(blue).SetColor(0, 0, 1, 1);
    world->Model(red2).SetColor(1, 0, 0, 1);
    world->Model(blue2).SetColor(0, 0, 1, 1);
    world->Model(green2).SetColor(0, 1, 0, 1);
    for (int32_t h : {red, green, blue, red2, blue2, green2}) world->Flags(h).unlit = 1;
    world->Flags(green).noDepthTest = 1;
    world->Flags(red2).noDepthWrite = 1;
    // Polygon offset on a tilted plane: the offset model (slot after these)
    // pulls towards the eye, so the red copy drawn after it at the same place
    // fails the depth test; a third copy, without offset, fails as well only
    // if the offset was switched off again.
    auto tilted = [&](const std::string& name) {
        world->WriteModel(name, {ObjQuad(CVector3(-1, 2, -1), CVector3(1, 2, 1), CVector3(1, 4, 1), CVector3(-1, 4, -1))},
                          "shader m white.tga\n");
        return world->Load(name);
    };
    const int32_t offset = tilted("offset.mlf");
    const int32_t sameRed = tilted("same_red.mlf");
    const int32_t sameBlue = tilted("same_blue.mlf");
    world->Flags(offset).polygonOffset = 1;
    world->Model(offset).SetColor(0, 1, 0, 1);
    world->Model(sameRed).SetColor(1, 0, 0, 1);
    world->Model(sameBlue).SetColor(0, 0, 1, 1);
    for (int32_t h : {offset, sameRed, sameBlue}) world->Flags(h).unlit = 1;
    world->Frame();
    Keep("depth_and_offset");
    ExpectPixel(At(CVector3(-3, 0, -1)), 0, 255, 0);
    ExpectPixel(At(CVector3(3, 0, -1)), 0, 0, 255);
    ExpectPixel(At(CVector3(0, 3, 0)), 0, 255, 0);
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_TRUE(mask);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
}

// Half-way between two frames the vertices lie half-way, and the clock
// keeps running while the model is out of view.
TEST_F(ModelRenderTest, AnimationInterpolatesBetweenFrames) {
    world->WriteModel("slide.mlf", {Flat(-5, -1, -3, 1, 0), Flat(3, -1, 5, 1, 0)},
                      "frames_per_second 1\nshader m white.tga\n");
    const int32_t h = world->Load("slide.mlf");
    world->Flags(h).unlit = 1;
    world->timer.SetFixedStep(0.1f);
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) world->Frame();
    };
    frames(1);   // time 0: frame 0
    EXPECT_GT(At(CVector3(-4, 0, 0)).r, 200);
    frames(5);   // time 0.5: half-way
    Keep("animation_half");
    EXPECT_EQ(At(CVector3(-4, 0, 0)).r, 0);
    EXPECT_GT(At(CVector3(0, 0, 0)).r, 200);
    EXPECT_EQ(At(CVector3(4, 0, 0)).r, 0);
    EXPECT_NEAR(world->Model(h).GetWorldVertices()[0].x, -1.0f, 1e-4);
    EXPECT_NEAR(world->Model(h).GetPosition().x, 0.0f, 1e-4);
    // At 1.5 s the last frame runs back towards frame 0: half-way again.
    frames(10);
    EXPECT_NEAR(world->Model(h).GetAnimationTime(), 1.5f, 1e-4);
    EXPECT_NEAR(world->Model(h).GetWorldVertices()[0].x, -1.0f, 1e-4);

    // Out of view (the camera turned away) for 3 s: the clock runs on, the vertices wait.
    world->Camera()->SetPitch(kPi);
    frames(30);
    EXPECT_EQ(world->Model(h).GetVisibleNodeCount(), 0);
    EXPECT_NEAR(world->Model(h).GetWorldVertices()[0].x, -1.0f, 1e-4);
    EXPECT_NEAR(world->Model(h).GetAnimationTime(), 4.5f, 1e-3);
    world->Camera()->SetPitch(0.0f);
    frames(1);   // 4.6 s wraps to 0.6 s: frame 0, 60 % of the way to frame 1
    EXPECT_NEAR(world->Model(h).GetAnimationTime(), 0.6f, 1e-3);
    EXPECT_NEAR(world->Model(h).GetWorldVertices()[0].x, -5.0f + 8.0f * 0.6f, 1e-2);
}

// Models out of view are neither transformed nor drawn; the occluder test
// sees every face of an occluder, in view or not.
TEST_F(ModelRenderTest, CullingAndTheOccluderRayTest) {
    const int32_t inView = Quad("in.mlf", -1, -1, 1, 1, 0);
    const int32_t behind = Quad("behind.mlf", -1, -1, 1, 1, 0);
    const int32_t aside = Quad("aside.mlf", -1, -1, 1, 1, 0);
    world->Model(behind).AppendTransform(CMatrix::Translation(CVector3(0, 0, 15)));
    world->Model(aside).AppendTransform(CMatrix::Translation(CVector3(100, 0, 0)));
    world->Frame();
    Keep("culling");
    EXPECT_EQ(world->Model(inView).GetVisibleFaceCount(), 2);
    for (int32_t h : {behind, aside}) {
        SCOPED_TRACE(h);
        const CModel& model = world->Model(h);
        EXPECT_EQ(model.GetVisibleNodeCount(), 0);
        EXPECT_EQ(model.GetVisibleFaceCount(), 0);
        EXPECT_TRUE(model.IsTransformChanged());                 // never brought into world space
        EXPECT_FLOAT_EQ(model.GetWorldVertices()[0].x, -1.0f);   // still frame 0 in model space
        EXPECT_FLOAT_EQ(model.GetPosition().x, 0.0f);
    }
    EXPECT_EQ(world->models.GetVisibleFaces(), 2);
    EXPECT_EQ(world->models.GetTotalFaces(), 6);
    EXPECT_EQ(world->gl.GetState()->GetLastFrame().triangles, 2);   // only the model in view sent any

    // The occluder test.
    const CRay down(CVector3(0, 0, 5), CVector3(0, 0, -1));
    const CRay beside(CVector3(3, 0, 5), CVector3(0, 0, -1));
    EXPECT_FALSE(world->models.IsOccluderHit(down));   // no occluder yet
    world->Flags(inView).occluder = 1;
    EXPECT_TRUE(world->models.IsOccluderHit(down));
    EXPECT_TRUE(world->models.IsOccluderHit(CRay(CVector3(0, 0, 5), CVector3(0.5f, 0.5f, -5))));   // not normalised
    EXPECT_TRUE(world->models.IsOccluderHit(CRay(CVector3(1, 1, 5), CVector3(0, 0, -1))));         // a corner
    EXPECT_FALSE(world->models.IsOccluderHit(beside));
    EXPECT_FALSE(world->models.IsOccluderHit(CRay(CVector3(0, 0, 5), CVector3(0, 0, 1))));   // behind the origin
    world->Flags(inView).occluder = 0;
    world->Flags(aside).occluder = 1;   // out of view, still a frame-0 quad at the origin
    EXPECT_TRUE(world->models.IsOccluderHit(down));
}

// The debug views draw where switched on and nothing where off: face edges
// and octree boxes over a black model, normals of a model whose only face is
// turned away (culled, so only its normal shows, in the model's colour).
TEST_F(ModelRenderTest, DebugViewsDrawOnlyWhenSwitchedOn) {
    world->WriteModel("tilted.mlf",
                      {ObjQuad(CVector3(-3, -2, -1), CVector3(1, -2, 1), CVector3(1, 2, 1), CVector3(-3, 2, -1))},
                      "shader m white.tga\n");
    world->WriteModel("away.mlf", {ObjQuad(CVector3(2, -1, 0), CVector3(2, 1, 0), CVector3(4, 1, 1), CVector3(4, -1, 1))},
                      "shader m white.tga\n");
    const int32_t tilted = world->Load("tilted.mlf");
    const int32_t away = world->Load("away.mlf");
    world->Model(tilted).SetColor(0, 0, 0, 1);
    world->Model(away).SetColor(0, 1, 0, 1);
    world->Flags(tilted).unlit = 1;
    world->Flags(away).unlit = 1;
    const CModel& model = world->Model(away);
    const CVector3* v = model.GetFrameVertices();
    const SModelFace& face = model.GetFaces()[0];
    CVector3 normal = Cross(v[face.vertex[1]] - v[face.vertex[0]], v[face.vertex[2]] - v[face.vertex[0]]);
    normal.SetLength(0.1f);
    const CVector3 onNormal = (v[face.vertex[0]] + v[face.vertex[1]] + v[face.vertex[2]]) / 3.0f + normal * 0.5f;
    const SOctreeNode& root = world->Model(tilted).GetOctree().GetNodes()[0];
    const CVector3 onBox(root.box.GetWorldMax().x, 0.0f, root.box.GetWorldMax().z);
    SEngineValues* values = world->config.GetValues();
    struct Case {
        const char* name;
        bool*       on;
        CVector3    point;
    } cases[] = {{"edges", &values->r_show_faces_edges, CVector3(1, 0, 1)},
                 {"normals", &values->r_show_faces_normals, onNormal},
                 {"octree", &values->r_show_octree_nodes, onBox}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Case& other : cases) *other.on = false;
        world->Frame();
        EXPECT_EQ(Brightest(c.point), 0);
        *c.on = true;
        world->Frame();
        Keep(std::string("debug_") + c.name);
        EXPECT_GT(Brightest(c.point), 60);
    }
}

}  // namespace
