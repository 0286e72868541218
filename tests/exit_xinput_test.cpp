// End to end: the real lumeria program under the test X server, with real
// input sent by xdotool. A screensaver run ends on the input its exit mode
// names and on no other; preview and wallpaper runs never end on input.
// Keys and buttons are held for a moment, since a bare tap can fall between
// two frames. The input itself is also read back through CInput, and the
// F10 key is followed through the engine window to the screenshot it writes.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/config.h"
#include "engine/engine.h"
#include "engine/core/input.h"
#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"
#include "engine/core/timer.h"
#include "engine/files/file.h"
#include "engine/render/opengl_window.h"
#include "tests/support/core_managers.h"
#include "tests/support/run_program.h"

namespace {

void Sleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// Runs xdotool with args; true when it succeeded.
bool Xdo(const std::vector<std::string>& args) {
    SProgramResult r = RunProgram("/usr/bin/xdotool", args, {}, 10);
    return r.finished && r.exitCode == 0;
}

// One piece of user input, held long enough for a frame to see it.
enum class EInput { Move, Click, RightClick, Escape, Space, Letter };

void Send(EInput input) {
    auto hold = [](const char* down, const char* up, const char* what) {
        ASSERT_TRUE(Xdo({down, what}));
        Sleep(0.25);
        ASSERT_TRUE(Xdo({up, what}));
    };
    switch (input) {
    case EInput::Move: ASSERT_TRUE(Xdo({"mousemove_relative", "--", "5", "0"})); break;
    case EInput::Click: hold("mousedown", "mouseup", "1"); break;
    case EInput::RightClick: hold("mousedown", "mouseup", "3"); break;
    case EInput::Escape: hold("keydown", "keyup", "Escape"); break;
    case EInput::Space: hold("keydown", "keyup", "space"); break;
    case EInput::Letter: hold("keydown", "keyup", "a"); break;
    }
}

const char* Name(EInput input) {
    switch (input) {
    case EInput::Move: return "mouse move";
    case EInput::Click: return "left click";
    case EInput::RightClick: return "right click";
    case EInput::Escape: return "Escape";
    case EInput::Space: return "space";
    case EInput::Letter: return "a";
    }
    return "?";
}

// The runs log a line for every frame ("...Frame N: ..."), so the test knows
// when the program has drawn frames after an input: a frame that took the
// input as its exit would have been the last one.
const char kFrameLine[] = "...Frame ";
// Frames that must follow an input before it counts as ignored: the one
// that may have missed it, and two more.
constexpr int kFramesAfterInput = 3;

class ExitOnInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = getenv("DISPLAY");
        ASSERT_TRUE(display && display[0]) << "the X tests need DISPLAY (run them through ctest)";
        ASSERT_TRUE(install.Install()) << install.Error();
        // A known pointer position away from the screen's edges, set before
        // the program reads the pointer for the first time.
        ASSERT_TRUE(Xdo({"mousemove", "300", "300"}));
    }

    // The number of the last frame the log shows, or -1.
    int LastFrame() const {
        const std::string log = install.LogText();
        const size_t at = log.rfind(kFrameLine);
        return at == std::string::npos ? -1 : atoi(log.c_str() + at + sizeof(kFrameLine) - 1);
    }

    // Waits until frame has been drawn or the run has ended; true for the first.
    bool FrameDrawn(int frame) {
        bool drawn = false;
        WaitUntil([&] { return (drawn = LastFrame() >= frame) || !run.IsRunning(); }, 60);
        return drawn;
    }

    // Starts lumeria with args and waits until the scene has drawn a few frames.
    void StartAndWait(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
        args.insert(args.end(), {"+r_log_counters", "1"});
        std::remove(install.PathOf("Lumeria.html").c_str());   // a previous run's log
        ASSERT_TRUE(install.Start(run, args, env)) << "cannot start " << install.ProgramPath();
        ASSERT_TRUE(FrameDrawn(10)) << "lumeria ended during start-up\n" << run.Stderr() << install.LogText();
    }

    // Each input in turn; frames must follow every one.
    void ExpectIgnored(const std::vector<EInput>& inputs) {
        for (EInput input : inputs) {
            Send(input);
            const int sent = LastFrame();
            ASSERT_TRUE(FrameDrawn(sent + kFramesAfterInput)) << "ended on " << Name(input) << "\n" << run.Stderr();
            ASSERT_EQ(install.LogText().find("Exiting..."), std::string::npos) << "exit asked on " << Name(input);
        }
    }

    // The program ends cleanly, soon after input. The input is sent again a
    // few times, in case a loaded machine had not reached its first frames.
    void ExpectEndsOn(EInput input) {
        bool ended = false;
        for (int attempt = 0; attempt < 4 && !ended; ++attempt) {
            Send(input);
            ended = run.Wait(5);
        }
        ASSERT_TRUE(ended) << "still running after " << Name(input);
        EXPECT_TRUE(run.Exited()) << "ended by signal " << run.TermSignal() << "\n" << run.Stderr();
        EXPECT_EQ(run.ExitCode(), 0) << run.Stderr();
        EXPECT_NE(install.LogText().find("DirectInput devices destroying:"), std::string::npos);
    }

    // A run that no input may end: frames follow all of them, and the run
    // ends only when the test ends it with SIGTERM: in order (the log
    // closed), then by the signal, as a signalled program does. The frame
    // limit, far beyond the inputs, only bounds a run the test fails to end.
    void ExpectRunsThrough(const std::vector<EInput>& inputs) {
        ExpectIgnored(inputs);
        ASSERT_TRUE(run.Signal(SIGTERM));
        ASSERT_TRUE(run.Wait(60)) << "SIGTERM did not end the run";
        EXPECT_EQ(run.TermSignal(), SIGTERM) << run.Stderr();
        const std::string log = install.LogText();
        EXPECT_NE(log.find("DirectInput devices destroying:"), std::string::npos);
        EXPECT_NE(log.find("Log end: "), std::string::npos);
        // Had the frame limit ended the run, its statistics line would say so.
        EXPECT_EQ(run.Stdout().find("frames "), std::string::npos) << run.Stdout();
    }

    CTestInstall install;
    CProgramRun  run;
};

