// The engine window on Windows (see sys_window.h for the contract).
//
// Every window, GDI and WGL call of the engine lives here. The window class
// "Zephra Engine window class" is registered when video starts; top-level
// windows (windowed, full screen, one over every monitor) and child windows
// (a preview inside a host's window, a wallpaper behind the desktop's icons)
// are windows of that class with their own device context and an OpenGL
// rendering context made on it.
//
// The pump is PeekMessage, TranslateMessage and DispatchMessage, one message
// per call. The window procedure turns what the engine acts on (close
// requests, keys with their virtual-key codes, characters) into events kept
// in the window's record; the pump hands them out. A child window hears
// nothing when its host changes size or goes, so the pump looks at the host
// whenever no message is waiting: a new client size is followed (and
// reported), a host that is no longer a window is reported once. Windows
// destroys a child together with its host; the procedure notes that too.
//
// Every function is safe on a record that was only cleared, or whose creation
// stopped half way; the destroy functions release exactly what exists.

#include "engine/platform/win32/sys_window_state.h"

#include "engine/platform/sys_signals.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* const kClassName = "Zephra Engine window class";
// How often a child looks whether other windows cover it.
constexpr DWORD kCoverCheckMilliseconds = 250;
// The longest wait for an event.
constexpr double kLongestWaitMilliseconds = 100.0;

// ShowCursor keeps a count: the engine's hide and show are kept in balance.
bool cursorHiddenByUs = false;

