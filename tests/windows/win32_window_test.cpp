// The Windows window and input backends on a real window system (Wine on a
// virtual display in CI): WGL contexts that draw, the window procedure's
// events, a child window that follows its host, display modes, DirectInput.
#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <GL/gl.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/platform/sys_input.h"
#include "engine/platform/sys_window.h"

namespace {

// SetUp, the visual check and child creation all share this one pixel format, so the window, its
// visual and its context agree.
const SSysPixelFormat kFormat{32, 24, 8, true};

// Drains the pump: every event that comes out within the time.
std::vector<SSysWindowEvent> Pump(SSysWindow* window, DWORD milliseconds = 200) {
    std::vector<SSysWindowEvent> events;
    // The deadline is computed once; the loop keeps draining until it passes, so events that
    // arrive late are still collected.
    const DWORD end = GetTickCount() + milliseconds;
    do {
        SSysWindowEvent event;
        while (Sys_WindowPollEvent(window, &event))
            if (event.kind != SysWindowEventKind::Other) events.push_back(event);
        // The pause gives posted messages and host resizes time to arrive between drains.
        Sleep(10);
    } while (int32_t(GetTickCount() - end) < 0);
    return events;
}

// The default code of 0 matches events that carry no code, such as Close.
bool Has(const std::vector<SSysWindowEvent>& events, SysWindowEventKind kind, uint32_t code = 0) {
    for (const SSysWindowEvent& e : events)
        if (e.kind == kind && e.code == code) return true;
    return false;
}

// Makes the window's context current the way the engine does, step by step.
void MakeOpenGL(SSysWindow* window) {
    // The steps run in the engine's order, each needing the one before; a failed ASSERT in this
    // void helper returns only from the helper, not from the calling test.
    ASSERT_TRUE(Sys_WindowHasDeviceContext(window));
    ASSERT_TRUE(Sys_WindowHasVisual(window, kFormat));
    ASSERT_TRUE(Sys_WindowIsOpenGL(window));
    ASSERT_TRUE(Sys_WindowCreateContext(window));
    ASSERT_TRUE(Sys_WindowMakeCurrent(window));
}

// Clears the back buffer to a colour and reads the middle pixel back.
void ClearAndRead(int width, int height, unsigned char rgba[4]) {
    glViewport(0, 0, width, height);
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glReadBuffer(GL_BACK);
    // Reading the middle pixel of the back buffer before any swap checks the clear itself; 0.25,
    // 0.5 and 0.75 of 255 give 63.75, 127.5 and 191.25, which is why the tests expect about 64,
    // 128 and 191.
    glReadPixels(width / 2, height / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

class Win32WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The window is cleared first, so TearDown can run its destroy calls safely even when a
        // test failed before creating anything.
        Sys_WindowClear(&window);
        ASSERT_TRUE(Sys_WindowStartVideo(&window));
        // The pixel format is set once, before any window is made, for every test in the fixture.
        Sys_WindowSetPixelFormat(kFormat);
    }
    void TearDown() override {
        // Teardown runs in reverse order of setup: context, then window, then video.
        Sys_WindowDestroyContext(&window);
        Sys_WindowDestroy(&window);
        Sys_WindowStopVideo(&window);
    }
    SSysWindow window;
};

TEST_F(Win32WindowTest, TopLevelWindowDrawsWithWglAndNamesItsExtensions) {
    ASSERT_TRUE(Sys_WindowCreateTop(&window, "top", 320, 240, SysWindowStyle::Overlapped, true, false));
    MakeOpenGL(&window);
    int width = 0, height = 0;
    Sys_WindowGetDrawableSize(&window, &width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    HWND hwnd = reinterpret_cast<HWND>(Sys_WindowGetId(&window));
    char className[64] = {};
    GetClassNameA(hwnd, className, sizeof(className));
    EXPECT_STREQ(className, "Zephra Engine window class");
    // The top-level window carries the tool-window extended style.
    EXPECT_TRUE(GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);

    unsigned char rgba[4] = {};
    ClearAndRead(width, height, rgba);
    EXPECT_NEAR(rgba[0], 64, 1);
    EXPECT_NEAR(rgba[1], 128, 1);
    EXPECT_NEAR(rgba[2], 191, 1);

    const char* extensions = Sys_GetWindowSystemExtensions();
    ASSERT_NE(extensions, nullptr);
    const SSysSwapControl* controls = nullptr;
    // The backend reports exactly one swap-control entry, and its extension must appear in the
    // extension string the window system reports.
    ASSERT_EQ(Sys_GetSwapControls(&controls), 1);
    EXPECT_NE(std::string(extensions).find(controls[0].extension), std::string::npos) << extensions;
    EXPECT_NE(Sys_GetGLProcAddress(controls[0].setter), nullptr);
    EXPECT_NE(Sys_GetGLProcAddress(controls[0].getter), nullptr);
    EXPECT_TRUE(Sys_SetSwapInterval(0));
    // Extension entry points from the driver, OpenGL 1.1 from the system library.
    EXPECT_NE(Sys_GetGLProcAddress("glActiveTextureARB"), nullptr);
    EXPECT_NE(Sys_GetGLProcAddress("glClear"), nullptr);
    // An unknown name gives null instead of a stray pointer.
    EXPECT_EQ(Sys_GetGLProcAddress("glNoSuchFunction"), nullptr);
}

TEST_F(Win32WindowTest, WindowProcedureTurnsMessagesIntoEngineEvents) {
    ASSERT_TRUE(Sys_WindowCreateTop(&window, "events", 200, 150, SysWindowStyle::Overlapped, false, false));
    Sys_WindowShow(&window, true);
    HWND hwnd = reinterpret_cast<HWND>(Sys_WindowGetId(&window));
    // The startup messages are drained so that each later pump sees only the messages the test
    // posts.
    Pump(&window);

    PostMessageA(hwnd, WM_KEYDOWN, VK_F10, 0);
    std::vector<SSysWindowEvent> events = Pump(&window);
    // The event code is the virtual-key code; VK_F10 is 0x79.
    EXPECT_TRUE(Has(events, SysWindowEventKind::KeyDown, 0x79));

    // A typed key comes as the key and, translated, as its character.
    PostMessageA(hwnd, WM_KEYDOWN, 'A', 0x001E0001);
    events = Pump(&window);
    EXPECT_TRUE(Has(events, SysWindowEventKind::KeyDown, 'A'));
    EXPECT_TRUE(Has(events, SysWindowEventKind::Character, 'a'));

    // Swallowed system commands never reach the default handling.
    SendMessageA(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    // Had the maximise command reached default handling, the window would now be zoomed.
    EXPECT_FALSE(IsZoomed(hwnd));
    // Screensaver and monitor-power requests (2 is the power-off request) return 0, which means
    // they were handled here.
    EXPECT_EQ(SendMessageA(hwnd, WM_SYSCOMMAND, SC_SCREENSAVE, 0), 0);
    EXPECT_EQ(SendMessageA(hwnd, WM_SYSCOMMAND, SC_MONITORPOWER, 2), 0);

    // A close request, by message, by system command or by quitting, is a
    // Close event; the window stays until the engine destroys it.
    struct SClose {
        UINT   message;
        WPARAM wParam;
    };
    // Both close forms are posted and checked one at a time, so each one is shown to produce its
    // own Close event.
    for (const SClose& close : {SClose{WM_CLOSE, 0}, SClose{WM_SYSCOMMAND, SC_CLOSE}}) {
        PostMessageA(hwnd, close.message, close.wParam, 0);
        events = Pump(&window);
        EXPECT_TRUE(Has(events, SysWindowEventKind::Close)) << close.message;
        EXPECT_TRUE(IsWindow(hwnd));
    }
    // WM_QUIT goes to the thread's queue instead of the window, and the pump still turns it into a
    // Close event.
    PostQuitMessage(0);
    events = Pump(&window);
    EXPECT_TRUE(Has(events, SysWindowEventKind::Close));
}

// A host window of another kind, as a screensaver host's preview pane.
LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND MakeHost(int width, int height) {
    WNDCLASSA hostClass{};
    hostClass.lpfnWndProc = HostProc;
    hostClass.hInstance = GetModuleHandleA(nullptr);
    hostClass.lpszClassName = "test host";
    // The return value is ignored; if registration failed, CreateWindowExA below returns null and
    // the test's ASSERT catches it.
    RegisterClassA(&hostClass);
    HWND host = CreateWindowExA(0, "test host", "host", WS_POPUP | WS_VISIBLE, 10, 10, width, height, nullptr,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
    return host;
}

TEST_F(Win32WindowTest, ChildCoversItsHostFollowsItsSizeAndEndsWithIt) {
    HWND host = MakeHost(300, 200);
    ASSERT_NE(host, nullptr);
    int width = 0, height = 0;
    // The host's client size is read before the child exists and becomes the child's size.
    ASSERT_TRUE(Sys_WindowGetParentSize(&window, SysWindowId(host), &width, &height));
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 200);
    ASSERT_TRUE(Sys_WindowCreateChild(&window, SysWindowId(host), width, height, kFormat, "preview"));
    MakeOpenGL(&window);
    Sys_WindowShow(&window, false);
    HWND child = reinterpret_cast<HWND>(Sys_WindowGetId(&window));
    EXPECT_EQ(GetParent(child), host);
    EXPECT_TRUE(GetWindowLongA(child, GWL_STYLE) & WS_CHILD);
    // Creating and showing the child did not move keyboard focus into it.
    EXPECT_NE(GetFocus(), child);
    RECT r{};
    GetClientRect(child, &r);
    EXPECT_EQ(r.right, 300);
    EXPECT_EQ(r.bottom, 200);
    // The child is drawable at exactly its current size; after the resize below, the old 300×200
    // size no longer counts as drawable.
    EXPECT_TRUE(Sys_WindowIsDrawable(&window, 300, 200));
    EXPECT_FALSE(Sys_WindowIsFullscreen(&window));

    unsigned char rgba[4] = {};
    ClearAndRead(300, 200, rgba);
    EXPECT_NEAR(rgba[2], 191, 1);

    // The host grows: the child follows and says so once.
    SetWindowPos(host, nullptr, 0, 0, 400, 260, SWP_NOMOVE | SWP_NOZORDER);
    std::vector<SSysWindowEvent> events = Pump(&window);
    // A single resize of the host produces exactly one ParentResized event, carrying the host's
    // new client size.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, SysWindowEventKind::ParentResized);
    EXPECT_EQ(events[0].width, 400);
    EXPECT_EQ(events[0].height, 260);
    GetClientRect(child, &r);
    EXPECT_EQ(r.right, 400);
    EXPECT_EQ(r.bottom, 260);
    EXPECT_FALSE(Sys_WindowIsDrawable(&window, 300, 200));
    // The next frame draws into the whole of the new size at once.
    memset(rgba, 0, sizeof(rgba));
    glViewport(0, 0, 400, 260);
    glClear(GL_COLOR_BUFFER_BIT);
    // The pixel at 390,250 lies outside the old 300×200 area, so this shows the buffer grew with
    // the window.
    glReadPixels(390, 250, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    EXPECT_NEAR(rgba[2], 191, 1) << "the corner beyond the old size";

    // The host goes: reported once, and the child is gone with it.
    DestroyWindow(host);
    events = Pump(&window);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, SysWindowEventKind::ParentDestroyed);
    // Windows destroys child windows together with their parent.
    EXPECT_FALSE(IsWindow(child));
    EXPECT_FALSE(Sys_WindowIsDrawable(&window, 400, 260));
}

TEST_F(Win32WindowTest, DisplayModesComeFromTheDisplayAndAStrangeModeIsRefused) {
    SSysDisplayMode modes[64];
    const int count = Sys_WindowGetDisplayModes(modes, 64);
    SSysDisplayMode current{};
    ASSERT_TRUE(Sys_WindowGetCurrentMode(&current));
    EXPECT_EQ(current.width, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(current.height, GetSystemMetrics(SM_CYSCREEN));
    bool listed = false;
    for (int i = 0; i < count; ++i) {
        // No mode in the list is 24 bits per pixel.
        EXPECT_NE(modes[i].bpp, 24);
        listed = listed || (modes[i].width == current.width && modes[i].height == current.height);
    }
    EXPECT_TRUE(listed) << count << " modes";

    ASSERT_TRUE(Sys_WindowCreateTop(&window, "full", 320, 240, SysWindowStyle::Popup, true, true));
    // 123×45 matches no display mode, so the request fails and the window stays out of fullscreen.
    EXPECT_FALSE(Sys_WindowEnterFullscreen(&window, SSysDisplayMode{123, 45, 32, 0}));
    EXPECT_FALSE(Sys_WindowIsFullscreen(&window));
    // The current mode always exists on the display, so entering it must succeed.
    ASSERT_TRUE(Sys_WindowEnterFullscreen(&window, current));
    EXPECT_TRUE(Sys_WindowIsFullscreen(&window));
    int width = 0, height = 0;
    Sys_WindowGetDrawableSize(&window, &width, &height);
    EXPECT_EQ(width, current.width);
    EXPECT_EQ(height, current.height);
    Sys_WindowLeaveFullscreen(&window);
    EXPECT_FALSE(Sys_WindowIsFullscreen(&window));
}

TEST(Win32Input, DevicesOpenAndTheFirstReadHasNoMotion) {
    SSysInputConnection* input = Sys_InputOpen();
    ASSERT_NE(input, nullptr);
    uint8_t keys[256];
    EXPECT_TRUE(Sys_InputReadKeyboard(input, keys));
    // dx and dy start at 1, so a read that left them untouched would fail the zero checks.
    int32_t dx = 1, dy = 1;
    uint8_t buttons[8];
    ASSERT_TRUE(Sys_InputReadMouse(input, &dx, &dy, buttons));
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
    Sys_InputClose(input);
    // Closing a null connection is accepted without effect.
    Sys_InputClose(nullptr);
}

}  // namespace
