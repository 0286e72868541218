// Lens flares: loading flare files and their shader sets in a real engine
// (window, OpenGL under the test's X server, texture manager), the empty
// flare for files that cannot be used, and flares drawn in real frames.

#include <gtest/gtest.h>

#include "engine/render/opengl_api.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/scene/lens_flare.h"
#include "tests/support/render_world.h"
#include "tests/support/scratch_folder.h"
#include "tools/flare/flare_writer.h"

namespace {

std::string Le32(uint32_t value) {
    std::string bytes(4, 0);
    for (int i = 0; i < 4; ++i) bytes[size_t(i)] = char(value >> (8 * i));
    return bytes;
}

// A shader set of one shader whose first layer shows texture, blended additively.
std::string ShaderSet(const std::string& texture) {
    std::string layer = Le32(2) + char(texture.size()) + texture + Le32(1) + Le32(0) + Le32(0) + Le32(0) +
                        Le32(1) + Le32(1);
    std::string body = Le32(1) + Le32(1) + layer + layer;
    return Le32(uint32_t(13 + body.size())) + "ZPSRF" + Le32(100) + body;
}

// A white 2 x 2 picture (uncompressed 24-bit TGA), so elements show their colour.
std::string WhiteTga() {
    std::string header(18, 0);
    header[2] = 2;
    header[12] = 2;
    header[14] = 2;
    header[16] = 24;
    return header + std::string(12, char(0xFF));
}

const SWriterFlare kSun = {{{0, 1.0f, 0.5f, 0.25f, 0.2f, 1.0f}, {0, 0.0f, 1.0f, 0.0f, 0.1f, -1.0f}}};

class LensFlareTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = getenv("DISPLAY");
        ASSERT_TRUE(display && display[0]) << "flares need the engine's window: run under an X display";
        folder.Write("Data/Textures/flare.tga", WhiteTga());
        engine = std::make_unique<CEngine>();
        lines.assign({"v_fullscreen 0", "t_fixed_frame_time 0.1"});
        engine->SetOverrideLines(lines.data(), int(lines.size()));
        // Packs from the scratch folder (none), not the garden pack beside the test programs.
        SEngineStartInfo info{"FlareTest", 100, folder.Path().c_str(), folder.Path().c_str(), folder.Path().c_str(), 0, 0, 0, 0, nullptr};
        engine->Init(info);
        engine->GetFiles()->SetBaseFolder(folder.Path().c_str());
    }
    void TearDown() override {
        flare.Release();
        if (engine) engine->Shutdown();
        engine.reset();
        CFile::SetBaseFolder(nullptr);
    }
    void WriteFlare(const std::string& name, const std::string& bytes, bool withShaderSet = true) {
        folder.Write("Data/Lens Flares/" + name + ".lff", bytes);
        if (withShaderSet) folder.Write("Data/Lens Flares/" + name + ".srf", ShaderSet("flare.tga"));
    }
    void Attach(CLensFlare& record) {
        record.SetServices(engine->GetMessages(), engine->GetMemory(), engine->GetFiles(), engine->GetTimer(),
                           engine->GetTextures(), nullptr, engine->GetOpenGL());
    }
    std::vector<std::string> ErrorsSince(int mark) const {
        std::vector<std::string> errors;
        CMessageManager* messages = engine->GetMessages();
        for (int i = mark; i < messages->GetStoreCount(); ++i)
            if (messages->GetStoredKind(i) == 2) errors.push_back(messages->GetStoredText(i));
        return errors;
    }

    CScratchFolder            folder;
    std::unique_ptr<CEngine>  engine;
    std::vector<const char*>  lines;
    CLensFlare                flare;
};

TEST_F(LensFlareTest, LoadReadsTheElementsAndTheOneShaderOfTheFlaresSet) {
    WriteFlare("sun", FlareWriter_Encode(kSun));
    Attach(flare);
    const int mark = engine->GetMessages()->GetStoreCount();
    ASSERT_TRUE(flare.Load("sun.lff"));
    EXPECT_TRUE(ErrorsSince(mark).empty()) << ErrorsSince(mark)[0];
    EXPECT_FALSE(flare.empty);
    EXPECT_TRUE(flare.visible);
    EXPECT_EQ(flare.fade, 0.0f);
    ASSERT_EQ(flare.elementCount, 2);
    EXPECT_EQ(flare.elements[0].green, 0.5f);
    EXPECT_EQ(flare.elements[1].position, -1.0f);
    const SShader* shader = engine->GetTextures()->GetShader(flare.shaderHandle);
    ASSERT_NE(shader, nullptr);
    EXPECT_STREQ(shader->layers[0].textureName, "flare.tga");

    // Release gives the shader and the elements back.
    const int handle = flare.shaderHandle;
    flare.Release();
    EXPECT_TRUE(flare.empty);
    EXPECT_EQ(engine->GetTextures()->GetShader(handle), nullptr);
}