// The record of the window the procedure is called for, once creation has
// stored it (WM_NCCREATE carries it in).
SWin32Window* RecordOf(HWND window) {
    return reinterpret_cast<SWin32Window*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

void PushEvent(SWin32Window* w, SysWindowEventKind kind, uint32_t code, int32_t width, int32_t height) {
    if (!w || w->eventCount == kWin32EventQueue) return;   // a full queue drops the newest
    SWin32Event& e = w->events[(w->eventHead + w->eventCount) % kWin32EventQueue];
    e = SWin32Event{uint8_t(kind), code, width, height};
    ++w->eventCount;
}

bool PopEvent(SWin32Window* w, SSysWindowEvent* event) {
    if (w->eventCount == 0) return false;
    const SWin32Event& e = w->events[w->eventHead];
    *event = SSysWindowEvent{SysWindowEventKind(e.kind), e.code, e.width, e.height};
    w->eventHead = uint8_t((w->eventHead + 1) % kWin32EventQueue);
    --w->eventCount;
    return true;
}

bool IsSwallowedSystemCommand(WPARAM command) {
    // Compared as they come: the low four bits are not masked.
    return command == SC_MAXIMIZE || command == SC_TASKLIST || command == SC_SCREENSAVE ||
           command == SC_HOTKEY || command == SC_MONITORPOWER;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const CREATESTRUCTA* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return DefWindowProcA(window, message, wParam, lParam);
    }
    SWin32Window* w = RecordOf(window);
    switch (message) {
        case WM_CLOSE:
            // The engine ends its run and destroys the window itself, in order,
            // while its rendering context is still whole.
            PushEvent(w, SysWindowEventKind::Close, 0, 0, 0);
            return 0;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            PushEvent(w, SysWindowEventKind::KeyDown, uint32_t(wParam & 0xFF), 0, 0);
            break;
        case WM_CHAR:
            PushEvent(w, SysWindowEventKind::Character, uint32_t(wParam), 0, 0);
            break;
        case WM_SYSKEYUP:
            return 0;
        case WM_SYSCOMMAND:
            if (IsSwallowedSystemCommand(wParam)) return 0;
            if (wParam == SC_CLOSE) {
                PushEvent(w, SysWindowEventKind::Close, 0, 0, 0);
                return 0;
            }
            break;
        case WM_SETCURSOR:
            // Over a window that hides the cursor, no class cursor comes back.
            if (cursorHiddenByUs && LOWORD(lParam) == HTCLIENT) {
                SetCursor(nullptr);
                return TRUE;
            }
            break;
        case WM_MOUSEACTIVATE:
            // A child never takes the focus from its host.
            if (w && w->isChild) return MA_NOACTIVATE;
            break;
        case WM_ERASEBKGND:
            return 1;   // OpenGL paints every pixel
        case WM_DESTROY:
            // Destroyed with its host: the window and its DC are gone now.
            if (w && !w->ownDestroy && w->isChild) {
                w->hostGone = true;
                w->window = nullptr;
                w->dc = nullptr;
            }
            break;
        default:
            break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

PIXELFORMATDESCRIPTOR pixelFormat{};
bool pixelFormatSet = false;

PIXELFORMATDESCRIPTOR DescriptorOf(const SSysPixelFormat& format) {
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof(pfd);
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | (format.doubleBuffer ? PFD_DOUBLEBUFFER : 0);
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = BYTE(format.colorBits);
    pfd.cDepthBits = BYTE(format.depthBits);
    pfd.cStencilBits = BYTE(format.stencilBits);
    pfd.iLayerType = PFD_MAIN_PLANE;
    return pfd;
}

// Set while a window and its context are being made, when the user left the
// software renderer's thread count or its drawing paths to us.
bool renderThreadsSet = false;
bool renderPathsSet = false;

bool EnvironmentHas(const char* name) {
    char value[8];
    return GetEnvironmentVariableA(name, value, sizeof(value)) > 0;
}

// Both the process environment and the C library's copy, which a software
// OpenGL driver reads when it starts.
void SetEnvironment(const char* name, const char* value) {
    SetEnvironmentVariableA(name, value);
    char line[64];
    snprintf(line, sizeof(line), "%s=%s", name, value ? value : "");
    _putenv(line);
}

void ChooseSoftwareRenderer(int width, int height) {
    if (!renderThreadsSet && !EnvironmentHas("LP_NUM_THREADS")) {
        SYSTEM_INFO system{};
        GetSystemInfo(&system);
        const int cores = system.dwNumberOfProcessors > 0 ? int(system.dwNumberOfProcessors) : 1;
        char count[16];
        snprintf(count, sizeof(count), "%d", Sys_RenderThreadsFor(width, height, cores));
        SetEnvironment("LP_NUM_THREADS", count);
        renderThreadsSet = true;
    }
    if (!renderPathsSet && !EnvironmentHas("LP_PERF")) {
        SetEnvironment("LP_PERF", "no_linear");
        renderPathsSet = true;
    }
}

void RestoreSoftwareRenderer() {
    if (renderThreadsSet) SetEnvironment("LP_NUM_THREADS", nullptr);
    if (renderPathsSet) SetEnvironment("LP_PERF", nullptr);
    renderThreadsSet = false;
    renderPathsSet = false;
}

bool ClientSize(HWND window, int* width, int* height) {
    RECT r{};
    if (!window || !GetClientRect(window, &r)) return false;
    *width = r.right - r.left;
    *height = r.bottom - r.top;
    return true;
}

// A child over the desktop: the rectangle of every monitor, in the
// desktop's client coordinates (the virtual screen may begin left of or
// above the primary monitor).
RECT VirtualScreen() {
    RECT r;
    r.left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    r.top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    r.right = r.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
    r.bottom = r.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
    return r;
}

void WindowStyles(SysWindowStyle style, bool toolWindow, DWORD* exStyle, DWORD* windowStyle) {
    if (style == SysWindowStyle::Overlapped) {
        *exStyle = WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;
        *windowStyle = WS_OVERLAPPEDWINDOW;
    } else {
        *exStyle = WS_EX_APPWINDOW;
        *windowStyle = WS_POPUP;
    }
    if (toolWindow) *exStyle = WS_EX_TOOLWINDOW;
}

// After a child window changed size: a driver may keep drawing into a
// surface of the old size until the next buffer swap (Wine resizes the
// surface of a child window only then, whatever else is called), and the
// next frame would lose what lies beyond the old size. One swap at once
// (it shows the last frame again) gives the next frame the whole window.
void FollowNewSize(SWin32Window* w) {
    if (!w->dc || !w->context || wglGetCurrentContext() != w->context) return;
    SwapBuffers(w->dc);
}

// The looks at a child's host that no message brings: its size, whether it
// is still there, whether anything of the child can be seen.
bool FollowHost(SWin32Window* w, SSysWindowEvent* event) {
    if (!w->isChild) return false;
    if (!w->hostGone && !IsWindow(w->parent)) w->hostGone = true;
    if (w->hostGone) {
        if (w->hostReported) return false;
        w->hostReported = true;
        *event = SSysWindowEvent{SysWindowEventKind::ParentDestroyed, 0, 0, 0};
        return true;
    }
    int width = 0, height = 0;
    if (w->overDesktop) {
        const RECT r = VirtualScreen();
        width = r.right - r.left;
        height = r.bottom - r.top;
    } else if (!ClientSize(w->parent, &width, &height)) {
        return false;
    }
    if (width != w->parentWidth || height != w->parentHeight) {
        w->parentWidth = width;
        w->parentHeight = height;
        if (w->window) {
            const RECT r = w->overDesktop ? VirtualScreen() : RECT{0, 0, width, height};
            SetWindowPos(w->window, nullptr, w->overDesktop && !GetParent(w->window) ? r.left : 0,
                         w->overDesktop && !GetParent(w->window) ? r.top : 0, width > 0 ? width : 1,
                         height > 0 ? height : 1, SWP_NOZORDER | SWP_NOACTIVATE);
        }
        FollowNewSize(w);
        *event = SSysWindowEvent{SysWindowEventKind::ParentResized, 0, width, height};
        return true;
    }
    const DWORD now = GetTickCount();
    if (w->window && w->dc && int32_t(now - w->nextCoverCheck) >= 0) {
        w->nextCoverCheck = now + kCoverCheckMilliseconds;
        RECT box{};
        HWND top = GetAncestor(w->window, GA_ROOT);
        const bool hidden = !IsWindowVisible(w->window) || (top && IsIconic(top)) ||
                            GetClipBox(w->dc, &box) == NULLREGION;
        if (hidden != w->covered) {
            w->covered = hidden;
            *event = SSysWindowEvent{hidden ? SysWindowEventKind::Covered : SysWindowEventKind::Uncovered, 0, 0, 0};
            return true;
        }
    }
    return false;
}

using WglGetExtensionsStringArb = const char*(WINAPI*)(HDC);
using WglGetExtensionsStringExt = const char*(WINAPI*)();
using WglSwapIntervalExt = BOOL(WINAPI*)(int);

}  // namespace

void Sys_WindowClear(SSysWindow* record) {
    *record = SSysWindow{};
    *Win32Window(record) = SWin32Window{};
}

bool Sys_WindowStartVideo(SSysWindow*) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA existing;
    if (GetClassInfoA(instance, kClassName, &existing)) return true;
    WNDCLASSA windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(101));
    if (!windowClass.hIcon) windowClass.hIcon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
    windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    windowClass.lpszClassName = kClassName;
    return RegisterClassA(&windowClass) != 0;
}

