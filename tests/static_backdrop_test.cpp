// The static backdrop under software rendering: the garden drawn from the
// cached backdrop is the garden drawn in full, pixel for pixel, over a whole
// turn of the cloud layer at 4:3 and at 16:9; and the cache follows every
// change of what it was drawn from.
#include <gtest/gtest.h>

#include "engine/render/opengl_api.h"
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/garden_scene.h"
#include "engine/core/config.h"
#include "engine/engine.h"
#include "engine/core/message_manager.h"
#include "engine/core/timer.h"
#include "engine/files/texture_manager.h"
#include "engine/render/opengl_window.h"
#include "engine/scene/lens_flare_manager.h"
#include "engine/render/opengl_subsystem.h"
#include "engine/scene/renderer.h"
#include "engine/scene/camera.h"
#include "engine/scene/model_manager.h"
#include "tests/support/render_world.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"

namespace {

// One turn of the inner sky (0.005 radians a second of scaled frame time) in
// kTurnFrames frames of 0.1 s at a high engine speed.
constexpr int   kTurnFrames = 24;
constexpr float kTurnSeconds = 6.2831853f / 0.005f;
constexpr float kFrameStep = 0.1f;

// A host window of the given size on the test display; the engine draws into
// a child covering it.
class CHostWindow {
public:
    CHostWindow(int width, int height) {
        display = XOpenDisplay(nullptr);
        if (!display) return;
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, unsigned(width), unsigned(height), 0,
                                     0, 0);
        XMapWindow(display, window);
        XSync(display, False);
    }
    ~CHostWindow() {
        if (!display) return;
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    Display* display = nullptr;
    Window   window = 0;
};

// The picture of every frame of one run of the garden.
struct SRun {
    std::vector<std::vector<uint8_t>> frames;
    int restored = 0;   // frames that began from the cache
    std::string log;    // the frame-path lines
    std::string firstFrameLog;   // the same, after the first frame
};

class StaticBackdropTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = getenv("DISPLAY");
        ASSERT_TRUE(display && display[0]) << "the garden needs a window: run under an X display";
        if (!std::filesystem::exists(BinPath("pack0.pak")))
            GTEST_SKIP() << "no garden content at " << BinPath("pack0.pak") << " (build the content first)";
        std::filesystem::copy_file(BinPath("pack0.pak"), folder.Join("pack0.pak"));
    }

    // Starts the garden in a child of host with the extra configuration lines.
    void Start(unsigned long host, const std::vector<std::string>& extra) {
        engine = std::make_unique<CEngine>();
        scene = std::make_unique<CGardenScene>();
        texts = {"g_mute 1", "s_random_seed 11", "t_max_fps 0"};
        texts.insert(texts.end(), extra.begin(), extra.end());
        lines.clear();
        for (const std::string& t : texts) lines.push_back(t.c_str());
        engine->SetOverrideLines(lines.data(), int(lines.size()));
        const char* path = folder.Path().c_str();
        SEngineStartInfo info{"Lumeria", 100, path, path, path, 0, 0, host, 0, nullptr};
        engine->Init(info);
        scene->Init(engine.get(), false, false);
    }
    void Stop() {
        if (scene) scene->Shutdown();
        if (engine) engine->Shutdown();
        scene.reset();
        engine.reset();
    }
    void TearDown() override { Stop(); }

    // One engine frame in the engine's order (cameras, textures, models, lens
    // flares, renderer, swap, clock), with the picture read back from the
    // finished back buffer before the swap; then the scene's frame.
    std::vector<uint8_t> Frame() {
        engine->DrawScene();
        const int width = engine->GetWindow()->GetResolution().width;
        const int height = engine->GetWindow()->GetResolution().height;
        std::vector<uint8_t> pixels(size_t(width) * height * 4);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        engine->GetWindow()->SwapBuffers();
        engine->GetTimer()->Update(&engine->GetConfig()->GetValues()->t_engine_speed);
        scene->Frame();
        return pixels;
    }

    // A whole cloud turn in the host, with the cache on or off.
    SRun Turn(unsigned long host, bool cache) {
        const float speed = kTurnSeconds / (kTurnFrames * kFrameStep);
        Start(host, {"t_engine_speed " + std::to_string(speed),
                     std::string("r_static_backdrop ") + (cache ? "1" : "0")});
        SRun run;
        engine->GetTimer()->SetFixedStep(kFrameStep);
        CMessageManager* messages = engine->GetMessages();
        auto pathLines = [&] {
            std::string found;
            for (int i = 0; i < messages->GetStoreCount(); ++i)
                if (strstr(messages->GetStoredText(i), "Frame path") || strstr(messages->GetStoredText(i), "backdrop"))
                    found += std::string(messages->GetStoredText(i)) + "\n";
            return found;
        };
        for (int i = 0; i <= kTurnFrames; ++i) {
            run.frames.push_back(Frame());
            if (engine->GetRenderer()->GetLastFramePath() == CRenderer::kPathRestored) ++run.restored;
            if (i == 0) run.firstFrameLog = pathLines();
        }
        run.log = pathLines();
        Stop();
        return run;
    }

    void ExpectSamePictures(int width, int height) {
        CHostWindow host(width, height);
        ASSERT_NE(host.display, nullptr);
        const SRun drawn = Turn(host.window, false);
        const SRun cached = Turn(host.window, true);
        EXPECT_EQ(drawn.restored, 0);
        EXPECT_NE(drawn.log.find("Frame path: every model drawn each frame"), std::string::npos) << drawn.log;
        // The first frame draws everything, the second draws the backdrop and keeps it; the rest copy it.
        EXPECT_EQ(cached.restored, kTurnFrames - 1) << cached.log;
        EXPECT_NE(cached.log.find("Frame path: static backdrop restored by copy"), std::string::npos) << cached.log;
        // A run of one frame names its path as well.
        EXPECT_NE(drawn.firstFrameLog.find("Frame path: every model drawn each frame"), std::string::npos);
        EXPECT_NE(cached.firstFrameLog.find("Frame path: static backdrop restored by copy from the second frame"),
                  std::string::npos)
            << cached.firstFrameLog;
        // Named once: the second frame keeps to what the first announced.
        EXPECT_EQ(cached.log.find("Frame path", cached.log.find("Frame path") + 1), std::string::npos) << cached.log;
        ASSERT_EQ(drawn.frames.size(), cached.frames.size());
        for (size_t f = 0; f < drawn.frames.size(); ++f) {
            const std::vector<uint8_t>& a = drawn.frames[f];
            const std::vector<uint8_t>& b = cached.frames[f];
            ASSERT_EQ(a.size(), b.size());
            int differing = 0;
            for (size_t p = 0; p < a.size(); p += 4)
                if (memcmp(&a[p], &b[p], 3) != 0) ++differing;
            EXPECT_EQ(differing, 0) << "frame " << f << " of the turn";
        }
        // Pictures to look at, when asked.
        const char* keep = getenv("LUMERIA_SCREENSHOTS");
        if (keep && keep[0]) {
            for (int f : {1, kTurnFrames / 2}) {
                const std::string name = std::string(keep) + "/backdrop_" + std::to_string(width) + "_" +
                                         std::to_string(f);
                if (FILE* out = fopen((name + ".ppm").c_str(), "wb")) {
                    fprintf(out, "P6\n%d %d\n255\n", width, height);
                    for (int y = height - 1; y >= 0; --y)
                        for (int x = 0; x < width; ++x) fwrite(&cached.frames[f][(size_t(y) * width + x) * 4], 1, 3, out);
                    fclose(out);
                    const std::string command = "/usr/bin/convert " + name + ".ppm " + name + ".png && rm -f " + name + ".ppm";
                    EXPECT_EQ(system(command.c_str()), 0);
                }
            }
        }
        // Not a blank window: the picture changes as the clouds turn.
        EXPECT_NE(drawn.frames[1], drawn.frames[kTurnFrames / 2]);
    }

    CScratchFolder                 folder;
    std::unique_ptr<CEngine>       engine;
    std::unique_ptr<CGardenScene>  scene;
    std::vector<std::string>       texts;
    std::vector<const char*>       lines;
};

