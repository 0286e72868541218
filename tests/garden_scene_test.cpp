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
    void Start(bool screensaver, bool preview, std::initializer_list<const char*> extra = {}) {
        lines.assign({"v_fullscreen 0"});
        lines.insert(lines.end(), extra.begin(), extra.end());
        engine->SetOverrideLines(lines.data(), int(lines.size()));
        const char* path = folder.Path().c_str();
        SEngineStartInfo info{"Lumeria", 100, path, path, nullptr, 0, 0, 0};
        engine->Init(info);
        scene.Init(engine.get(), screensaver, preview);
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