void Sys_WindowStopVideo(SSysWindow*) {
    UnregisterClassA(kClassName, GetModuleHandleA(nullptr));
}

bool Sys_WindowGetParentSize(SSysWindow*, SysWindowId parent, int* width, int* height) {
    *width = *height = 0;
    HWND host = reinterpret_cast<HWND>(parent);
    if (!host || !IsWindow(host)) return false;
    if (host == GetDesktopWindow()) {
        const RECT r = VirtualScreen();
        *width = r.right - r.left;
        *height = r.bottom - r.top;
        return true;
    }
    return ClientSize(host, width, height);
}

void Sys_WindowGetDrawableSize(SSysWindow* record, int* width, int* height) {
    *width = *height = 0;
    ClientSize(Win32Window(record)->window, width, height);
}

bool Sys_WindowIsDrawable(SSysWindow* record, int width, int height) {
    SWin32Window* w = Win32Window(record);
    if (!w->isChild) return true;
    if (w->hostGone || !w->window || !IsWindow(w->window)) return false;
    int actualWidth = 0, actualHeight = 0;
    return ClientSize(w->window, &actualWidth, &actualHeight) && actualWidth == width && actualHeight == height;
}

int Sys_WindowGetDisplayModes(SSysDisplayMode* out, int capacity) {
    int stored = 0;
    DEVMODEA mode{};
    mode.dmSize = sizeof(mode);
    for (DWORD i = 0; stored < capacity && EnumDisplaySettingsA(nullptr, i, &mode); ++i) {
        // Only modes the display would take.
        const LONG test = ChangeDisplaySettingsA(&mode, CDS_TEST);
        if (test != DISP_CHANGE_SUCCESSFUL && test != DISP_CHANGE_RESTART) continue;
        const int bpp = int(mode.dmBitsPerPel);
        out[stored].width = int(mode.dmPelsWidth);
        out[stored].height = int(mode.dmPelsHeight);
        out[stored].bpp = bpp == 24 ? 32 : bpp;
        // 0 and 1 stand for the hardware's default rate.
        out[stored].frequency = mode.dmDisplayFrequency > 1 ? int(mode.dmDisplayFrequency) : 0;
        ++stored;
        mode = DEVMODEA{};
        mode.dmSize = sizeof(mode);
    }
    return stored;
}