TEST_F(StaticBackdropTest, CachedFramesEqualDrawnFramesOverACloudTurnAt4By3) { ExpectSamePictures(800, 600); }

TEST_F(StaticBackdropTest, CachedFramesEqualDrawnFramesOverACloudTurnAt16By9) { ExpectSamePictures(960, 540); }

// A small world: a green ground (the backdrop) filling the window, a red
// quad above it and a blue one below it, both drawn after the backdrop.
class BackdropCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        world = std::make_unique<CRenderWorld>();
        world->WriteTexture("green.tga", 0, 255, 0);
        world->WriteTexture("red.tga", 255, 0, 0);
        world->WriteTexture("blue.tga", 0, 0, 255);
        ground = Quad("ground.mlf", -40, 40, 0, "green.tga");
        above = Quad("above.mlf", 1, 3, 1, "red.tga");
        below = Quad("below.mlf", -3, -1, -1, "blue.tga");
        world->Flags(ground).staticBackdrop = 1;
        world->config.GetValues()->r_static_backdrop = true;
        // Past the timing of the first copies, so that every frame copies.
        for (int i = 0; i < 6; ++i) world->Frame();
    }
    int32_t Quad(const std::string& name, float from, float to, float z, const std::string& texture) {
        world->WriteModel(name,
                          {ObjQuad(CVector3(from, from, z), CVector3(to, from, z), CVector3(to, to, z),
                                   CVector3(from, to, z))},
                          "shader m " + texture + "\n");
        const int32_t handle = world->Load(name);
        world->Flags(handle).unlit = 1;
        return handle;
    }
    SPixel At(float x, float y) {
        const CVector3 p = world->Project(CVector3(x, y, 0.0f));
        return world->Pixel(int(p.x), int(p.y));
    }
    CRenderer::EFramePath Path() const { return world->renderer.GetLastFramePath(); }

    std::unique_ptr<CRenderWorld> world;
    int32_t ground = -1, above = -1, below = -1;
};