// Far more frames than the inputs take: the test ends these runs itself.
const char kFrameBound[] = "3000";

const std::vector<EInput> kEveryInput = {EInput::Move, EInput::Click, EInput::RightClick, EInput::Escape,
                                         EInput::Space};

// The default, "any key pressed", lets the mouse be nudged.
TEST_F(ExitOnInputTest, DefaultScreensaverIgnoresMovesAndEndsOnAKey) {
    StartAndWait({"/s", "+v_fullscreen", "0"});
    ExpectIgnored({EInput::Move});
    ExpectEndsOn(EInput::Letter);
}

TEST_F(ExitOnInputTest, WindowedScreensaverEndsWhenTheMouseMoves) {
    StartAndWait({"/s", "+v_fullscreen", "0", "+g_screensaver_exist_on", "0"});
    ExpectIgnored({EInput::Escape, EInput::Click});
    ExpectEndsOn(EInput::Move);
}

// Exit modes other than 0: the inputs that must not end the run, then the one that does.
struct SModeCase {
    const char*         mode;
    std::vector<EInput> ignored;
    EInput              ends;
};

void PrintTo(const SModeCase& c, std::ostream* os) { *os << "mode " << c.mode << ", ends on " << Name(c.ends); }

class ExitModeTest : public ExitOnInputTest, public ::testing::WithParamInterface<SModeCase> {};

TEST_P(ExitModeTest, EndsOnItsOwnInputOnly) {
    const SModeCase& c = GetParam();
    StartAndWait({"/s", "+v_fullscreen", "0", "+g_screensaver_exist_on", c.mode});
    ExpectIgnored(c.ignored);
    ExpectEndsOn(c.ends);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ExitModeTest,
    ::testing::Values(SModeCase{"1", {EInput::Move, EInput::Escape, EInput::Letter}, EInput::Click},
                      SModeCase{"1", {}, EInput::RightClick},
                      SModeCase{"2", {EInput::Move, EInput::Click, EInput::Space}, EInput::Escape},
                      // "Any key pressed" takes every key and button, but no move.
                      SModeCase{"3", {EInput::Move}, EInput::Space},
                      SModeCase{"3", {EInput::Move}, EInput::RightClick}),
    [](const ::testing::TestParamInfo<SModeCase>& param) {
        return std::string("Mode") + param.param.mode + "_" + std::to_string(param.index);
    });

