// The garden scene on a real engine (windowed, on the test display): its
// settings come from the configuration file and the command line's lines,
// are saved after the engine's own, and its exit test fires only in the full
// screensaver, on the chosen input, while the engine runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/garden_scene.h"
#include "engine/core/config.h"
#include "engine/engine.h"
#include "engine/core/input.h"
#include "engine/core/message_manager.h"
#include "engine/core/timer.h"
#include "engine/media/music_player.h"
#include "engine/media/screen_capture.h"
#include "engine/scene/camera.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"

namespace {

class GardenSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = getenv("DISPLAY");
        ASSERT_TRUE(display && display[0]) << "the scene needs the engine's window: run under an X display";
        engine = std::make_unique<CEngine>();
    }
    void TearDown() override {
        scene.Shutdown();
        if (engine) engine->Shutdown();
        engine.reset();
    }
    // Engine and scene up, with the given extra command-line lines.
    void Start(bool screensaver, bool preview, const std::vector<const char*>& extra = {}) {
        lines.assign({"v_fullscreen 0"});
        lines.insert(lines.end(), extra.begin(), extra.end());
        engine->SetOverrideLines(lines.data(), int(lines.size()));
        const char* path = folder.Path().c_str();
        // Packs from the scratch folder only: the garden's own pack beside the
        // programs must not stand in for the files a test leaves out.
        SEngineStartInfo info{"Lumeria", 100, path, path, path, 0, 0, 0, 0, nullptr};
        engine->Init(info);
        scene.Init(engine.get(), screensaver, preview);
    }
    // Shuts engine and scene down and brings them up again.
    void Restart(bool screensaver, bool preview, const std::vector<const char*>& extra = {}) {
        scene.Shutdown();
        engine->Shutdown();
        engine = std::make_unique<CEngine>();
        scene = CGardenScene();
        Start(screensaver, preview, extra);
    }
    // The errors logged since message number first that contain text.
    int Errors(int first = 0, const char* text = "") const {
        CMessageManager* messages = engine->GetMessages();
        int n = 0;
        for (int i = first; i < messages->GetStoreCount(); ++i)
            if (messages->GetStoredKind(i) == 2 && strstr(messages->GetStoredText(i), text)) ++n;
        return n;
    }
    // Engine frames, each followed by the scene's frame, as the program's loop runs them.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            engine->Frame();
            scene.Frame();
        }
    }
    CModel* Model(int32_t handle) { return engine->GetModels()->Get(handle); }
    // Runs one more frame and gives its picture as the engine's screenshot
    // read-back takes it from the window: 32-bit pixels, bottom row first.
    std::vector<uint8_t> PictureOfNextFrame() {
        // The screenshot file lands beside the program: leave nothing behind.
        namespace fs = std::filesystem;
        const fs::path shots = fs::path(BinPath("ScreenCaptures"));
        std::error_code ignored;
        std::set<fs::path> before;
        for (const auto& entry : fs::directory_iterator(shots, ignored)) before.insert(entry.path());
        engine->GetConfig()->Trigger("sc_take_screenshot");
        Frames(1);
        for (const auto& entry : fs::directory_iterator(shots, ignored))
            if (!before.count(entry.path())) fs::remove(entry.path(), ignored);
        if (before.empty()) fs::remove(shots, ignored);
        const CScreenCapture* capture = engine->GetCapture();
        if (!capture->GetFramePixels()) return {};
        const uint8_t* pixels = capture->GetFramePixels();
        return std::vector<uint8_t>(pixels, pixels + size_t(capture->GetFrameWidth()) * capture->GetFrameHeight() * 4);
    }
    // One frame of input as the engine's input update would leave it.
    void Input(int key, int button, int32_t moveX) {
        uint8_t keyboard[256] = {};
        if (key >= 0) keyboard[key] = 0x80;
        SMouseState mouse{};
        mouse.x = moveX;
        if (button >= 0) mouse.buttons[button] = 0x80;
        engine->GetInput()->ApplyDeviceState(keyboard, &mouse);
    }

    CScratchFolder            folder;
    std::unique_ptr<CEngine>  engine;
    CGardenScene              scene;
    std::vector<const char*>  lines;
};