TEST_F(BackdropCacheTest, CopiedBackdropKeepsItsDepthAndTheModelsAfterIt) {
    ASSERT_FALSE(world->renderer.IsBackdropCacheRefused());
    world->Frame();
    EXPECT_EQ(Path(), CRenderer::kPathRestored);
    const SPixel green = At(-4, -4), red = At(2, 2), hidden = At(-2, -2);
    EXPECT_EQ(green.g, 255);
    EXPECT_EQ(green.r + green.b, 0);
    EXPECT_EQ(red.r, 255);
    EXPECT_EQ(red.g + red.b, 0);
    // The blue quad lies under the ground: the copied depth hides it.
    EXPECT_EQ(hidden.g, 255);
    EXPECT_EQ(hidden.b, 0);
    // A model drawn after the backdrop changes without a new copy.
    world->Model(above).SetColor(0.5f, 0.5f, 0.5f, 1.0f);
    world->Frame();
    EXPECT_EQ(Path(), CRenderer::kPathRestored);
    EXPECT_NEAR(At(2, 2).r, 128, 2);
}

TEST_F(BackdropCacheTest, EveryChangeOfWhatTheBackdropIsDrawnFromDrawsItAgain) {
    struct SCase {
        const char* what;
        std::function<void(CRenderWorld&, int32_t)> change;
        int groundGreen;   // the ground's green after the change (0: not drawn)
    };
    const SCase cases[] = {
        {"colour", [](CRenderWorld& w, int32_t m) { w.Model(m).SetColor(1, 0.5f, 1, 1); }, 128},
        {"transform", [](CRenderWorld& w, int32_t m) { w.Model(m).AppendTransform(CMatrix::Translation(CVector3(200, 0, 0))); }, 0},
        {"hidden switch", [](CRenderWorld& w, int32_t m) { w.Flags(m).hidden = 1; }, 0},
        {"backdrop switch", [](CRenderWorld& w, int32_t m) { w.Flags(m).staticBackdrop = 0; }, 255},
        {"release", [](CRenderWorld& w, int32_t m) { w.models.Release(m); }, 0},
        {"camera", [](CRenderWorld& w, int32_t) { w.Camera()->SetPosition(CVector3(0.5f, 0, 10)); }, 255},
        {"viewport", [](CRenderWorld& w, int32_t) { w.Camera()->SetViewport(0, 0, 4, 3); }, 255},
        {"surface", [](CRenderWorld& w, int32_t) { w.gl.BumpSurfaceRevision(); }, 255},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        world.reset();
        SetUp();
        world->Frame();
        ASSERT_EQ(Path(), CRenderer::kPathRestored);
        c.change(*world, ground);
        world->Frame();
        EXPECT_NE(Path(), CRenderer::kPathRestored);
        EXPECT_NEAR(At(-4, -4).g, c.groundGreen, 2);
        EXPECT_FALSE(world->renderer.IsBackdropCacheRefused());
    }
}

TEST_F(BackdropCacheTest, SwitchedOffEveryModelIsDrawn) {
    world->config.GetValues()->r_static_backdrop = false;
    world->Frame();
    EXPECT_EQ(Path(), CRenderer::kPathDrawn);
    EXPECT_EQ(At(-4, -4).g, 255);
    EXPECT_EQ(At(-2, -2).b, 0);
    world->config.GetValues()->r_static_backdrop = true;
    world->Frame();
    EXPECT_EQ(Path(), CRenderer::kPathRestored) << "the kept copy still holds";
}

}  // namespace
