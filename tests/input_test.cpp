// Input: the key-name table and its look-ups, keycode translation, the mouse
// motion's smoothing, sign and scale, the key event's one-frame life, and the
// screensaver's exit conditions. Device readings are handed to the real input
// through ApplyDeviceState; the X server itself is exercised by the
// end-to-end tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "app/exit_on_input.h"
#include "engine/core/config.h"
#include "engine/core/input.h"
#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"
#include "engine/core/timer.h"
#include "engine/platform/linux/sys_keycodes.h"
#include "engine/platform/sys_input.h"
#include "tests/support/core_managers.h"

namespace {

constexpr float kSmooth = 0.40243334f;

class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        core.Start("InputTest", kCoreConfig);
        timer.InitWithCount(0);
        // The input as Init leaves it, without a connection to a display.
        input.messages = &messages;
        input.timer = &timer;
        input.config = &config;
    }
    // One frame with the given raw mouse motion and nothing pressed.
    CVector2 Move(int32_t x, int32_t y) {
        SMouseState mouse{};
        mouse.x = x;
        mouse.y = y;
        uint8_t keyboard[256] = {};
        input.ApplyDeviceState(keyboard, &mouse);
        return input.GetMouseMotion();
    }
    void Set(const char* line) { ASSERT_EQ(config.ExecuteLine(line), kConfigApplied) << line; }

    CCoreManagers    core;
    CMessageManager& messages = core.messages;
    CConfig&         config = core.config;
    CTimer&          timer = core.timer;
    CInput           input;
};

TEST(KeyNames, TableHoldsEveryRowOnceWithItsCode) {
    std::set<std::string> names;
    std::set<int32_t> codes;
    for (const SKeyName& row : kKeyNames) {
        names.insert(row.name);
        codes.insert(row.code);
    }
    EXPECT_EQ(names.size(), size_t(kKeyNameCount));
    EXPECT_EQ(codes.size(), size_t(kKeyNameCount));
    EXPECT_STREQ(kKeyNames[0].name, "MOUSE1");
    EXPECT_STREQ(kKeyNames[8].name, "CAPS_LOCK");
    EXPECT_STREQ(kKeyNames[51].name, "ESCAPE");
    EXPECT_STREQ(kKeyNames[kKeyNameCount - 1].name, "'");

    const struct {
        const char* name;
        int32_t     code;
    } cases[] = {
        {"MOUSE1", 256}, {"MOUSE3", 258}, {"mouse8", 263}, {"escape", 0x01}, {"Escape", 0x01},
        {"1", 0x02}, {"0", 0x0B}, {"a", 0x1E}, {"ENTER", 0x1C}, {"SPACE", 0x39},
        {"F1", 0x3B}, {"F10", 0x44}, {"f11", 0x57}, {"F12", 0x58}, {"CAPS_LOCK", 0x3A},
        {"NUM_LOCK", 0x45}, {"SCROLL_LOCK", 0x46}, {"RCTRL", 0x9D}, {"LCTRL", 0x1D},
        {"RALT", 0xB8}, {"LALT", 0x38}, {"PRINTSCRN", 0xB7}, {"PAUSE", 0xC5},
        {"NP_MULTIPLY", 0x37}, {"NP_PLUS", 0x4E}, {"NP_MINUS", 0x4A}, {"NP_DELETE", 0x53},
        {"NP_DIVIDE", 0xB5}, {"~", 0x29}, {";", 0x27}, {"=", 0x0D}, {",", 0x33},
        {"-", 0x0C}, {".", 0x34}, {"/", 0x35}, {"[", 0x1A}, {"\\", 0x2B}, {"]", 0x1B},
        {"'", 0x28}, {"UPARROW", 0xC8}, {"NUMPAD7", 0x47},
        {"ESC", -1}, {"", -1}, {"MOUSE9", -1}, {"F10 ", -1}, {nullptr, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CInput::FindKey(c.name), c.code) << (c.name ? c.name : "(null)");
    }
}