TEST_F(GardenSceneTest, SettingsComeFromTheFileThenTheCommandLineAndAreSavedLast) {
    ASSERT_TRUE(WriteFileText(folder.Join("Lumeria.ini"),
                              "g_mute 1\ng_user_soundtrack_path /music/a.ogg\ng_screensaver_exist_on 2\n"));
    Start(true, false, {"g_play_original_soundtrack 0"});
    EXPECT_TRUE(scene.g_mute);
    EXPECT_FALSE(scene.g_play_original_soundtrack);
    EXPECT_STREQ(scene.g_user_soundtrack_path, "/music/a.ogg");
    EXPECT_EQ(scene.g_screensaver_exist_on, 2);

    scene.Shutdown();   // the scene goes first, as at the end of a run
    engine->Shutdown();
    engine.reset();
    std::string saved = ReadFileText(folder.Join("Lumeria.ini"));
    size_t mute = saved.find("g_mute 1\n");
    // The command line's value held for the run; the file keeps its own.
    size_t original = saved.find("g_play_original_soundtrack 1\n");
    size_t path = saved.find("g_user_soundtrack_path /music/a.ogg\n");
    size_t exitOn = saved.find("g_screensaver_exist_on 2\n");
    ASSERT_NE(exitOn, std::string::npos) << saved;
    EXPECT_TRUE(mute < original && original < path && path < exitOn) << saved;
    EXPECT_EQ(exitOn + strlen("g_screensaver_exist_on 2\n"), saved.size()) << saved;
    EXPECT_LT(saved.find("v_resolutin"), mute);
}

TEST_F(GardenSceneTest, FixedCameraIsCurrentUntilShutdown) {
    Start(false, false);
    CCameraManager* cameras = engine->GetCameras();
    const int32_t handle = scene.camera.GetHandle();
    EXPECT_GT(handle, 0);
    EXPECT_EQ(cameras->GetCurrent(), handle);
    const CCamera* camera = cameras->Get(handle);
    ASSERT_NE(camera, nullptr);
    EXPECT_FLOAT_EQ(camera->GetPosition().x, -1.84f);
    EXPECT_FLOAT_EQ(camera->GetPosition().y, 12.3f);
    EXPECT_FLOAT_EQ(camera->GetPosition().z, 35.87f);
    EXPECT_FLOAT_EQ(camera->GetPitch(), 1.26f);
    EXPECT_FLOAT_EQ(camera->GetHeading(), 0.04f);
    EXPECT_FLOAT_EQ(camera->GetFieldOfView(), 90.0f);
    // Composed for 4:3's height, filled up to 16:9's breadth.
    EXPECT_FLOAT_EQ(camera->GetSteadyAspect(), 4.0f / 3.0f);
    EXPECT_FLOAT_EQ(camera->GetWidestAspect(), 16.0f / 9.0f);
    scene.Shutdown();
    EXPECT_EQ(cameras->GetCurrent(), 0);
    EXPECT_EQ(cameras->Get(handle), nullptr);
}

// A WAV file of a tenth of a second of silence (8 kHz, 8-bit mono).
std::string SilentWave() {
    const uint32_t samples = 800;
    std::string w = "RIFF";
    auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) w += char(v >> (8 * i)); };
    auto put16 = [&](uint16_t v) { w += char(v & 0xff); w += char(v >> 8); };
    put32(36 + samples);
    w += "WAVEfmt ";
    put32(16);
    put16(1);
    put16(1);
    put32(8000);
    put32(8000);
    put16(1);
    put16(8);
    w += "data";
    put32(samples);
    w.append(samples, char(0x80));
    return w;
}