TEST_F(LensFlareTest, AFlareWithoutItsShaderSetUsesTheEmptyShader) {
    WriteFlare("bare", FlareWriter_Encode(kSun), false);
    Attach(flare);
    const int mark = engine->GetMessages()->GetStoreCount();
    ASSERT_TRUE(flare.Load("bare.lff"));
    ASSERT_EQ(ErrorsSince(mark).size(), 1u);
    EXPECT_NE(ErrorsSince(mark)[0].find("Data\\Lens Flares\\bare.srf"), std::string::npos) << ErrorsSince(mark)[0];
    EXPECT_EQ(flare.elementCount, 2);
    EXPECT_STREQ(engine->GetTextures()->GetShader(flare.shaderHandle)->layers[0].textureName, "empty");
}

TEST_F(LensFlareTest, AFileThatCannotBeUsedIsOneErrorAndLeavesNothingBehind) {
    const std::string good = FlareWriter_Encode(kSun);
    auto with = [&](size_t at, const std::string& bytes) { return good.substr(0, at) + bytes + good.substr(at + bytes.size()); };
    struct Case {
        const char* name;
        std::string bytes;   // empty: no file at all
        std::string error;
    } cases[] = {
        {"missing.lff", "", "Failed to open Data\\Lens Flares\\missing.lff file"},
        {"magic.lff", with(4, "ZPLFX"), "Incorrect magic.lff file format"},
        {"size.lff", with(0, Le32(uint32_t(good.size() + 1))), "Incorrect size.lff file format"},
        {"version.lff", with(9, Le32(101)), "Incorrect version.lff format version, current is 100"},
        {"count.lff", with(13, Le32(3)), "Incorrect count.lff file format"},
        {"negative.lff", with(13, Le32(0xFFFFFFFF)), "Incorrect negative.lff file format"},
        {"huge.lff", with(13, Le32(0x7FFFFFFF)), "Incorrect huge.lff file format"},
        {"short.lff", good.substr(0, 10), "Failed to read"},
    };
    Attach(flare);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.bytes.empty()) WriteFlare(std::string(c.name).substr(0, strlen(c.name) - 4), c.bytes);
        const int blocks = engine->GetMemory()->GetLiveBlockCount();
        const int textures = engine->GetTextures()->GetTextureCount();
        const int mark = engine->GetMessages()->GetStoreCount();
        EXPECT_FALSE(flare.Load(c.name));
        std::vector<std::string> errors = ErrorsSince(mark);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
        EXPECT_TRUE(flare.empty);
        EXPECT_EQ(engine->GetMemory()->GetLiveBlockCount(), blocks);
        EXPECT_EQ(engine->GetTextures()->GetTextureCount(), textures);
    }
}

TEST_F(LensFlareTest, TheEmptyFlareHasNoElementsAndThePlaceholderShader) {
    WriteFlare("sun", FlareWriter_Encode(kSun));
    Attach(flare);
    ASSERT_TRUE(flare.Load("sun.lff"));
    flare.MakeEmpty();   // replaces a loaded flare, releasing it
    EXPECT_FALSE(flare.empty);
    EXPECT_EQ(flare.elementCount, 0);
    EXPECT_EQ(flare.elements, nullptr);
    const SShader* shader = engine->GetTextures()->GetShader(flare.shaderHandle);
    ASSERT_NE(shader, nullptr);
    EXPECT_STREQ(shader->layers[0].textureName, "empty");
    EXPECT_EQ(engine->GetTextures()->FindTexture("flare.tga"), -1);
}