bool Sys_WindowGetCurrentMode(SSysDisplayMode* mode) {
    DEVMODEA current{};
    current.dmSize = sizeof(current);
    if (!EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &current)) return false;
    mode->width = int(current.dmPelsWidth);
    mode->height = int(current.dmPelsHeight);
    mode->bpp = current.dmBitsPerPel == 24 ? 32 : int(current.dmBitsPerPel);
    mode->frequency = current.dmDisplayFrequency > 1 ? int(current.dmDisplayFrequency) : 0;
    return true;
}

void Sys_WindowSetPixelFormat(const SSysPixelFormat& format) {
    pixelFormat = DescriptorOf(format);
    pixelFormatSet = true;
}

bool Sys_WindowCreateTop(SSysWindow* record, const char* title, int width, int height, SysWindowStyle style,
                         bool toolWindow, bool topmost) {
    SWin32Window* w = Win32Window(record);
    DWORD exStyle = 0, windowStyle = 0;
    WindowStyles(style, toolWindow, &exStyle, &windowStyle);
    RECT r{0, 0, width > 0 ? width : 1, height > 0 ? height : 1};
    AdjustWindowRectEx(&r, windowStyle, FALSE, exStyle);
    ChooseSoftwareRenderer(width, height);
    w->ownDestroy = false;
    HWND window = CreateWindowExA(exStyle, kClassName, title ? title : "", windowStyle | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                                  0, 0, r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), w);
    if (!window) return false;
    w->window = window;
    if (topmost) SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    w->dc = GetDC(window);
    return true;
}

bool Sys_WindowCreateChild(SSysWindow* record, SysWindowId parent, int width, int height,
                           const SSysPixelFormat& format, const char* title) {
    SWin32Window* w = Win32Window(record);
    HWND host = reinterpret_cast<HWND>(parent);
    if (!host || !IsWindow(host)) return false;
    if (!pixelFormatSet) Sys_WindowSetPixelFormat(format);
    w->parent = host;
    w->isChild = true;
    w->ownDestroy = false;
    w->parentWidth = width;
    w->parentHeight = height;
    ChooseSoftwareRenderer(width, height);
    // The desktop window takes no children of another process: over it the
    // window is a bottom-most popup over every monitor, that never activates.
    w->overDesktop = host == GetDesktopWindow();
    HWND window;
    if (w->overDesktop) {
        const RECT r = VirtualScreen();
        window = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kClassName, title ? title : "",
                                 WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_DISABLED, r.left, r.top,
                                 r.right - r.left, r.bottom - r.top, nullptr, nullptr, GetModuleHandleA(nullptr), w);
    } else {
        // Disabled: clicks go to the host, and the child never takes the focus.
        window = CreateWindowExA(WS_EX_NOPARENTNOTIFY, kClassName, title ? title : "",
                                 WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_DISABLED, 0, 0,
                                 width > 0 ? width : 1, height > 0 ? height : 1, host, nullptr,
                                 GetModuleHandleA(nullptr), w);
    }
    if (!window) return false;
    w->window = window;
    w->dc = GetDC(window);
    return true;
}