TEST_F(GardenSceneTest, MusicIsOpenedOnlyOutsideMuteAndPreview) {
    folder.Write("tune.wav", SilentWave());
    const std::string tune = folder.Join("tune.wav");
    const struct {
        const char* name;
        bool        mute, preview, original;
        const char* userPath;
        bool        asked;        // the player was given a name and looped
        bool        plays;        // the user's file
        const char* errorAbout;   // the one error of a failed request
    } cases[] = {
        {"muted", true, false, true, "", false, false, nullptr},
        {"muted with the user's file", true, false, false, tune.c_str(), false, false, nullptr},
        {"preview", false, true, true, "", false, false, nullptr},
        {"preview with the user's file", false, true, false, tune.c_str(), false, false, nullptr},
        {"the soundtrack, not installed", false, false, true, tune.c_str(), true, false, "soundtrack.mp3"},
        {"the user's file", false, false, false, tune.c_str(), true, true, nullptr},
        {"the user's file, no path", false, false, false, "", true, false, ""},
    };
    // The soundtrack is asked for by default, once, after the first frame:
    // not by Init, which leads to the first picture.
    Start(true, false);
    CMusicPlayer* music = engine->GetMusicPlayer();
    ASSERT_TRUE(music->OpenAudio()) << "the test needs SDL's dummy audio driver";
    EXPECT_EQ(Errors(0, "soundtrack.mp3"), 0);
    for (int frame = 0; frame < 2; ++frame) {
        engine->Frame();
        scene.Frame();
    }
    EXPECT_TRUE(music->GetLoop());
    EXPECT_EQ(Errors(0, "soundtrack.mp3"), 1);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        music->Load(tune.c_str());
        music->SetLoop(false);
        scene.g_mute = c.mute;
        scene.preview = c.preview;
        scene.g_play_original_soundtrack = c.original;
        snprintf(scene.g_user_soundtrack_path, kMaxText, "%s", c.userPath);
        const int before = engine->GetMessages()->GetStoreCount();
        scene.StartMusic();
        EXPECT_EQ(music->GetLoop(), c.asked);
        // Asked for: the earlier music is released whatever the outcome.
        EXPECT_EQ(music->IsLoaded(), c.plays || !c.asked);
        EXPECT_EQ(music->IsPlaying(), c.plays);
        if (c.plays) {
            EXPECT_EQ(std::string(music->GetName()), tune);
        }
        EXPECT_EQ(Errors(before), c.errorAbout ? 1 : 0);
        if (c.errorAbout) {
            EXPECT_EQ(Errors(before, c.errorAbout), 1);
        }
    }
}

TEST_F(GardenSceneTest, DefaultsWithoutAFile) {
    Start(true, false);
    EXPECT_FALSE(scene.g_mute);
    EXPECT_TRUE(scene.g_play_original_soundtrack);
    EXPECT_STREQ(scene.g_user_soundtrack_path, "");
    EXPECT_EQ(scene.g_screensaver_exist_on, 3);
}

TEST_F(GardenSceneTest, ExitTestIsArmedOnlyInTheRunningScreensaver) {
    Start(true, false, {"g_screensaver_exist_on 2"});
    Input(0x39, 0, 50);   // space, left button, a big move: none of them is Escape
    scene.Frame();
    EXPECT_FALSE(engine->IsExitRequested());

    // A stopped engine stops the scene's exit test.
    engine->GetConfig()->GetValues()->s_stop_engine = true;
    Input(0x01, -1, 0);
    scene.Frame();
    EXPECT_FALSE(engine->IsExitRequested());
    engine->GetConfig()->GetValues()->s_stop_engine = false;
    scene.Frame();
    EXPECT_TRUE(engine->IsExitRequested());
}

TEST_F(GardenSceneTest, PreviewAndWallpaperNeverExit) {
    const struct {
        bool screensaver;
        bool preview;
    } runs[] = {{false, true}, {true, true}, {false, false}};
    Start(false, false, {"g_screensaver_exist_on 3"});
    for (const auto& r : runs) {
        scene.screensaver = r.screensaver;
        scene.preview = r.preview;
        Input(0x01, 0, 50);
        scene.Frame();
        EXPECT_FALSE(engine->IsExitRequested()) << r.screensaver << r.preview;
    }
}

bool SameMatrix(const CMatrix& a, const CMatrix& b, float tolerance = 1e-5f) {
    for (int i = 0; i < 16; ++i)
        if (std::fabs(a.m[i] - b.m[i]) > tolerance) return false;
    return true;
}

CVector3 Origin(const CModel* model) { return model->GetTransform().TransformPoint(CVector3(0, 0, 0)); }

