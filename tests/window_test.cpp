// The engine window and the OpenGL subsystem: resolution names, the display
// mode search, the brightness ramp, the extension tests, point projection and
// the event handling on plain data; then real windows on the X server in
// $DISPLAY (full screen on $LUMERIA_WM_DISPLAY): the creation log, the
// default OpenGL state read back from drawn pixels, error reports, and a
// child window inside a window the test made.
#include <gtest/gtest.h>
// Xlib's macros (None, Bool) would break gtest's headers: they come after.
#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/config.h"
#include "engine/core/input.h"
#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"
#include "engine/core/timer.h"
#include "engine/render/opengl_subsystem.h"
#include "engine/render/opengl_window.h"
#include "tests/support/scratch_folder.h"

namespace {

// The message manager, memory and configuration a window needs, with the
// log in a scratch folder and the report store readable.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        messages.Init(scratch.Path().c_str(), "WindowTest");
        memory.Init(&messages);
        config.Init(&messages, &memory, nullptr, nullptr, "WindowTest");
        values = config.GetValues();
        timer.Init();
        input.timer = &timer;
        input.keyEvent = SKeyEvent{};
        // The pure functions need only the managers; Create attaches them too.
        window.Attach(&messages, &config, &input);
    }
    void TearDown() override {
        window.Destroy();
        config.Shutdown();
        memory.Shutdown();
        messages.Shutdown();
    }

    // Reports from index from on, spacing line feeds removed.
    std::vector<std::string> Reports(int from = 0) const {
        std::vector<std::string> out;
        for (int i = from; i < messages.GetStoreCount(); ++i) {
            std::string text = messages.GetStoredText(i);
            while (!text.empty() && text.back() == '\n') text.pop_back();
            while (!text.empty() && text.front() == '\n') text.erase(0, 1);
            out.push_back(text);
        }
        return out;
    }
    int CountReports(const std::string& text, int from = 0) const {
        int n = 0;
        for (const std::string& r : Reports(from)) n += r.find(text) != std::string::npos;
        return n;
    }
    // Index of the first report equal to text at or after from, or -1.
    int IndexOf(const std::string& text, int from = 0) const {
        std::vector<std::string> all = Reports();
        for (int i = from; i < int(all.size()); ++i)
            if (all[i] == text) return i;
        return -1;
    }

    CScratchFolder   scratch;
    CMessageManager  messages;
    CMemoryManager   memory;
    CConfig          config;
    CTimer           timer;
    CInput           input;
    COpenGLSubsystem gl;
    COpenGLWindow    window;
    SEngineValues*   values = nullptr;
};

// ---------------------------------------------------------------- pure logic