TEST_F(ExitOnInputTest, ModeOutsideTheListNeverEnds) {
    StartAndWait({"/s", "+v_fullscreen", "0", "+g_screensaver_exist_on", "4", "+t_max_frames", kFrameBound});
    ExpectRunsThrough(kEveryInput);
}

TEST_F(ExitOnInputTest, WallpaperNeverEndsOnInput) {
    StartAndWait({"/w", "+g_screensaver_exist_on", "3", "+t_max_frames", kFrameBound});
    ExpectRunsThrough(kEveryInput);
}

TEST_F(ExitOnInputTest, PreviewNeverEndsOnInput) {
    // The host window that a screensaver chooser would give the preview.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    Window host = XCreateSimpleWindow(display, DefaultRootWindow(display), 100, 100, 320, 240, 0, 0, 0);
    XMapWindow(display, host);
    XSync(display, False);

    StartAndWait({"/p", std::to_string(host), "+g_screensaver_exist_on", "0", "+t_max_frames", kFrameBound});
    ExpectRunsThrough(kEveryInput);

    XDestroyWindow(display, host);
    XCloseDisplay(display);
}

// XScreenSaver's daemon ends the run itself and shows its unlock dialog over
// the garden: in the daemon's full-screen window the garden runs as the
// screensaver but no input ends it.
TEST_F(ExitOnInputTest, XScreenSaverDaemonScreenNeverEndsOnInput) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const int screen = DefaultScreen(display);
    Window daemon = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, DisplayWidth(display, screen),
                                        DisplayHeight(display, screen), 0, 0, 0);
    XMapWindow(display, daemon);
    XSync(display, False);

    StartAndWait({"-root", "+g_screensaver_exist_on", "3", "+t_max_frames", kFrameBound},
                 {"XSCREENSAVER_WINDOW=" + std::to_string(daemon)});
    ExpectRunsThrough(kEveryInput);

    XDestroyWindow(display, daemon);
    XCloseDisplay(display);
}

// The input as the engine reads it: this process's own connection to the
// server sees what xdotool sends, whichever window has the focus.
class InputDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = getenv("DISPLAY");
        ASSERT_TRUE(display && display[0]) << "the X tests need DISPLAY (run them through ctest)";
        core.Start("InputDevice", kCoreConfig | kCoreTimer);
        ASSERT_TRUE(Xdo({"mousemove", "400", "400"}));
        input.Init(&messages, &timer, &config, 0);
    }
    void TearDown() override {
        input.Shutdown();
        core.Stop();
    }
    // Runs action on another thread while frames are read here; true when
    // some frame saw test hold.
    bool SeenDuring(const std::function<void()>& action, const std::function<bool()>& test) {
        bool seen = false;
        std::thread sender(action);
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < end && !seen) {
            input.Update();
            seen = test();
            Sleep(0.01);
        }
        sender.join();
        return seen;
    }

    CCoreManagers    core;
    CMessageManager& messages = core.messages;
    CConfig&         config = core.config;
    CTimer&          timer = core.timer;
    CInput           input;
};

TEST_F(InputDeviceTest, KeysButtonsAndMotionReachTheKeyStates) {
    std::string log = ReadFileText(messages.GetLogPath());
    for (const char* line : {"Initialization of DirectInput devices...", "......Creating a DirectInput object...",
                             "......Obtaining an interface to the system keyboard device...",
                             "......Obtaining an interface to the system mouse device...",
                             "......Setting the cooperativity level..."}) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }

    // The first frame has no motion; the pointer's movement is the next one's.
    input.Update();
    EXPECT_EQ(input.GetMouseMotion().x, 0.0f);
    ASSERT_TRUE(Xdo({"mousemove_relative", "--", "7", "-3"}));
    input.Update();
    EXPECT_EQ(input.mouseState.x, 7);
    EXPECT_EQ(input.mouseState.y, -3);
    EXPECT_LT(input.GetMouseMotion().x, 0.0f);
    input.Update();
    EXPECT_EQ(input.mouseState.x, 0);

    const struct {
        const char* down;
        const char* up;
        const char* what;
        const char* keyName;
        const char* alsoDown;   // xdotool holds the left control key with the right one
    } cases[] = {
        {"keydown", "keyup", "Escape", "ESCAPE", ""},       {"keydown", "keyup", "F10", "F10", ""},
        {"keydown", "keyup", "a", "A", ""},                 {"keydown", "keyup", "Control_R", "RCTRL", "LCTRL"},
        {"keydown", "keyup", "Up", "UPARROW", ""},          {"keydown", "keyup", "KP_Divide", "NP_DIVIDE", ""},
        {"keydown", "keyup", "grave", "~", ""},             {"mousedown", "mouseup", "1", "MOUSE1", ""},
        {"mousedown", "mouseup", "3", "MOUSE2", ""},        {"mousedown", "mouseup", "2", "MOUSE3", ""},
    };
    for (const auto& c : cases) {
        bool othersDown = false;
        bool seen = SeenDuring(
            [&] {
                Xdo({c.down, c.what});
                Sleep(0.25);
                Xdo({c.up, c.what});
            },
            [&] {
                if (!input.IsKeyDown(c.keyName)) return false;
                // Only the one key is down.
                for (const SKeyName& row : kKeyNames) {
                    if (row.code == CInput::FindKey(c.keyName) || row.code == CInput::FindKey(c.alsoDown)) continue;
                    if (input.IsCodeDown(row.code)) othersDown = true;
                }
                return true;
            });
        EXPECT_TRUE(seen) << c.keyName;
        EXPECT_FALSE(othersDown) << c.keyName;
        input.Update();
        EXPECT_FALSE(input.IsKeyDown(c.keyName)) << c.keyName << " stays down after release";
    }
}