TEST_F(GardenSceneTest, GardenTakesConsecutiveSlotsWithItsSwitchesAndPlacement) {
    Start(true, false, {"g_mute 1"});
    CModelManager* models = engine->GetModels();
    SModelRenderFlags sky{}, clouds{}, butterfly{}, floor{}, grass{};
    sky.unlit = clouds.unlit = 1;
    // The outer sky and the floor never change under the fixed camera.
    sky.staticBackdrop = floor.staticBackdrop = 1;
    butterfly.noDepthWrite = butterfly.translucent = butterfly.twoWindings = 1;
    grass.translucent = grass.unlit = grass.noDepthWrite = grass.noDepthTest = grass.sortFacePairs = 1;
    const int32_t first = scene.sky.sky1;
    struct SSlot {
        int32_t                  handle;
        const SModelRenderFlags* flags;
        float                    alpha;
    };
    std::vector<SSlot> slots = {{scene.sky.sky1, &sky, 1.0f}, {scene.sky.sky0, &clouds, 0.3f}};
    for (const CButterfly& b : scene.flock) slots.push_back({b.model, &butterfly, 1.0f});
    slots.push_back({scene.ground.floor, &floor, 1.0f});
    slots.push_back({scene.ground.grass, &grass, 1.0f});
    for (size_t i = 0; i < slots.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(slots[i].handle, first + int32_t(i)) << "sky_1, sky_0, the flock, floor, grass";
        ASSERT_NE(Model(slots[i].handle), nullptr);
        EXPECT_EQ(memcmp(models->GetFlags(slots[i].handle), slots[i].flags, sizeof(SModelRenderFlags)), 0);
        EXPECT_EQ(Model(slots[i].handle)->GetColor().a, slots[i].alpha);
    }
    EXPECT_TRUE(SameMatrix(Model(scene.sky.sky1)->GetTransform(),
                           CMatrix::Translation(CVector3(0, 0, -1.5f)) * CMatrix::RotationZ(0.2f)));
    EXPECT_TRUE(SameMatrix(Model(scene.sky.sky0)->GetTransform(),
                           CMatrix::Translation(CVector3(0, 0, -1.5f)) * CMatrix::Scaling(CVector3(0.98f))));
    EXPECT_TRUE(SameMatrix(Model(scene.ground.floor)->GetTransform(), CMatrix::Identity()));
    EXPECT_EQ(Model(scene.ground.grass)->GetFramesPerSecond(), 0.1f);
    // The sun's flare, empty without its file, as a direction from the origin.
    const CLensFlare* sun = engine->GetLensFlares()->Get(scene.sky.sunFlare);
    ASSERT_NE(sun, nullptr);
    EXPECT_EQ(memcmp(&sun->position, &CGardenSky::kSunDirection, sizeof(CVector3)), 0);
    // Each butterfly stands in the placement box, Z-up, with a wing-beat rate
    // of its own, and flies in the flight box.
    for (const CButterfly& b : scene.flock) {
        const CModel* m = Model(b.model);
        const CVector3 p = Origin(m);
        EXPECT_TRUE(p.x >= -33 && p.x <= 33 && p.y >= 8 && p.y <= 83 && p.z >= 12 && p.z <= 60);
        EXPECT_NEAR(m->GetTransform().m[9], 1.0f, 1e-5f) << "the model's +Y is the world's up";
        EXPECT_TRUE(m->GetFramesPerSecond() >= 12 && m->GetFramesPerSecond() <= 16);
        EXPECT_EQ(b.boxMax.z, 30.0f);
    }
    const int32_t flare = scene.sky.sunFlare;
    scene.Shutdown();
    for (const SSlot& s : slots) EXPECT_EQ(Model(s.handle), nullptr);
    EXPECT_EQ(engine->GetLensFlares()->Get(flare), nullptr);
}

TEST_F(GardenSceneTest, SeededRunsDrawTheSameFrames) {
    // With the garden's own data when it has been built, else on the fallbacks.
    std::error_code noPack;
    std::filesystem::copy_file(BinPath("pack0.pak"), folder.Join("pack0.pak"), noPack);
    auto run = [&](const char* seed, std::vector<CMatrix>* placement) {
        Restart(true, false, {"g_mute 1", "t_fixed_frame_time 0.04", seed});
        placement->clear();
        for (const CButterfly& b : scene.flock) placement->push_back(Model(b.model)->GetTransform());
        Frames(40);
        return PictureOfNextFrame();
    };
    std::vector<CMatrix> firstPlacement, secondPlacement, otherPlacement;
    Start(true, false, {"g_mute 1"});
    const std::vector<uint8_t> first = run("s_random_seed 5", &firstPlacement);
    const std::vector<uint8_t> second = run("s_random_seed 5", &secondPlacement);
    const std::vector<uint8_t> other = run("s_random_seed 6", &otherPlacement);
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first == second) << "pixel for pixel";
    EXPECT_FALSE(first == other) << "another seed, another flock";
    for (size_t i = 0; i < firstPlacement.size(); ++i) {
        EXPECT_EQ(memcmp(&firstPlacement[i], &secondPlacement[i], sizeof(CMatrix)), 0) << i;
        EXPECT_NE(memcmp(&firstPlacement[i], &otherPlacement[i], sizeof(CMatrix)), 0) << i;
    }
}

