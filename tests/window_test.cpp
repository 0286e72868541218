// The engine window and the OpenGL subsystem: resolution names, the display
// mode search, the brightness ramp, the extension tests, point projection and
// the event handling on plain data; then real windows on the X server in
// $DISPLAY (full screen on a server of the test's own with a window
// manager): the creation log, the
// default OpenGL state read back from drawn pixels, error reports, and a
// child window inside a window the test made.
#include <gtest/gtest.h>
// Xlib's macros (None, Bool) would break gtest's headers: they come after.
#include "engine/render/opengl_api.h"
#include <SDL2/SDL.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/core/config.h"
#include "engine/platform/linux/sys_window_state.h"
#include "engine/core/input.h"
#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"
#include "engine/core/timer.h"
#include "engine/render/opengl_subsystem.h"
#include "engine/render/opengl_window.h"
#include "tests/support/run_program.h"
#include "tests/support/core_managers.h"

namespace {

// The message manager, memory and configuration a window needs, with the
// log in a scratch folder and the report store readable.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        core.Start("WindowTest", kCoreConfig | kCoreTimer);
        values = config.GetValues();
        input.timer = &timer;
        input.keyEvent = SKeyEvent{};
        // The pure functions need only the managers; Create attaches them too.
        window.Attach(&messages, &config, &input);
    }
    void TearDown() override {
        window.Destroy();
        core.Stop();
    }

    // Reports from index from on, spacing line feeds removed.
    std::vector<std::string> Reports(int from = 0) const { return core.Reports(from); }
    int CountReports(const std::string& text, int from = 0) const { return core.CountReports(text, -1, from); }
    // Index of the first report equal to text at or after from, or -1.
    int IndexOf(const std::string& text, int from = 0) const {
        std::vector<std::string> all = Reports();
        for (int i = from; i < int(all.size()); ++i)
            if (all[i] == text) return i;
        return -1;
    }

    CCoreManagers    core;
    CMessageManager& messages = core.messages;
    CMemoryManager&  memory = core.memory;
    CConfig&         config = core.config;
    CTimer&          timer = core.timer;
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

    // X servers list no 16-bit modes: 16 bits takes the display's modes as they are.
    values->v_bpp = 16;
    window.ResolveResolution();
    SSysDisplayMode chosen{};
    EXPECT_TRUE(window.ChooseFullscreenMode(modes, 3, &chosen));
    EXPECT_EQ(chosen.width, 800);
    EXPECT_EQ(values->v_bpp, 16);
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

// ---------------------------------------------------------------- real windows

// An Xlib connection of the test's own, to look at the windows from outside.
class CXView {
public:
    explicit CXView(const char* name = nullptr) : display(XOpenDisplay(name)) {}
    ~CXView() {
        if (display) XCloseDisplay(display);
    }
    bool Open() const { return display != nullptr; }
    XWindowAttributes Attributes(Window w) {
        XWindowAttributes a{};
        XSync(display, False);
        XGetWindowAttributes(display, w, &a);
        return a;
    }
    std::string Title(Window w) {
        char* name = nullptr;
        std::string title;
        if (XFetchName(display, w, &name) && name) title = name;
        if (name) XFree(name);
        return title;
    }
    // Colour of one pixel of a window, as 0xRRGGBB.
    unsigned long Pixel(Window w, int x, int y) {
        XSync(display, False);
        XImage* image = XGetImage(display, w, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return 0xFFFFFFFFul;
        unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        return pixel;
    }
    Display* display;
};

// Runs pump (the window's message pump) until done() holds, for at most 3 s.
template <typename Done>
bool PumpUntil(COpenGLWindow& window, Done done) {
    for (int i = 0; i < 300; ++i) {
        while (window.PumpMessage()) {
        }
        if (done()) return true;
        window.WaitMessage(0.01);
    }
    return done();
}

class RealWindowTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        if (!view.Open()) GTEST_SKIP() << "no X display";
        values->v_fullscreen = false;
        CopyText(values->v_resolutin, "800x600");
    }
    void Create(unsigned long parent = 0) {
        window.Create(&messages, &memory, &timer, &config, &input, &gl, parent, "Lumeria 1.00", true, false);
    }
    // The text of the fatal error that Create raised, or "" when it succeeded.
    std::string CreateFailure(unsigned long parent = 0) {
        try {
            Create(parent);
        } catch (const SFatalErrorExceptionStruct& fatal) {
            return fatal.message;
        }
        return "";
    }
    CXView view;
};