// The engine updates its flares after the models and draws them in the
// renderer's overlay pass, every frame.
TEST_F(LensFlareTest, TheEngineUpdatesAndDrawsItsFlaresEveryFrame) {
    WriteFlare("sun", FlareWriter_Encode(kSun));
    CLensFlareManager* flares = engine->GetLensFlares();
    CLensFlare* sun = flares->Get(flares->Allocate());
    flares->Load(sun, "sun.lff");
    flares->SetPosition(sun, CVector3(0.0f, 0.0f, -100.0f));   // straight ahead of camera 0
    engine->Frame();
    engine->Frame();
    const float before = sun->fade;
    engine->Frame();
    EXPECT_NEAR(sun->fade - before, 0.1f * 0.625f, 1e-5f);
    EXPECT_TRUE(sun->visible);
    EXPECT_EQ(flares->GetTotalTriangles(), 4);
    EXPECT_EQ(flares->GetVisibleTriangles(), 4);
    EXPECT_GE(engine->GetOpenGL()->GetState()->GetLastFrame().triangles, 4);
}

// ---------------------------------------------------------------------------
// Flares in real frames: the render world's camera, models written by zmodel,
// the renderer's overlay pass, pixels read back. The camera sits at the
// origin looking down -Z, so a flare's light and a model at the same point
// are seen in the same place. Set LUMERIA_SCREENSHOTS to a folder to keep a
// PNG of each checked frame.

constexpr float kStep = 0.1f;   // seconds per frame, as t_fixed_frame_time gives them

// Red on the light, green mirrored through the centre, blue at the centre.
const SWriterFlare kMarks = {{{0, 1.0f, 0.0f, 0.0f, 0.1f, 1.0f},
                              {0, 0.0f, 1.0f, 0.0f, 0.1f, -1.0f},
                              {0, 0.0f, 0.0f, 1.0f, 0.05f, 0.0f}}};

class LensFlareFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        world = std::make_unique<CRenderWorld>();
        world->timer.SetFixedStep(kStep);
        world->Camera()->SetPosition(CVector3(0.0f, 0.0f, 0.0f));
        world->WriteTexture("flare.tga", 255, 255, 255);
        world->folder.Write("Data/Lens Flares/marks.lff", FlareWriter_Encode(kMarks));
        world->folder.Write("Data/Lens Flares/marks.srf", ShaderSet("flare.tga"));
    }
    void TearDown() override { world.reset(); }

    // A flare of kMarks at light, loaded into a new slot.
    CLensFlare* Flare(const CVector3& light, const char* file = "marks.lff") {
        CLensFlare* flare = world->flares.Get(world->flares.Allocate());
        world->flares.Load(flare, file);
        world->flares.SetPosition(flare, light);
        return flare;
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) world->Frame();
    }
    void Keep(const std::string& name) {
        const char* folder = getenv("LUMERIA_SCREENSHOTS");
        if (folder && folder[0]) world->Screenshot(std::string(folder) + "/flare_" + name + ".png");
    }
    // The pixel at the centre of element e of flare, offset by (dx, dy) pixels.
    SPixel Element(const CLensFlare& flare, const SLensFlareElement& e, int dx = 0, int dy = 0) {
        const float x = 2.0f + flare.screenOffset.x * e.position, y = 1.5f + flare.screenOffset.y * e.position;
        return world->Pixel(int(x / 4.0f * float(world->width)) + dx, int(y / 3.0f * float(world->height)) + dy);
    }
    // The brightest channel of the whole frame.
    int Brightest() {
        std::vector<unsigned char> pixels(size_t(world->width) * size_t(world->height) * 3);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, world->width, world->height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        return *std::max_element(pixels.begin(), pixels.end());
    }

    std::unique_ptr<CRenderWorld> world;
};

void ExpectPixel(const SPixel& p, int r, int g, int b) {
    EXPECT_NEAR(p.r, r, 3);
    EXPECT_NEAR(p.g, g, 3);
    EXPECT_NEAR(p.b, b, 3);
}