bool Sys_WindowHasVisual(SSysWindow* record, const SSysPixelFormat& format) {
    SWin32Window* w = Win32Window(record);
    if (!w->dc) return false;
    if (!pixelFormatSet) Sys_WindowSetPixelFormat(format);
    w->pixelFormat = ChoosePixelFormat(w->dc, &pixelFormat);
    return w->pixelFormat != 0;
}

bool Sys_WindowHasDeviceContext(SSysWindow* record) {
    return Win32Window(record)->dc != nullptr;
}

bool Sys_WindowIsOpenGL(SSysWindow* record) {
    SWin32Window* w = Win32Window(record);
    if (!w->dc || !w->pixelFormat) return false;
    // A window's format is set once; a second set of the same one is fine.
    if (GetPixelFormat(w->dc) == w->pixelFormat) return true;
    return SetPixelFormat(w->dc, w->pixelFormat, &pixelFormat) != FALSE;
}

bool Sys_WindowCreateContext(SSysWindow* record) {
    SWin32Window* w = Win32Window(record);
    if (!w->dc) return false;
    w->context = wglCreateContext(w->dc);
    RestoreSoftwareRenderer();
    return w->context != nullptr;
}

bool Sys_WindowMakeCurrent(SSysWindow* record) {
    SWin32Window* w = Win32Window(record);
    return w->dc && w->context && wglMakeCurrent(w->dc, w->context) != FALSE;
}