TEST_F(RealWindowTest, WindowedRunLogsEveryStepAndTheDriver) {
    // The renderer's thread count and drawing paths are set only while the
    // window is made.
    auto value = [](const char* name) {
        const char* text = getenv(name);
        return std::string(text ? text : "(unset)");
    };
    const std::string threadsBefore = value("LP_NUM_THREADS"), pathsBefore = value("LP_PERF");
    Create();
    EXPECT_EQ(value("LP_NUM_THREADS"), threadsBefore);
    EXPECT_EQ(value("LP_PERF"), pathsBefore);
    Window id = window.GetWindowHandle();
    ASSERT_NE(id, 0u);
    XWindowAttributes a = view.Attributes(id);
    EXPECT_EQ(a.width, 800);
    EXPECT_EQ(a.height, 600);
    EXPECT_EQ(view.Title(id), "Lumeria 1.00");

    // The creation steps in their order.
    int at = 0;
    for (const char* step : {"OpenGL window creation:", "...Registering the window class...",
                             "...Changing video settings...", "...Creating a OpenGL device context...",
                             "...Searching a suitable pixel format...", "...Setup the pixel format...",
                             "...Creating a OpenGL rendering context...",
                             "...Activating the OpenGL rendering context...", "Initialization of OpenGL subsystem...",
                             "...Supported OpenGL extensions:", "...Initialization of extensions:"}) {
        int next = IndexOf(step, at);
        ASSERT_GE(next, at) << step;
        at = next;
    }
    std::vector<std::string> log = Reports();
    int vendor = IndexOf("Initialization of OpenGL subsystem...") + 1;
    EXPECT_EQ(log[vendor].rfind("...Vendor: ", 0), 0u);
    EXPECT_EQ(log[vendor + 1].rfind("...Renderer: ", 0), 0u);
    ASSERT_EQ(log[vendor + 2].rfind("...Version: ", 0), 0u);
    EXPECT_GE(atof(log[vendor + 2].c_str() + 12), 1.3) << log[vendor + 2];

    // The listed names are exactly the entries of the combined string.
    const char* all = gl.GetExtensions();
    ASSERT_NE(all, nullptr);
    int first = IndexOf("...Supported OpenGL extensions:") + 1;
    int last = IndexOf("........................................................", first);
    ASSERT_GT(last, first + 20);
    std::vector<std::string> listed;
    for (int i = first; i < last; ++i) {
        ASSERT_EQ(log[i].rfind("......", 0), 0u) << log[i];
        std::string name = log[i].substr(6);
        EXPECT_TRUE(gl.HasExtension(name.c_str())) << name;
        EXPECT_EQ(std::count(listed.begin(), listed.end(), name), 0) << name << " listed twice";
        listed.push_back(name);
    }
    EXPECT_TRUE(gl.HasExtension("GL_ARB_multitexture"));
    EXPECT_NE(std::find(listed.begin(), listed.end(), "GL_ARB_multitexture"), listed.end());
    EXPECT_NE(std::find(listed.begin(), listed.end(), "GLX_EXT_visual_info"), listed.end());

    // Each probe: a warning after the dots exactly when its flag is off.
    struct Probe {
        std::string name;
        bool        flag;
    } probes[] = {{gl.GetSwapControlName(), gl.HasSwapControl()},
                  {"GL_ARB_multitexture", gl.HasMultitexture()},
                  {"GL_ARB_texture_border_clamp", gl.HasBorderClamp()},
                  {"GL_EXT_texture_filter_anisotropic", gl.HasAnisotropicFilter()},
                  {"GL_SGIS_generate_mipmap", gl.HasGenerateMipmap()}};
    for (const Probe& p : probes) {
        int heading = IndexOf("......" + p.name + "...");
        ASSERT_GE(heading, 0) << p.name;
        EXPECT_EQ(p.flag, gl.HasExtension(p.name.c_str())) << p.name;
        bool warned = log[heading + 1] == "........." &&
                      log[heading + 2] == "Warning: Your video card does not support " + p.name + " extension!";
        EXPECT_EQ(warned, !p.flag) << p.name;
    }
    EXPECT_FALSE(window.IsFramePaced() && !gl.HasSwapControl());

    int size = IndexOf("...Maximal texture size: " + std::to_string(gl.GetMaxTextureSize()));
    EXPECT_GT(gl.GetMaxTextureSize(), 0);
    EXPECT_GT(size, 0);
    EXPECT_EQ(IndexOf("...Maximal texture units: " + std::to_string(gl.GetMaxTextureUnits())), size + 1);
    EXPECT_EQ(CountReports("...Maximal texture anisotropy: "), gl.HasAnisotropicFilter() ? 1 : 0);
    if (!gl.HasAnisotropicFilter()) {
        EXPECT_EQ(gl.GetMaxAnisotropy(), 1);
    }

    window.Destroy();
    int destroying = IndexOf("OpenGL window destroying:");
    ASSERT_GT(destroying, 0);
    std::vector<std::string> tail = Reports(destroying);
    std::vector<std::string> expected = {"OpenGL window destroying:", "...Releasing rendering context...",
                                         "...Releasing device context...", "...Releasing window...",
                                         "...Unregistering class...", "...Restoring video mode..."};
    EXPECT_EQ(tail, expected);
    EXPECT_EQ(gl.GetExtensions(), nullptr);
}