TEST_F(LensFlareFrameTest, ALightAheadDrawsItsElementsOnTheLineThroughTheCentre) {
    // A grey marker model at the light itself.
    const CVector3 light(30.0f, 20.0f, -100.0f);
    world->WriteTexture("grey.tga", 64, 64, 64);
    world->WriteModel("marker.mlf",
                      {ObjQuad(light + CVector3(-2, -2, 0), light + CVector3(2, -2, 0), light + CVector3(2, 2, 0),
                               light + CVector3(-2, 2, 0))},
                      "shader m grey.tga\n");
    world->Flags(world->Load("marker.mlf")).unlit = 1;
    CLensFlare* flare = Flare(light);
    Frames(20);
    Keep("ahead");
    ASSERT_TRUE(flare->visible);
    ASSERT_EQ(flare->fade, 1.0f);

    // The element at position 1 lies on the marker: red added to its grey.
    const CVector3 marker = world->Project(light);
    ExpectPixel(world->Pixel(int(marker.x), int(marker.y)), 255, 64, 64);
    ExpectPixel(Element(*flare, flare->elements[0]), 255, 64, 64);
    // Position -1 is the light mirrored through the centre, position 0 the centre.
    ExpectPixel(world->Pixel(world->width - int(marker.x), world->height - int(marker.y)), 0, 255, 0);
    ExpectPixel(world->Pixel(world->width / 2, world->height / 2), 0, 0, 255);
    // Size is half the side in overlay units: 0.1 of 4 across is a fortieth of the width.
    const int half = world->width / 40;
    ExpectPixel(Element(*flare, flare->elements[1], half - 3, 0), 0, 255, 0);
    ExpectPixel(Element(*flare, flare->elements[1], half + 3, 0), 0, 0, 0);
    ExpectPixel(Element(*flare, flare->elements[1], 0, world->height / 30 - 3), 0, 255, 0);
    ExpectPixel(Element(*flare, flare->elements[1], 0, -(world->height / 30 + 3)), 0, 0, 0);
    EXPECT_EQ(world->gl.GetState()->GetLastFrame().triangles, 2 + 2 * 3);   // the marker and three squares
}

TEST_F(LensFlareFrameTest, ALightBehindTheCameraOrOutsideTheViewDrawsNothing) {
    const CVector3 lights[] = {CVector3(0, 0, 100),       // behind
                               CVector3(500, 0, -100),    // far right
                               CVector3(0, -400, -100)};  // far below
    for (const CVector3& light : lights) {
        SCOPED_TRACE(light.x + light.y + light.z);
        CLensFlare* flare = Flare(light);
        Frames(20);
        EXPECT_FALSE(flare->visible);
        EXPECT_EQ(flare->fade, 0.0f);
        // Never seen: the update stopped at the first failed test.
        EXPECT_EQ(flare->screenOffset.x, 0.0f);
        EXPECT_EQ(flare->screenOffset.y, 0.0f);
        EXPECT_EQ(Brightest(), 0);
        world->flares.Release(0);
    }
}

TEST_F(LensFlareFrameTest, AnOccluderFadesTheFlareOutAtTheDesignedRateAndBackIn) {
    const CVector3 light(30.0f, 20.0f, -100.0f);
    CLensFlare* flare = Flare(light);
    // Fading in: 0.625 per second of frame time, so 1.6 s from nothing to full.
    world->Frame();
    float last = flare->fade;
    for (int i = 0; i < 16; ++i) {
        world->Frame();
        EXPECT_NEAR(flare->fade - last, std::min(kStep * 0.625f, 1.0f - last), 1e-5f) << i;
        last = flare->fade;
    }
    ASSERT_EQ(flare->fade, 1.0f);

    // A hidden occluder across the line of sight (the ray from the camera to the light).
    world->WriteModel("wall.mlf", {ObjQuad(CVector3(10, 0, -50), CVector3(20, 0, -50), CVector3(20, 20, -50),
                                           CVector3(10, 20, -50))},
                      "shader m flare.tga\n");
    const int32_t wall = world->Load("wall.mlf");
    world->Flags(wall).occluder = 1;
    world->Flags(wall).hidden = 1;
    Frames(8);
    EXPECT_FALSE(flare->visible);
    EXPECT_NEAR(flare->fade, 0.5f, 1e-5f);
    Keep("half_faded");
    ExpectPixel(Element(*flare, flare->elements[0]), 128, 0, 0);
    // While it fades, the flare still follows its light.
    const float x = flare->screenOffset.x;
    world->flares.SetPosition(flare, CVector3(24.0f, 16.0f, -100.0f));   // still behind the wall
    world->Frame();
    EXPECT_LT(flare->screenOffset.x, x);
    EXPECT_FALSE(flare->visible);
    Frames(8);
    EXPECT_EQ(flare->fade, 0.0f);
    EXPECT_EQ(Brightest(), 0);

    // Without the occluder it comes back.
    world->Flags(wall).occluder = 0;
    Frames(4);
    EXPECT_TRUE(flare->visible);
    EXPECT_GT(flare->fade, 0.0f);
}