// The screenshot key through the whole engine: a key pressed on the engine
// window reaches the input as the window's key event, the engine frame turns
// an F10 key press (not a character) into "sc_take_screenshot", and the
// capture of the same frame writes one screenshot.
class ScreenshotKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = getenv("DISPLAY");
        ASSERT_TRUE(display && display[0]) << "the X tests need DISPLAY (run them through ctest)";
        engine = std::make_unique<CEngine>();
        engine->SetOverrideLines(kLines, 1);
        const char* path = folder.Path().c_str();
        SEngineStartInfo info{"Lumeria", 100, path, path, nullptr, 0, 0, 0, 0, nullptr};
        engine->Init(info);
        // Screenshots go to <folder>/ScreenCaptures.
        engine->GetFiles()->SetBaseFolder(path);
        // Keys go to the focused window: give the engine window the focus.
        std::string id = std::to_string(engine->GetWindow()->GetWindowHandle());
        ASSERT_TRUE(Xdo({"windowfocus", "--sync", id}));
    }
    void TearDown() override {
        if (engine) engine->Shutdown();
        engine.reset();
        CFile::SetBaseFolder(nullptr);
    }

    // Runs engine frames while xdotool holds key and notes the key events
    // the input reported; returns the screenshots in the folder afterwards.
    int ScreenshotsAfterHolding(const char* key) {
        std::atomic<bool> done{false};
        std::thread sender([&] {
            Xdo({"keydown", key});
            Sleep(0.25);
            Xdo({"keyup", key});
            Sleep(0.3);
            done = true;
        });
        while (!done) {
            while (engine->GetWindow()->PumpMessage()) {
            }
            engine->Frame();
            bool isCharacter = false;
            uint8_t code = 0;
            if (engine->GetInput()->GetKeyEvent(&isCharacter, &code)) {
                if (!isCharacter) keyCodes.push_back(code);
                else characters.push_back(code);
            }
            Sleep(0.01);
        }
        sender.join();
        int count = 0;
        if (DIR* dir = opendir(folder.Join("ScreenCaptures").c_str())) {
            while (dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
            closedir(dir);
        }
        return count;
    }

    static constexpr const char* kLines[1] = {"v_fullscreen 0"};
    CScratchFolder            folder;
    std::unique_ptr<CEngine>  engine;
    std::vector<uint8_t>      keyCodes;
    std::vector<uint8_t>      characters;
};

TEST_F(ScreenshotKeyTest, F10HeldWritesOneScreenshotAndTheLetterYNone) {
    EXPECT_EQ(ScreenshotsAfterHolding("F10"), 1);
    EXPECT_EQ(keyCodes, std::vector<uint8_t>{0x79});
    struct stat st;
    EXPECT_EQ(stat(folder.Join("ScreenCaptures/picture000.tga").c_str(), &st), 0);

    // y is the character 0x79: reported as a character, never a screenshot.
    keyCodes.clear();
    EXPECT_EQ(ScreenshotsAfterHolding("y"), 1);
    EXPECT_EQ(characters, std::vector<uint8_t>{'y'});
}

}  // namespace