TEST_F(RealWindowTest, FrameDrawnWithTheDefaultClearColourAndState) {
    Create();
    // The screen is shared with other tests, whose windows open at the
    // origin: the pixels read back from the screen lie below them.
    Window id = window.GetWindowHandle();
    XMoveWindow(view.display, id, 480, 424);
    XSync(view.display, False);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_COLOR_MATERIAL));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
    GLint value = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &value);
    EXPECT_EQ(value, GL_LEQUAL);
    glGetIntegerv(GL_FRONT_FACE, &value);
    EXPECT_EQ(value, GL_CCW);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &value);
    EXPECT_EQ(value, 1);
    glGetIntegerv(GL_PACK_ALIGNMENT, &value);
    EXPECT_EQ(value, 1);
    GLfloat position[4] = {};
    glGetLightfv(GL_LIGHT0, GL_POSITION, position);
    EXPECT_FLOAT_EQ(position[0], 0.5f);
    EXPECT_FLOAT_EQ(position[3], 1.0f);

    // A red square on the left half under the default lights: only the
    // light model's ambient 0.5 lights it (light 0 is off), so it is half
    // red; the right half keeps the black clear colour.
    glViewport(0, 0, 800, 600);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor3f(1.0f, 0.0f, 0.0f);
    glNormal3f(0.0f, 0.0f, 1.0f);
    glBegin(GL_QUADS);
    glVertex3f(-1.0f, -1.0f, 0.0f);
    glVertex3f(0.0f, -1.0f, 0.0f);
    glVertex3f(0.0f, 1.0f, 0.0f);
    glVertex3f(-1.0f, 1.0f, 0.0f);
    glEnd();
    unsigned char left[3] = {}, right[3] = {9, 9, 9};
    glReadPixels(200, 100, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, left);
    glReadPixels(600, 100, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, right);
    EXPECT_NEAR(left[0], 128, 2);
    EXPECT_EQ(left[1], 0);
    EXPECT_EQ(left[2], 0);
    EXPECT_EQ(right[0] | right[1] | right[2], 0);

    // The swap puts the frame on the screen.
    window.SwapBuffers();
    glFinish();
    unsigned long shown = view.Pixel(id, 200, 500);   // window rows count from the top
    EXPECT_NEAR(double(shown >> 16), 128, 2) << std::hex << shown;
    EXPECT_EQ(shown & 0xFFFF, 0u);
    EXPECT_EQ(view.Pixel(id, 600, 500), 0u);
}