bool Sys_WindowEnterFullscreen(SSysWindow* record, const SSysDisplayMode& mode) {
    SWin32Window* w = Win32Window(record);
    if (!w->window || w->isChild) return false;
    DEVMODEA settings{};
    settings.dmSize = sizeof(settings);
    settings.dmPelsWidth = DWORD(mode.width);
    settings.dmPelsHeight = DWORD(mode.height);
    settings.dmBitsPerPel = DWORD(mode.bpp);
    settings.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
    if (mode.frequency > 0) {
        settings.dmDisplayFrequency = DWORD(mode.frequency);
        settings.dmFields |= DM_DISPLAYFREQUENCY;
    }
    if (ChangeDisplaySettingsA(&settings, CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL) return false;
    w->fullscreen = true;
    // The window covers the new mode's screen.
    SetWindowLongPtrA(w->window, GWL_STYLE, LONG_PTR((GetWindowLongPtrA(w->window, GWL_STYLE) & ~WS_OVERLAPPEDWINDOW) | WS_POPUP));
    SetWindowPos(w->window, HWND_TOPMOST, 0, 0, mode.width, mode.height, SWP_FRAMECHANGED | SWP_NOACTIVATE);
    return true;
}

bool Sys_WindowIsFullscreen(const SSysWindow* record) {
    return Win32Window(record)->fullscreen;
}

void Sys_WindowLeaveFullscreen(SSysWindow* record) {
    SWin32Window* w = Win32Window(record);
    if (!w->fullscreen) return;
    ChangeDisplaySettingsA(nullptr, 0);
    w->fullscreen = false;
}

void Sys_WindowRestyle(SSysWindow* record, SysWindowStyle style, int width, int height) {
    SWin32Window* w = Win32Window(record);
    if (!w->window) return;
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    if (w->isChild) {
        SetWindowPos(w->window, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
        FollowNewSize(w);
        return;
    }
    DWORD exStyle = 0, windowStyle = 0;
    WindowStyles(style, false, &exStyle, &windowStyle);
    RECT r{0, 0, width, height};
    AdjustWindowRectEx(&r, windowStyle, FALSE, exStyle);
    const bool visible = IsWindowVisible(w->window) != FALSE;
    SetWindowLongPtrA(w->window, GWL_EXSTYLE, LONG_PTR(exStyle));
    SetWindowLongPtrA(w->window, GWL_STYLE, LONG_PTR(windowStyle | (visible ? WS_VISIBLE : 0)));
    SetWindowPos(w->window, HWND_TOPMOST, 0, 0, r.right - r.left, r.bottom - r.top, SWP_FRAMECHANGED);
}

void Sys_WindowCoverRectangle(SSysWindow* record, int x, int y, int width, int height) {
    SWin32Window* w = Win32Window(record);
    if (!w->window || w->isChild) return;
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    const bool visible = IsWindowVisible(w->window) != FALSE;
    SetWindowLongPtrA(w->window, GWL_STYLE, LONG_PTR(WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | (visible ? WS_VISIBLE : 0)));
    SetWindowPos(w->window, HWND_TOPMOST, x, y, width, height, SWP_FRAMECHANGED | SWP_NOACTIVATE);
}

bool Sys_WindowGetRootRectangle(SSysWindow* record, int* x, int* y, int* width, int* height) {
    SWin32Window* w = Win32Window(record);
    *x = *y = *width = *height = 0;
    HWND window = w->isChild && !w->overDesktop ? w->parent : w->window;
    if (!window || !IsWindow(window)) return false;
    RECT r{};
    if (!GetClientRect(window, &r)) return false;
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    *x = origin.x;
    *y = origin.y;
    *width = r.right - r.left;
    *height = r.bottom - r.top;
    return true;
}

void Sys_WindowShow(SSysWindow* record, bool focus) {
    SWin32Window* w = Win32Window(record);
    if (!w->window) return;
    if (w->overDesktop) {
        // A wallpaper stays below every other window.
        ShowWindow(w->window, SW_SHOWNOACTIVATE);
        SetWindowPos(w->window, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        return;
    }
    ShowWindow(w->window, w->isChild ? SW_SHOWNOACTIVATE : SW_SHOW);
    if (focus && !w->isChild) {
        SetForegroundWindow(w->window);
        SetFocus(w->window);
    }
}

void Sys_WindowMinimize(SSysWindow* record) {
    SWin32Window* w = Win32Window(record);
    if (w->window && !w->isChild) PostMessageA(w->window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
}

void Sys_WindowRestore(SSysWindow* record) {
    SWin32Window* w = Win32Window(record);
    if (w->window && !w->isChild) {
        ShowWindow(w->window, SW_RESTORE);
        SetForegroundWindow(w->window);
        SetFocus(w->window);
    }
}

void Sys_WindowSwap(SSysWindow* record) {
    SWin32Window* w = Win32Window(record);
    if (w->dc && w->context) SwapBuffers(w->dc);
}

bool Sys_WindowGetGamma(SSysWindow* record, uint16_t ramp[3][256]) {
    SWin32Window* w = Win32Window(record);
    return w->dc && GetDeviceGammaRamp(w->dc, ramp) != FALSE;
}

void Sys_WindowSetGamma(SSysWindow* record, const uint16_t ramp[3][256]) {
    SWin32Window* w = Win32Window(record);
    if (w->dc) SetDeviceGammaRamp(w->dc, const_cast<uint16_t(*)[256]>(ramp));
}

void Sys_ShowCursor(bool show) {
    if (show == !cursorHiddenByUs) return;
    ShowCursor(show ? TRUE : FALSE);
    cursorHiddenByUs = !show;
}

bool Sys_SwapIntervalPaces() {
    return false;
}

bool Sys_SetSwapInterval(int interval) {
    auto set = reinterpret_cast<WglSwapIntervalExt>(Sys_GetGLProcAddress("wglSwapIntervalEXT"));
    return set && set(interval) != FALSE;
}

const char* Sys_GetWindowSystemExtensions() {
    HDC dc = wglGetCurrentDC();
    if (!dc || !wglGetCurrentContext()) return nullptr;
    if (auto arb = reinterpret_cast<WglGetExtensionsStringArb>(Sys_GetGLProcAddress("wglGetExtensionsStringARB")))
        return arb(dc);
    if (auto ext = reinterpret_cast<WglGetExtensionsStringExt>(Sys_GetGLProcAddress("wglGetExtensionsStringEXT")))
        return ext();
    return nullptr;
}

int Sys_GetSwapControls(const SSysSwapControl** list) {
    static const SSysSwapControl kWgl[] = {
        {"WGL_EXT_swap_control", "wglSwapIntervalEXT", "wglGetSwapIntervalEXT"},
    };
    *list = kWgl;
    return int(sizeof(kWgl) / sizeof(kWgl[0]));
}

void* Sys_GetGLProcAddress(const char* name) {
    if (!name) return nullptr;
    PROC entry = wglGetProcAddress(name);
    // Some drivers answer small numbers for what they do not have.
    const intptr_t value = reinterpret_cast<intptr_t>(entry);
    if (value == 0 || value == 1 || value == 2 || value == 3 || value == -1) {
        // OpenGL 1.1's own functions come from the system's library.
        HMODULE library = GetModuleHandleA("opengl32.dll");
        entry = library ? GetProcAddress(library, name) : nullptr;
    }
    return reinterpret_cast<void*>(entry);
}

SysWindowId Sys_WindowGetId(const SSysWindow* record) {
    return reinterpret_cast<SysWindowId>(Win32Window(record)->window);
}

bool Sys_WindowPollEvent(SSysWindow* record, SSysWindowEvent* event) {
    SWin32Window* w = Win32Window(record);
    *event = SSysWindowEvent{SysWindowEventKind::Other, 0, 0, 0};
    // A console's Ctrl+C or closing is the system asking the program to close.
    if (Sys_TakeExitSignal()) {
        event->kind = SysWindowEventKind::Close;
        return true;
    }
    if (PopEvent(w, event)) return true;
    MSG message;
    if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            event->kind = SysWindowEventKind::Close;
            return true;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
        PopEvent(w, event);
        return true;
    }
    // Messages sent from other threads were handled inside PeekMessage.
    if (PopEvent(w, event)) return true;
    return FollowHost(w, event);
}

void Sys_WindowWaitEvent(SSysWindow* record, double seconds) {
    SWin32Window* w = Win32Window(record);
    if (!(seconds > 0)) return;
    if (w->eventCount > 0 || (w->hostGone && !w->hostReported) || Sys_ExitSignalWaiting()) return;
    double milliseconds = seconds * 1000.0 + 0.999;
    // A console event arrives on a thread of its own and wakes nobody, and a
    // child's host sends nothing when it changes: both are looked at again
    // after the longest wait.
    if (milliseconds > kLongestWaitMilliseconds) milliseconds = kLongestWaitMilliseconds;
    // Messages that wait already (seen by an earlier look, not yet taken) end it too.
    MsgWaitForMultipleObjectsEx(0, nullptr, DWORD(milliseconds), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

void Sys_WindowDestroyContext(SSysWindow* record) {
    SWin32Window* w = Win32Window(record);
    if (w->context) {
        if (wglGetCurrentContext() == w->context) wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(w->context);
        w->context = nullptr;
    }
}

void Sys_WindowDestroy(SSysWindow* record) {
    SWin32Window* w = Win32Window(record);
    RestoreSoftwareRenderer();   // a window given up before its context was made
    Sys_WindowLeaveFullscreen(record);
    if (w->window && IsWindow(w->window)) {
        if (w->dc) ReleaseDC(w->window, w->dc);
        w->ownDestroy = true;
        DestroyWindow(w->window);
    }
    w->window = nullptr;
    w->dc = nullptr;
    w->parent = nullptr;
    w->isChild = false;
    w->overDesktop = false;
    w->eventCount = 0;
    w->eventHead = 0;
    pixelFormatSet = false;
}