TEST_F(GardenSceneTest, StoppedEngineStillsTheGardenAndTheNextFrameDecidesEverything) {
    Start(true, false, {"g_mute 1", "t_fixed_frame_time 0.05", "g_screensaver_exist_on 2"});
    Frames(5);
    std::vector<CMatrix> held;
    for (const CButterfly& b : scene.flock) held.push_back(Model(b.model)->GetTransform());
    const CMatrix sky = Model(scene.sky.sky0)->GetTransform();

    engine->GetConfig()->GetValues()->s_stop_engine = true;
    Frames(50);   // 2.5 s of running time: every timer of the flock is due
    for (size_t i = 0; i < held.size(); ++i)
        EXPECT_EQ(memcmp(&held[i], &Model(scene.flock[i].model)->GetTransform(), sizeof(CMatrix)), 0) << i;
    EXPECT_EQ(memcmp(&sky, &Model(scene.sky.sky0)->GetTransform(), sizeof(CMatrix)), 0);

    engine->GetConfig()->GetValues()->s_stop_engine = false;
    engine->Frame();
    const float now = engine->GetTimer()->GetElapsed();
    const float dt = engine->GetTimer()->GetFrameTime();
    scene.Frame();
    for (const CButterfly& b : scene.flock) {
        EXPECT_EQ(b.lastDecision, now);
        EXPECT_EQ(b.lastSpinDraw, now);
    }
    EXPECT_TRUE(SameMatrix(Model(scene.sky.sky0)->GetTransform(), sky * CMatrix::RotationZ(0.005f * dt)));
    EXPECT_FALSE(SameMatrix(Model(scene.sky.sky0)->GetTransform(), sky, 0.0f));
}

TEST_F(GardenSceneTest, ButterflyOutOfViewDecidesOnTheLastCentreSeen) {
    Start(true, false, {"g_mute 1", "t_fixed_frame_time 0.05", "s_random_seed 3"});
    Frames(2);
    // A butterfly in view whose centre lies inside the flight box.
    CButterfly* b = nullptr;
    for (CButterfly& candidate : scene.flock) {
        const CModel* m = Model(candidate.model);
        const CVector3 c = m->GetPosition();
        if (m->GetVisibleFaceCount() > 0 && c.x > -40 && c.x < 40 && c.y > 21 && c.y < 90) {
            b = &candidate;
            break;
        }
    }
    ASSERT_NE(b, nullptr);
    CModel* m = Model(b->model);
    const CVector3 seen = m->GetPosition();

    // Carried far behind the camera, outside the flight box: out of view.
    const CMatrix& t = m->GetTransform();
    const CVector3 d = CVector3(200, -200, 20) - Origin(m);
    m->AppendTransform(CMatrix::Translation(CVector3(t.m[0] * d.x + t.m[4] * d.y + t.m[8] * d.z,
                                                     t.m[1] * d.x + t.m[5] * d.y + t.m[9] * d.z,
                                                     t.m[2] * d.x + t.m[6] * d.y + t.m[10] * d.z)));
    const CVector3 away = Origin(m);
    ASSERT_NEAR((away - CVector3(200, -200, 20)).Length(), 0.0f, 1e-2f);
    b->hold = false;
    b->spin = 0.0f;
    b->lastDecision = CButterfly::kNeverDecided;      // a decision is due
    b->lastSpinDraw = engine->GetTimer()->GetElapsed() + 100.0f;   // a turn draw is not
    Frames(1);

    EXPECT_EQ(m->GetVisibleFaceCount(), 0);
    EXPECT_EQ(memcmp(&m->GetPosition(), &seen, sizeof(CVector3)), 0) << "the centre is not refreshed out of view";
    EXPECT_EQ(b->lastDecision, engine->GetTimer()->GetElapsed());
    EXPECT_EQ(b->spin, 0.0f) << "decided on the centre seen, inside the box: no half turn";
    EXPECT_NEAR((Origin(m) - away).Length(), (b->velocity * 0.05f).Length(), 1e-3f) << "it keeps flying";
}

}  // namespace