TEST_F(RealWindowTest, OpenGLErrorsAreReportedOncePerFrame) {
    Create();
    // Mesa keeps one pending error at a time, so the errors come one by one.
    struct Case {
        void (*cause)();
        const char* text;
    } cases[] = {
        {[] { glEnable(0x1234); }, "OpenGL Subsystem GLenum argument out of range"},
        {[] { glMatrixMode(GL_MODELVIEW); glPopMatrix(); }, "OpenGL Subsystem stack underflow"},
        {[] { glLineWidth(-1.0f); }, "OpenGL Subsystem numeric argument out of range"},
        {[] { glBegin(GL_POINTS); glClear(GL_COLOR_BUFFER_BIT); glEnd(); }, "OpenGL Subsystem invalid operation in current state"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        c.cause();
        int before = messages.GetStoreCount();
        window.Frame();
        ASSERT_EQ(messages.GetStoreCount(), before + 1);
        EXPECT_EQ(messages.GetStoredKind(before), 2);
        EXPECT_EQ(Reports(before)[0], std::string("Error: ") + c.text + "!");
        window.Frame();
        EXPECT_EQ(messages.GetStoreCount(), before + 1);
    }
}

TEST_F(RealWindowTest, ChangeVideoModeCommandResizesTheWindow) {
    Create();
    CopyText(values->v_resolutin, "640X480");
    values->v_brightness = 3.0f;
    config.Trigger("change_video_mode");
    int before = messages.GetStoreCount();
    window.Frame();
    EXPECT_TRUE(config.IsIdle("change_video_mode"));
    EXPECT_GE(IndexOf("...Changing video settings...", before), before);
    EXPECT_EQ(window.GetResolution().width, 640);
    EXPECT_FLOAT_EQ(values->v_brightness, 1.0f);
    Window id = window.GetWindowHandle();
    EXPECT_TRUE(PumpUntil(window, [&] { return view.Attributes(id).width == 640; }));
    EXPECT_EQ(view.Attributes(id).height, 480);
    // The command is done once: the next frame changes nothing.
    before = messages.GetStoreCount();
    window.Frame();
    EXPECT_EQ(messages.GetStoreCount(), before);
}

TEST_F(RealWindowTest, ChildWindowCoversAndFollowsItsHost) {
    Window root = DefaultRootWindow(view.display);
    // Placed clear of the windows that other tests open at the origin.
    Window host = XCreateSimpleWindow(view.display, root, 840, 20, 200, 150, 0, 0, 0xFFFFFF);
    XMapWindow(view.display, host);
    XSync(view.display, False);
    int before = messages.GetStoreCount();
    Create(host);
    EXPECT_TRUE(window.IsChildMode());
    SResolution row = window.GetResolution();
    EXPECT_STREQ(row.name, "child_mode");
    EXPECT_EQ(row.width, 200);
    EXPECT_EQ(row.height, 150);
    EXPECT_EQ(CountReports("...Changing video settings...", before), 0);

    // Exactly one child, ours, covering the host.
    Window rootReturn, parentReturn, *children = nullptr;
    unsigned int count = 0;
    XQueryTree(view.display, host, &rootReturn, &parentReturn, &children, &count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(children[0], window.GetWindowHandle());
    XFree(children);
    XWindowAttributes a = view.Attributes(window.GetWindowHandle());
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(a.y, 0);
    EXPECT_EQ(a.width, 200);
    EXPECT_EQ(a.height, 150);
    EXPECT_EQ(a.map_state, IsViewable);

    // What the engine draws shows inside the host.
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    window.SwapBuffers();
    glFinish();
    EXPECT_EQ(view.Pixel(host, 100, 75), 0x00FF00u);
    EXPECT_EQ(view.Pixel(host, 199, 149), 0x00FF00u);

    // The child follows the host's size.
    XResizeWindow(view.display, host, 210, 170);
    XSync(view.display, False);
    EXPECT_TRUE(PumpUntil(window, [&] { return view.Attributes(window.GetWindowHandle()).width == 210; }));
    EXPECT_EQ(view.Attributes(window.GetWindowHandle()).height, 170);
    EXPECT_EQ(window.GetResolution().width, 210);
    EXPECT_EQ(window.GetResolution().height, 170);

    // The host goes away: the run is asked to end, and nothing breaks after.
    EXPECT_TRUE(config.IsIdle("exit"));
    XDestroyWindow(view.display, host);
    XSync(view.display, False);
    EXPECT_TRUE(PumpUntil(window, [&] { return !config.IsIdle("exit"); }));
    glClear(GL_COLOR_BUFFER_BIT);
    window.SwapBuffers();
    window.Frame();
    before = messages.GetStoreCount();
    window.Destroy();
    EXPECT_EQ(CountReports("...Releasing window...", before), 1);
    EXPECT_EQ(CountReports("...Restoring video mode...", before), 0);
}

TEST_F(RealWindowTest, HostThatIsNoWindowIsFatal) {
    XSync(view.display, False);
    EXPECT_EQ(CreateFailure(0x7ffffff0ul), "Failed to create window");
    EXPECT_EQ(CountReports("!!! Program Aborting"), 0);   // the log has it; the store keeps reports only
    window.Destroy();
    EXPECT_GE(IndexOf("...Unregistering class..."), 0);
    // A second window in the same process still works.
    Create();
    EXPECT_NE(window.GetWindowHandle(), 0u);
}

TEST_F(RealWindowTest, DisplayThatCannotBeOpenedIsFatal) {
    std::string saved = getenv("DISPLAY") ? getenv("DISPLAY") : "";
    setenv("DISPLAY", ":4093", 1);
    std::string windowed = CreateFailure();
    window.Destroy();
    std::string child = CreateFailure(1234);
    window.Destroy();
    setenv("DISPLAY", saved.c_str(), 1);
    EXPECT_EQ(windowed, "Failed to register the window class");
    EXPECT_EQ(child, "Failed to register the window class");
}

// An X server with a window manager (openbox), started for the test and
// ended with the object.
class CWindowManagerDisplay {
public:
    CWindowManagerDisplay() {
        // -displayfd 1: the server writes its display number to its output
        // once it takes connections.
        if (!server.Start("/usr/bin/Xvfb", {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                                            "-noreset"}))
            return;
        std::string number;
        WaitUntil([&] { return (number = server.Stdout()).find('\n') != std::string::npos || !server.IsRunning(); },
                  20);
        if (number.find('\n') == std::string::npos) return;
        const std::string display = ":" + number.substr(0, number.find('\n'));
        if (!manager.Start("/usr/bin/openbox", {}, {"DISPLAY=" + display})) return;
        // The manager is at work once it names itself on the root window.
        CXView view(display.c_str());
        if (!view.Open()) return;
        const Atom check = XInternAtom(view.display, "_NET_SUPPORTING_WM_CHECK", False);
        auto managed = [&] {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, left = 0;
            unsigned char* data = nullptr;
            const bool found = XGetWindowProperty(view.display, DefaultRootWindow(view.display), check, 0, 1, False,
                                                  XA_WINDOW, &type, &format, &count, &left, &data) == Success &&
                               count == 1;
            if (data) XFree(data);
            return found || !manager.IsRunning();
        };
        if (WaitUntil(managed, 20) && manager.IsRunning()) name = display;
    }
    ~CWindowManagerDisplay() {
        // Asked to leave, so that the server takes its socket and lock file along.
        for (CProgramRun* run : {&manager, &server})
            if (run->Signal(SIGTERM)) run->Wait(5);
    }
    std::string name;   // "" when the server or its manager did not start

private:
    CProgramRun server, manager;
};

TEST_F(RealWindowTest, FullScreenOnAWindowManagerAndTheFallbackToWindowed) {
    CWindowManagerDisplay managed;
    ASSERT_FALSE(managed.name.empty()) << "no X server with a window manager";
    const char* wm = managed.name.c_str();
    CXView screen(wm);
    ASSERT_TRUE(screen.Open());
    std::string saved = getenv("DISPLAY") ? getenv("DISPLAY") : "";
    setenv("DISPLAY", wm, 1);
    int screenWidth = DisplayWidth(screen.display, DefaultScreen(screen.display));

    values->v_fullscreen = true;
    values->v_frequency = 500;
    Create();
    EXPECT_GE(IndexOf("......Resolution: 800x600"), 0);
    EXPECT_GE(IndexOf("......Bpp: 32"), 0);
    EXPECT_EQ(CountReports("......Frequency: "), 1);
    EXPECT_EQ(CountReports("The requested fullscreen mode is not supported"), 0);
    EXPECT_TRUE(values->v_fullscreen);
    EXPECT_EQ(values->v_frequency, 240);
    Window id = window.GetWindowHandle();
    EXPECT_TRUE(PumpUntil(window, [&] { return screen.Attributes(id).width == screenWidth; }))
        << screen.Attributes(id).width;
    window.Destroy();

    // No mode is as large as 2048x1536 there: windowed, with the error.
    CopyText(values->v_resolutin, "2048x1536");
    int before = messages.GetStoreCount();
    Create();
    EXPECT_EQ(CountReports("Error: The requested fullscreen mode is not supported! Use windowed mode!", before), 1);
    EXPECT_FALSE(values->v_fullscreen);
    EXPECT_EQ(CountReports("......Resolution: ", before), 0);
    window.Destroy();
    setenv("DISPLAY", saved.c_str(), 1);
}

// The test server's only mode (1280x1024) is larger than the 800x600 row: the
// window covers the whole screen and the engine reports the size it got.
TEST_F(RealWindowTest, FullScreenLargerThanTheRowReportsTheWindowsRealSize) {
    const int screenWidth = DisplayWidth(view.display, DefaultScreen(view.display));
    const int screenHeight = DisplayHeight(view.display, DefaultScreen(view.display));
    if (screenWidth <= 800 || screenHeight <= 600) GTEST_SKIP() << "the screen is not larger than the row";
    values->v_fullscreen = true;
    values->v_bpp = 16;   // no X server lists 16-bit modes
    Create();
    ASSERT_TRUE(values->v_fullscreen) << "full screen was refused";
    const SResolution size = window.GetResolution();
    EXPECT_STREQ(size.name, "800x600");
    EXPECT_EQ(size.width, screenWidth);
    EXPECT_EQ(size.height, screenHeight);
    const std::string logged = "......Window size: " + std::to_string(screenWidth) + "x" + std::to_string(screenHeight);
    EXPECT_GE(IndexOf(logged.c_str()), 0);
    EXPECT_EQ(view.Attributes(window.GetWindowHandle()).width, screenWidth);
    window.Destroy();
}

TEST_F(RealWindowTest, HostThatVanishesDuringStartUpNeverCrashes) {
    // The host goes away at some moment of the child window's creation: the
    // start-up either fails with one of its fatal errors or runs and then
    // sees the host gone; nothing crashes.
    for (int delayUs = 0; delayUs <= 60000; delayUs += 4000) {
        SCOPED_TRACE(delayUs);
        CXView hostView;
        ASSERT_TRUE(hostView.Open());
        Window host = XCreateSimpleWindow(hostView.display, DefaultRootWindow(hostView.display), 840, 200, 100,
                                          80, 0, 0, 0xFFFFFF);
        XMapWindow(hostView.display, host);
        XSync(hostView.display, False);
        std::thread killer([&] {
            usleep(useconds_t(delayUs));
            XDestroyWindow(hostView.display, host);
            XSync(hostView.display, False);
        });
        std::string failure = CreateFailure(host);
        killer.join();
        if (failure.empty()) {
            EXPECT_TRUE(PumpUntil(window, [&] { return !config.IsIdle("exit"); }));
            glClear(GL_COLOR_BUFFER_BIT);
            window.SwapBuffers();
            window.Frame();
        } else {
            EXPECT_EQ(failure.rfind("Failed to ", 0), 0u) << failure;
        }
        window.Destroy();
        config.ClearTrigger("exit");
    }
}

// ---------------------------------------------------------------- the program

// The process id of the running program started from this test as path.
pid_t ChildProcess(const std::string& path) {
    pid_t found = 0;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            pid_t pid = pid_t(atoi(entry->d_name));
            if (pid <= 0) continue;
            std::string stat = ReadFileText("/proc/" + std::to_string(pid) + "/stat");
            size_t close = stat.rfind(')');
            if (close == std::string::npos) continue;
            int parent = 0;
            char state = 0;
            if (sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) != 2 || parent != getpid()) continue;
            char exe[4096] = {};
            ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), exe, sizeof(exe) - 1);
            if (n > 0 && path == std::string(exe, size_t(n))) found = pid;
        }
        closedir(proc);
    }
    return found;
}

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