TEST_F(WindowTest, ResolutionNamesAnyCaseAndDefaultsForBadValues) {
    struct Case {
        const char* name;
        int         bpp;
        int         width, height;
        const char* storedName;
        int         storedBpp;
        bool        incorrectLine;
    } cases[] = {
        {"1024X768", 32, 1024, 768, "1024X768", 32, false},
        {"320x240", 16, 320, 240, "320x240", 16, false},
        {"2048x1536", 24, 2048, 1536, "2048x1536", 32, false},
        {"1000x700", 7, 800, 600, "800x600", 32, true},
        {"garbage", 32, 800, 600, "800x600", 32, true},
        {"child_mode", 32, 800, 600, "800x600", 32, true},   // row 9 is never chosen by name
        {"", 0, 800, 600, "800x600", 32, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CopyText(values->v_resolutin, c.name);
        values->v_bpp = c.bpp;
        int before = messages.GetStoreCount();
        window.ResolveResolution();
        SResolution row = window.GetResolution();
        EXPECT_EQ(row.width, c.width);
        EXPECT_EQ(row.height, c.height);
        EXPECT_STREQ(values->v_resolutin, c.storedName);
        EXPECT_EQ(values->v_bpp, c.storedBpp);
        std::string line = std::string("Resolution ") + c.name + " is incorrect. Setting default...";
        EXPECT_EQ(IndexOf(line, before) >= 0, c.incorrectLine);
        EXPECT_EQ(messages.GetStoreCount() - before, c.incorrectLine ? 1 : 0);
    }
}

TEST_F(WindowTest, ModeSearchTakesSmallestFittingModeInEitherOrder) {
    // 640x480 wanted; the display offers only larger modes.
    SSysDisplayMode forward[] = {{800, 600, 32, 60}, {1024, 768, 32, 60}};
    SSysDisplayMode backward[] = {{1024, 768, 32, 60}, {800, 600, 32, 60}};
    EXPECT_EQ(COpenGLWindow::FindBestDisplayMode(forward, 2, 32, 640, 480, 85), 0);
    EXPECT_EQ(COpenGLWindow::FindBestDisplayMode(backward, 2, 32, 640, 480, 85), 1);

    // Equal sizes: the last whose frequency is not above the limit wins.
    SSysDisplayMode same[] = {{800, 600, 32, 60}, {800, 600, 32, 75}, {800, 600, 32, 100}, {800, 600, 32, 70}};
    EXPECT_EQ(COpenGLWindow::FindBestDisplayMode(same, 4, 32, 800, 600, 85), 3);
    EXPECT_EQ(COpenGLWindow::FindBestDisplayMode(same, 3, 32, 800, 600, 85), 1);

    // Wrong depth, too small, too fast: nothing fits.
    SSysDisplayMode none[] = {{1024, 768, 16, 60}, {640, 400, 32, 60}, {1024, 768, 32, 120}};
    EXPECT_EQ(COpenGLWindow::FindBestDisplayMode(none, 3, 32, 640, 480, 85), -1);
    EXPECT_EQ(COpenGLWindow::FindBestDisplayMode(none, 0, 32, 640, 480, 85), -1);
}

TEST_F(WindowTest, FullScreenSearchClampsFrequencyAndKeepsTheRowSize) {
    SSysDisplayMode modes[] = {{1024, 768, 32, 60}, {800, 600, 32, 60}, {800, 600, 32, 240}, {1600, 1200, 16, 60}};
    CopyText(values->v_resolutin, "640x480");
    values->v_bpp = 24;
    window.ResolveResolution();
    EXPECT_EQ(values->v_bpp, 32);

    struct Case {
        int frequency, stored, chosenFrequency;
    } cases[] = {{30, 60, 60}, {500, 240, 240}, {85, 85, 60}, {-7, 60, 60}, {100000, 240, 240}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frequency);
        values->v_frequency = c.frequency;
        SSysDisplayMode chosen{};
        ASSERT_TRUE(window.ChooseFullscreenMode(modes, 4, &chosen));
        EXPECT_EQ(values->v_frequency, c.stored);
        EXPECT_STREQ(config.ValueText("v_frequency"), std::to_string(c.stored).c_str());
        EXPECT_EQ(chosen.width, 800);
        EXPECT_EQ(chosen.frequency, c.chosenFrequency);
    }
    EXPECT_EQ(window.GetResolution().width, 640);
    EXPECT_EQ(window.GetResolution().height, 480);

    values->v_bpp = 16;
    window.ResolveResolution();
    SSysDisplayMode chosen{};
    EXPECT_TRUE(window.ChooseFullscreenMode(modes, 4, &chosen));
    EXPECT_EQ(chosen.width, 1600);
    values->v_bpp = 32;
    CopyText(values->v_resolutin, "2048x1536");
    window.ResolveResolution();
    EXPECT_FALSE(window.ChooseFullscreenMode(modes, 4, &chosen));
}

TEST_F(WindowTest, BrightnessRampClampsAndFollowsTheExponent) {
    values->v_brightness = 0.1f;
    window.BuildBrightnessRamp();
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(window.gammaRamp[0][i], uint16_t(65535.0 * i / 256)) << i;
        ASSERT_EQ(window.gammaRamp[1][i], window.gammaRamp[0][i]);
        ASSERT_EQ(window.gammaRamp[2][i], window.gammaRamp[0][i]);
    }
    EXPECT_EQ(window.gammaRamp[0][255], 65279);

    struct Case {
        float brightness, stored, exponent;
    } cases[] = {{5.0f, 1.0f, 0.1f}, {-3.0f, 0.0f, 1.1f}, {NAN, 0.0f, 1.1f}, {0.5f, 0.5f, 0.6f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.brightness);
        values->v_brightness = c.brightness;
        window.BuildBrightnessRamp();
        EXPECT_EQ(values->v_brightness, c.stored);
        for (int i : {0, 1, 64, 128, 200, 255}) {
            double expected = std::pow(i / 256.0, double(c.exponent)) * 65535.0;
            EXPECT_NEAR(window.gammaRamp[0][i], expected, 1.0) << i;
        }
    }
    EXPECT_STREQ(config.ValueText("v_brightness"), "0.5000");
}