TEST(KeyNames, EveryKeyboardRowIsReachableFromAnXKeycode) {
    // The X server reports keycodes (evdev code + 8); each keyboard row of the
    // table must be produced by exactly one of them.
    for (const SKeyName& row : kKeyNames) {
        if (row.code >= CInput::kMouseButtonBase) continue;
        int found = 0;
        for (unsigned keycode = 0; keycode < 256; ++keycode) {
            if (Sys_ScanCodeFromKeycode(keycode) == row.code) ++found;
        }
        EXPECT_EQ(found, 1) << row.name;
    }
    const struct {
        unsigned keycode;
        uint8_t  scan;
    } cases[] = {
        {9, 0x01},    // Escape
        {76, 0x44},   // F10
        {95, 0x57},   // F11
        {38, 0x1E},   // a
        {105, 0x9D},  // right control
        {111, 0xC8},  // up
        {127, 0xC5},  // pause
        {0, 0}, {7, 0}, {255, 0}, {200, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Sys_ScanCodeFromKeycode(c.keycode), c.scan) << c.keycode;
}

TEST_F(InputTest, KeysAndButtonsAreDownOnlyInTheFrameThatReadThem) {
    uint8_t keyboard[256] = {};
    keyboard[0x01] = 0x80;   // Escape
    keyboard[0x44] = 0x80;   // F10
    SMouseState mouse{};
    mouse.buttons[2] = 0x80;   // third button
    input.ApplyDeviceState(keyboard, &mouse);
    EXPECT_TRUE(input.IsKeyDown("escape"));
    EXPECT_TRUE(input.IsKeyDown("F10"));
    EXPECT_TRUE(input.IsKeyDown("MOUSE3"));
    EXPECT_FALSE(input.IsKeyDown("MOUSE1"));
    EXPECT_FALSE(input.IsKeyDown("A"));
    EXPECT_FALSE(input.IsKeyDown("NO_SUCH_KEY"));
    EXPECT_FALSE(input.IsKeyDown(nullptr));
    EXPECT_EQ(input.GetKeyStateArray()[258], 0x80);

    // A failed read clears everything, motion included.
    mouse.x = 40;
    input.ApplyDeviceState(keyboard, &mouse);
    input.ApplyDeviceState(nullptr, nullptr);
    EXPECT_FALSE(input.IsKeyDown("ESCAPE"));
    EXPECT_FALSE(input.IsKeyDown("MOUSE3"));
    EXPECT_EQ(input.GetMouseMotion().x, 0.0f);
}

TEST_F(InputTest, DefaultSettingsNegateAndScaleSmallMotion) {
    // Smoothing on, sensitivity 0.01, no inversion.
    CVector2 m = Move(2, 2);
    EXPECT_FLOAT_EQ(m.x, -0.02f);
    EXPECT_FLOAT_EQ(m.y, -0.02f);
    // A steady 3 per frame stays below the smoothing threshold: unchanged.
    for (int frame = 0; frame < 12; ++frame) {
        m = Move(3, -3);
        EXPECT_FLOAT_EQ(m.x, -0.03f);
        EXPECT_FLOAT_EQ(m.y, 0.03f);
    }
    Set("c_invert_mouse 1");
    m = Move(2, 2);
    EXPECT_FLOAT_EQ(m.x, -0.02f);
    EXPECT_FLOAT_EQ(m.y, 0.02f);
}

TEST_F(InputTest, SmoothingWeighsTheLastTenFrames) {
    Set("c_mouse_sensitivity 1");
    // A jump of 50 after rest is damped by the empty history.
    EXPECT_NEAR(Move(50, 0).x, -20.1217f, 1e-3);
    // The jump decays through the history while the motion stays large...
    float weight = 0.6f;
    for (int frame = 1; frame < CInput::kHistoryLength; ++frame) {
        float expected = 0;
        float w = 1;
        for (int k = 0; k < frame; ++k, w *= 0.6f) expected += 10 * w;
        expected = (expected + 50 * weight) * kSmooth;
        EXPECT_NEAR(Move(10, 0).x, -expected, 1e-3) << frame;
        weight *= 0.6f;
    }
    // ...and is gone ten frames after it: a steady 10 then gives 10.
    EXPECT_NEAR(Move(10, 0).x, -10.0f, 1e-3);
    // Motion under 5 is never smoothed, even with a large history.
    EXPECT_FLOAT_EQ(Move(-4, 0).x, 4.0f);
}

TEST_F(InputTest, RawMotionIsClampedOnlyWhenSmoothing) {
    Set("c_mouse_sensitivity 1");
    EXPECT_NEAR(Move(250, -250).x, -100 * kSmooth, 1e-3);
    EXPECT_NEAR(input.GetMouseMotion().y, 100 * kSmooth, 1e-3);
    Set("c_smooth_mouse 0");
    Set("c_mouse_sensitivity 0.5");
    CVector2 m = Move(250, 7);
    EXPECT_FLOAT_EQ(m.x, -125.0f);
    EXPECT_FLOAT_EQ(m.y, -3.5f);
}

TEST_F(InputTest, KeyEventIsVisibleDuringOneFrameOnly) {
    const float speed = 1.0f;
    bool isCharacter = true;
    uint8_t code = 0;
    EXPECT_FALSE(input.GetKeyEvent(&isCharacter, &code));

    // Frame 1 ends with the timer update; the key message arrives between frames.
    input.ApplyDeviceState(nullptr, nullptr);
    timer.UpdateWithCount(20000000, &speed);
    input.RecordKeyEvent(false, 0x79);

    // Frame 2 reports it throughout...
    input.ApplyDeviceState(nullptr, nullptr);
    ASSERT_TRUE(input.GetKeyEvent(&isCharacter, &code));
    EXPECT_FALSE(isCharacter);
    EXPECT_EQ(code, 0x79);
    timer.UpdateWithCount(40000000, &speed);
    EXPECT_TRUE(input.GetKeyEvent(nullptr, nullptr));

    // ...and frame 3 no longer does.
    input.ApplyDeviceState(nullptr, nullptr);
    EXPECT_FALSE(input.GetKeyEvent(&isCharacter, &code));

    // A character event keeps its flag.
    input.RecordKeyEvent(true, 'y');
    input.ApplyDeviceState(nullptr, nullptr);
    ASSERT_TRUE(input.GetKeyEvent(&isCharacter, &code));
    EXPECT_TRUE(isCharacter);
    EXPECT_EQ(code, 'y');
}

TEST_F(InputTest, ExitConditionsFollowTheChosenMode) {
    struct SCase {
        const char* what;
        int32_t     rawX, rawY;     // raw mouse motion
        int         button;         // mouse button index 0..7, or -1
        int         key;            // scan code, or -1
        bool        exits[6];       // modes 0, 1, 2, 3, 4, -1
    };
    const SCase cases[] = {
        {"nothing", 0, 0, -1, -1, {false, false, false, false, false, false}},
        {"move of 1", 1, 0, -1, -1, {false, false, false, false, false, false}},
        {"move of 2 on y", 0, 2, -1, -1, {true, false, false, false, false, false}},
        {"move of -5 on x", -5, 0, -1, -1, {true, false, false, false, false, false}},
        {"left button", 0, 0, 0, -1, {false, true, false, true, false, false}},
        {"middle button", 0, 0, 2, -1, {false, true, false, true, false, false}},
        {"fourth button", 0, 0, 3, -1, {false, false, false, true, false, false}},
        {"eighth button", 0, 0, 7, -1, {false, false, false, true, false, false}},
        {"escape", 0, 0, -1, 0x01, {false, false, true, true, false, false}},
        {"space", 0, 0, -1, 0x39, {false, false, false, true, false, false}},
        {"right alt", 0, 0, -1, 0xB8, {false, false, false, true, false, false}},
        {"key outside the table", 0, 0, -1, 0xDB, {false, false, false, false, false, false}},
    };
    const int32_t modes[6] = {0, 1, 2, 3, 4, -1};
    for (const SCase& c : cases) {
        // Fresh history each time, so a move is judged on its own.
        memset(input.history, 0, sizeof(input.history));
        uint8_t keyboard[256] = {};
        if (c.key >= 0) keyboard[c.key] = 0x80;
        SMouseState mouse{};
        mouse.x = c.rawX;
        mouse.y = c.rawY;
        if (c.button >= 0) mouse.buttons[c.button] = 0x80;
        input.ApplyDeviceState(keyboard, &mouse);
        for (int m = 0; m < 6; ++m) {
            EXPECT_EQ(IsExitInput(input, modes[m]), c.exits[m]) << c.what << ", mode " << modes[m];
        }
    }
}

TEST_F(InputTest, NoDisplayIsFatalAndShutdownStaysSafe) {
    CInput never;
    never.Shutdown();   // Init never ran: nothing to release, nothing to report

    const char* saved = getenv("DISPLAY");
    std::string display = saved ? saved : "";
    setenv("DISPLAY", ":7319", 1);   // no server there
    CInput failed;
    bool fatal = false;
    try {
        failed.Init(&messages, &timer, &config, 0);
    } catch (const SFatalErrorExceptionStruct& e) {
        fatal = true;
        EXPECT_STREQ(e.message, "Failed to create a DirectInput object");
    }
    if (saved) setenv("DISPLAY", display.c_str(), 1);
    else unsetenv("DISPLAY");
    EXPECT_TRUE(fatal);
    failed.Shutdown();
    failed.Shutdown();
    EXPECT_EQ(failed.keyboardDevice, nullptr);
}

}  // namespace