Window FindTopLevelOf(CXView& view, const std::string& title, pid_t pid) {
    Window rootReturn, parentReturn, *children = nullptr;
    unsigned int count = 0;
    XSync(view.display, False);
    if (!XQueryTree(view.display, DefaultRootWindow(view.display), &rootReturn, &parentReturn, &children, &count))
        return 0;
    Atom pidAtom = XInternAtom(view.display, "_NET_WM_PID", False);
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        if (view.Title(children[i]) != title) continue;
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(view.display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                               &after, &data) == Success &&
            data && items == 1 && format == 32 && pid_t(*reinterpret_cast<unsigned long*>(data)) == pid)
            found = children[i];
        if (data) XFree(data);
    }
    if (children) XFree(children);
    return found;
}

// The top-level window titled title whose _NET_WM_PID is pid, or 0. Other
// tests may have windows of the same title on the display, which may go away
// while they are looked at (the errors that causes are ignored).
Window FindTopLevel(CXView& view, const std::string& title, pid_t pid) {
    XErrorHandler saved = XSetErrorHandler(IgnoreXError);
    Window found = FindTopLevelOf(view, title, pid);
    XSync(view.display, False);
    XSetErrorHandler(saved);
    return found;
}

std::vector<Window> ChildrenOf(CXView& view, Window w) {
    Window rootReturn, parentReturn, *children = nullptr;
    unsigned int count = 0;
    XSync(view.display, False);
    std::vector<Window> out;
    if (XQueryTree(view.display, w, &rootReturn, &parentReturn, &children, &count))
        out.assign(children, children + count);
    if (children) XFree(children);
    return out;
}