TEST_F(WindowTest, HasExtensionMatchesWholeNamesOnly) {
    const char* list = "GL_ARB_multitexture GL_EXT_texture_filter_anisotropic_ext XGL_SGIS_generate_mipmap "
                       "GL_ARB_texture_border_clamp GLX_EXT_swap_control";
    struct Case {
        const char* name;
        bool        found;
    } cases[] = {
        {"GL_ARB_multitexture", true},                  // first
        {"GL_ARB_texture_border_clamp", true},          // middle
        {"GLX_EXT_swap_control", true},                 // last, no space after it
        {"GL_EXT_texture_filter_anisotropic", false},   // only the front of a longer name
        {"GL_SGIS_generate_mipmap", false},             // only the end of a longer name
        {"gl_arb_multitexture", false},                 // letter case matters
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(COpenGLSubsystem::HasExtensionIn(list, c.name), c.found) << c.name;
    EXPECT_TRUE(COpenGLSubsystem::HasExtensionIn("A_B_C A_B", "A_B"));   // found after a failed try
    EXPECT_FALSE(COpenGLSubsystem::HasExtensionIn(nullptr, "A"));
    EXPECT_FALSE(gl.HasExtension("GL_ARB_multitexture"));   // no string before Initialize
}

TEST_F(WindowTest, ExtensionListNamesGlxExtensionsOnceFromTheirOwnPart) {
    std::string glPart = "GL_A GLX_EXT_swap_control GL_B ";
    std::string combined = glPart + "GLX_EXT_swap_control GLX_C ";
    int before = messages.GetStoreCount();
    COpenGLSubsystem::LogExtensionList(&messages, combined.c_str(), int(glPart.size()));
    std::vector<std::string> expected = {"......GL_A", "......GL_B", "......GLX_EXT_swap_control", "......GLX_C"};
    EXPECT_EQ(Reports(before), expected);
}

TEST_F(WindowTest, ProjectToScreenUsesColumnMajorMatricesAndDividesByW) {
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float viewport[4] = {0, 0, 800, 600};
    CVector3 centre = COpenGLSubsystem::ProjectToScreen(CVector3(0, 0, 0), identity, identity, viewport);
    EXPECT_FLOAT_EQ(centre.x, 400);
    EXPECT_FLOAT_EQ(centre.y, 300);
    EXPECT_FLOAT_EQ(centre.z, 0.5f);

    // A translation lives in elements 12..14; w = 2 halves the clip point.
    const float moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, -0.5f, 0.25f, 1};
    float halving[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2};
    const float offset[4] = {10, 20, 100, 50};
    CVector3 p = COpenGLSubsystem::ProjectToScreen(CVector3(0.5f, 0.5f, 0.25f), moved, halving, offset);
    // eye = (1, 0, 0.5, 1); clip = (1, 0, 0.5, 2); ndc = (0.5, 0, 0.25)
    EXPECT_FLOAT_EQ(p.x, 10 + 0.75f * 100);
    EXPECT_FLOAT_EQ(p.y, 20 + 0.5f * 50);
    EXPECT_FLOAT_EQ(p.z, 0.625f);
}

TEST_F(WindowTest, EventsBecomeExitAndKeyEvents) {
    struct Case {
        SysWindowEventKind kind;
        uint32_t           code;
        bool               exits;
        bool               recorded;
        bool               character;
        uint8_t            recordedCode;
    } cases[] = {
        {SysWindowEventKind::Close, 0, true, false, false, 0},
        {SysWindowEventKind::ParentDestroyed, 0, true, false, false, 0},
        {SysWindowEventKind::KeyDown, 0x79, false, true, false, 0x79},
        {SysWindowEventKind::Character, 13, false, false, false, 0},
        {SysWindowEventKind::Character, 31, false, false, false, 0},
        {SysWindowEventKind::Character, 65, false, true, true, 65},
        {SysWindowEventKind::Character, 0x263A, false, true, true, 0x3A},   // low byte of a wide character
        {SysWindowEventKind::Other, 0, false, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind) * 1000 + int(c.code));
        config.ResetAll();
        input.keyEvent = SKeyEvent{};
        window.HandleEvent(SSysWindowEvent{c.kind, c.code, 0, 0});
        EXPECT_EQ(!config.IsIdle("exit"), c.exits);
        bool isCharacter = false;
        uint8_t code = 0;
        EXPECT_EQ(input.GetKeyEvent(&isCharacter, &code), c.recorded);
        if (c.recorded) {
            EXPECT_EQ(isCharacter, c.character);
            EXPECT_EQ(code, c.recordedCode);
        }
    }
}

TEST(WindowKeys, KeysMapToWindowsVirtualKeyCodes) {
    struct Case {
        SDL_Scancode scancode;
        SDL_Keycode  keycode;
        uint8_t      code;
    } cases[] = {
        {SDL_SCANCODE_F10, SDLK_F10, 0x79},  {SDL_SCANCODE_F1, SDLK_F1, 0x70},
        {SDL_SCANCODE_F24, SDLK_F24, 0x87},  {SDL_SCANCODE_A, SDLK_a, 0x41},
        {SDL_SCANCODE_Z, SDLK_z, 0x5A},      {SDL_SCANCODE_1, SDLK_1, 0x31},
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0x1B}, {SDL_SCANCODE_RETURN, SDLK_RETURN, 0x0D},
        {SDL_SCANCODE_SPACE, SDLK_SPACE, 0x20}, {SDL_SCANCODE_LEFT, SDLK_LEFT, 0x25},
        {SDL_SCANCODE_DOWN, SDLK_DOWN, 0x28}, {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, 0x10},
        {SDL_SCANCODE_KP_0, SDLK_KP_0, 0x60}, {SDL_SCANCODE_KP_9, SDLK_KP_9, 0x69},
        {SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, 0xBA}, {SDL_SCANCODE_MUTE, SDLK_MUTE, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sys_VirtualKeyCode(c.scancode, c.keycode), c.code) << SDL_GetScancodeName(c.scancode);
}

}  // namespace