// A round element stays round whatever the picture's shape: its height is
// size thirds of the picture's height, and its width the same in pixels (the
// picture being the camera's viewport; at 4:3 the grid's units are square).
TEST_F(LensFlareFrameTest, AnElementIsSquareInPixelsAtEveryAspect) {
    world->folder.Write("Data/Lens Flares/halo.lff", FlareWriter_Encode(SWriterFlare{{{0, 1.0f, 1.0f, 1.0f, 0.25f, 0.0f}}}));
    world->folder.Write("Data/Lens Flares/halo.srf", ShaderSet("flare.tga"));
    CLensFlare* flare = Flare(CVector3(0.0f, 0.0f, -100.0f), "halo.lff");
    struct Case {
        const char* what;
        int         width, height;   // the picture, in the lower-left corner of the 800x600 window
    } cases[] = {{"4:3", 800, 600}, {"16:9", 800, 450}, {"32:9", 800, 225}, {"9:16", 225, 400}, {"8:1", 800, 100}};
    for (const Case& c : cases) {
        world->Camera()->SetViewport(0.0f, 0.0f, 4.0f * float(c.width) / float(world->width),
                                     3.0f * float(c.height) / float(world->height));
        Frames(20);
        ASSERT_EQ(flare->fade, 1.0f) << c.what;
        Keep(std::string("square_") + c.what);
        // The lit run through the picture's centre, across and up.
        const int cx = c.width / 2, cy = c.height / 2;
        int across = 0, up = 0;
        for (int x = 0; x < c.width; ++x) across += world->Pixel(x, cy).r > 128;
        for (int y = 0; y < c.height; ++y) up += world->Pixel(cx, y).r > 128;
        const double expected = 2.0 * 0.25 / 3.0 * c.height;
        EXPECT_NEAR(up, expected, 2.0) << c.what;
        EXPECT_NEAR(across, up, 0.03 * up + 1.0) << c.what << ": " << across << " across, " << up << " up";
        // 4:3 is drawn exactly as the grid says: a quarter of 0.25 of 800 across.
        if (c.width * 3 == c.height * 4) {
            EXPECT_EQ(across, 100) << c.what;
            EXPECT_EQ(up, 100) << c.what;
        }
    }
}

TEST_F(LensFlareFrameTest, SlotsTheEmptyFlareAndTheTriangleCounters) {
    CLensFlare* ahead = Flare(CVector3(30.0f, 20.0f, -100.0f));
    const int mark = world->messages.GetStoreCount();
    CLensFlare* missing = Flare(CVector3(0.0f, 0.0f, -100.0f), "missing.lff");
    ASSERT_EQ(world->messages.GetStoreCount(), mark + 1);
    EXPECT_NE(std::string(world->messages.GetStoredText(mark)).find("Failed to open Data\\Lens Flares\\missing.lff file"),
              std::string::npos);
    EXPECT_FALSE(missing->empty);
    EXPECT_EQ(missing->elementCount, 0);
    CLensFlare* behind = Flare(CVector3(0.0f, 0.0f, 100.0f));
    Frames(3);
    EXPECT_EQ(world->flares.GetTotalTriangles(), 2 * (3 + 0 + 3));
    EXPECT_EQ(world->flares.GetVisibleTriangles(), 2 * 3);
    EXPECT_GT(ahead->fade, 0.0f);
    EXPECT_EQ(behind->fade, 0.0f);

    // Handles: the lowest free slot; numbers outside the table are ignored.
    world->flares.Release(-1);
    world->flares.Release(CLensFlareManager::kMaxFlares);
    world->flares.Release(1);
    EXPECT_EQ(world->flares.Get(1), nullptr);
    EXPECT_EQ(world->flares.Allocate(), 1);
    EXPECT_TRUE(world->flares.Get(1)->empty);   // an empty record until loaded
    for (int i = 3; i < CLensFlareManager::kMaxFlares; ++i) EXPECT_EQ(world->flares.Allocate(), i);
    try {
        world->flares.Allocate();
        ADD_FAILURE() << "a 65th flare";
    } catch (const SFatalErrorExceptionStruct& fatal) {
        EXPECT_NE(std::string(fatal.message).find("Lens flare manager: buffer is overflowed"), std::string::npos);
    }
}

}  // namespace