TEST(WindowProgramTest, WindowedScreensaverOpensItsWindowAndEndsOnACloseRequest) {
    CXView view;
    if (!view.Open()) GTEST_SKIP() << "no X display";
    CTestInstall install;
    ASSERT_TRUE(install.Install()) << install.Error();
    CProgramRun run;
    ASSERT_TRUE(install.Start(run, {"/s", "+v_fullscreen", "0"}));
    Window id = 0;
    ASSERT_TRUE(WaitUntil(
        [&] { return (id = FindTopLevel(view, "Lumeria 1.00", ChildProcess(install.ProgramPath()))) != 0 || !run.IsRunning(); },
        60))
        << "no window titled Lumeria 1.00";
    ASSERT_TRUE(run.IsRunning()) << run.Stderr();
    XWindowAttributes a = view.Attributes(id);
    EXPECT_EQ(a.width, 800);
    EXPECT_EQ(a.height, 600);

    // The window manager's close request (WM_DELETE_WINDOW) ends the run.
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = id;
    close.xclient.message_type = XInternAtom(view.display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = long(XInternAtom(view.display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(view.display, id, False, NoEventMask, &close);
    XFlush(view.display);
    ASSERT_TRUE(run.Wait(20)) << "still running after the close request\n" << run.Stderr();
    EXPECT_TRUE(run.Exited());
    EXPECT_EQ(run.ExitCode(), 0) << run.Stderr();

    std::string log = install.LogText();
    for (const char* line : {"OpenGL window creation:", "...Vendor: ", "...Renderer: ", "...Version: ",
                             "......GL_ARB_multitexture", "......GLX_", "...Maximal texture size: ",
                             "OpenGL window destroying:", "...Restoring video mode..."})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST(WindowRenderThreads, OnePerStartedMegapixelWithinTheCores) {
    struct SCase {
        int width, height, cores, threads;
    } cases[] = {
        {800, 600, 8, 1},   {1280, 720, 8, 1},   {1024, 1024, 8, 1},   {1025, 1024, 8, 2}, {1920, 1080, 8, 2},
        {3840, 2160, 8, 8}, {3840, 2160, 4, 4},  {1920, 1080, 1, 1},   {0, 0, 8, 1},       {-5, 600, 8, 1},
        {200, 150, 0, 1},   {65535, 65535, 8, 8},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(Sys_RenderThreadsFor(c.width, c.height, c.cores), c.threads) << c.width << "x" << c.height << " on " << c.cores;
}

// The software renderer's drawing threads in a running program.
int RendererThreads(pid_t pid) {
    int count = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* dir = opendir(tasks.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            count += ReadFileText(tasks + "/" + entry->d_name + "/comm").rfind("llvmpipe-", 0) == 0 ? 1 : 0;
        }
        closedir(dir);
    }
    return count;
}

TEST(WindowProgramTest, SoftwareRendererDrawsWithTheThreadsTheWindowNeedsUnlessTheUserChose) {
    CXView view;
    if (!view.Open()) GTEST_SKIP() << "no X display";
    // The user's own choice first, then none (an 800x600 window needs one).
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    const int chosen = cores >= 3 ? 3 : 2;
    for (int expected : {chosen, 1}) {
        CTestInstall install;   // a log of its own for each run
        ASSERT_TRUE(install.Install()) << install.Error();
        CProgramRun run;
        const std::string env = expected == 1 ? "-LP_NUM_THREADS" : "LP_NUM_THREADS=" + std::to_string(expected);
        ASSERT_TRUE(install.Start(run, {"/s", "+v_fullscreen", "0", "+t_max_fps", "10"}, {env}));
        ASSERT_TRUE(WaitUntil(
            [&] { return install.LogText().find("First frame drawn") != std::string::npos || !run.IsRunning(); }, 60));
        ASSERT_TRUE(run.IsRunning()) << run.Stderr();
        const pid_t pid = ChildProcess(install.ProgramPath());
        const std::string log = install.LogText();
        if (log.find("llvmpipe") == std::string::npos) GTEST_SKIP() << "the renderer is not llvmpipe";
        EXPECT_EQ(RendererThreads(pid), expected) << env;
        run.Kill();
    }
}

TEST(WindowProgramTest, PreviewDrawsInsideTheHostAndEndsWhenTheHostGoes) {
    CXView view;
    if (!view.Open()) GTEST_SKIP() << "no X display";
    Window host = XCreateSimpleWindow(view.display, DefaultRootWindow(view.display), 1060, 20, 200, 150, 0, 0,
                                      0xFFFFFF);
    XMapWindow(view.display, host);
    XSync(view.display, False);
    ASSERT_EQ(view.Pixel(host, 100, 75), 0xFFFFFFu);

    CTestInstall install;
    ASSERT_TRUE(install.Install()) << install.Error();
    CProgramRun run;
    ASSERT_TRUE(install.Start(run, {"/p", std::to_string(host)}));
    ASSERT_TRUE(WaitUntil([&] { return ChildrenOf(view, host).size() == 1 || !run.IsRunning(); }, 60))
        << "no child window in the host";
    ASSERT_TRUE(run.IsRunning()) << run.Stderr() << install.LogText();
    Window child = ChildrenOf(view, host)[0];
    XWindowAttributes a = view.Attributes(child);
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(a.y, 0);
    EXPECT_EQ(a.width, 200);
    EXPECT_EQ(a.height, 150);

    // Frames reach the host: its white gives way, all over, to what the engine
    // drew. Without data that is mostly the black it clears to, with the
    // flock's small stand-in cubes (placed at random) crossing it here and there.
    auto count = [&](uint32_t colour) {
        int n = 0;
        for (int y = 0; y < 150; y += 37)
            for (int x = 0; x < 200; x += 49) n += view.Pixel(host, x, y) == colour ? 1 : 0;
        return n;
    };
    EXPECT_TRUE(WaitUntil([&] { return count(0xFFFFFFu) == 0; }, 20)) << run.Stderr();
    EXPECT_GE(count(0x000000u), 20) << "of 25 points";

    XDestroyWindow(view.display, host);
    XFlush(view.display);
    ASSERT_TRUE(run.Wait(20)) << "still running after its host went away\n" << run.Stderr();
    EXPECT_TRUE(run.Exited()) << "ended by signal " << run.TermSignal();
    EXPECT_EQ(run.ExitCode(), 0) << run.Stderr();
    std::string log = install.LogText();
    EXPECT_NE(log.find("OpenGL window destroying:"), std::string::npos);
    EXPECT_EQ(log.find("...Changing video settings..."), std::string::npos);
    EXPECT_EQ(log.find("...Restoring video mode..."), std::string::npos);
}

}  // namespace
