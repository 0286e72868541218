// The garden scene on a real engine (windowed, on the test display): its
// settings come from the configuration file and the command line's lines,
// are saved after the engine's own, and its exit test fires only in the full
// screensaver, on the chosen input, while the engine runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/garden_scene.h"
#include "engine/core/config.h"
#include "engine/core/engine.h"
#include "engine/core/input.h"
#include "engine/core/message_manager.h"
#include "engine/media/music_player.h"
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
        SEngineStartInfo info{"Lumeria", 100, path, path, nullptr, 0, 0, 0};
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
    // Init asks for the soundtrack by default.
    Start(true, false);
    CMusicPlayer* music = engine->GetMusicPlayer();
    ASSERT_TRUE(music->IsAudioOpen()) << "the test needs SDL's dummy audio driver";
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

}  // namespace
