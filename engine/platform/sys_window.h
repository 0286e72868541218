#pragma once
// The engine window: what every window-system backend promises (X11 and
// Wayland in platform/linux, Win32 in platform/win32).
//
// A window is one SSysWindow record that the caller owns; what it holds is
// the backend's own. Top-level windows (windowed and full screen) carry an
// OpenGL context. A child window is made inside a window given by its id (a
// screensaver host's preview pane, a desktop background), covers it, follows
// its size and reports when it goes; it never takes the focus, and clicks
// pass through it. The backend follows the child's visibility too: a child
// that other windows cover entirely is reported as covered, and as uncovered
// when any of it shows again.
//
// Every function is safe on a record that was only cleared, or whose creation
// stopped half way; the destroy functions release exactly what exists.

#include <cstdint>

#include "engine/platform/sys_window_id.h"

// One display mode as the engine compares them (a 24-bit mode counts as 32).
struct SSysDisplayMode {
    int32_t width;
    int32_t height;
    int32_t bpp;
    int32_t frequency;   // Hz; 0 when the display does not say
};

// What the OpenGL framebuffer must offer.
struct SSysPixelFormat {
    int32_t colorBits;     // 16 or 32
    int32_t depthBits;
    int32_t stencilBits;
    bool    doubleBuffer;
};

enum class SysWindowStyle { Child, Popup, Overlapped };

// What the event pump found, already reduced to what the engine acts on.
enum class SysWindowEventKind {
    Other,            // an event that needs nothing from the engine
    Close,            // window close request or quit
    KeyDown,          // code = Windows virtual-key code
    Character,        // code = the character typed (a Unicode code point)
    ParentResized,    // width, height = new size of the parent (the child follows it)
    ParentDestroyed,  // the host window is gone
    Covered,          // the child window is wholly covered by other windows; code 1: it has
                      // not been shown at all since it was made
    Uncovered         // some of the child window can be seen again
};

struct SSysWindowEvent {
    SysWindowEventKind kind;
    uint32_t           code;
    int32_t            width;
    int32_t            height;
};

// A window as the layers above see it: storage for the backend's own record,
// which only the backend reads (sys_window_<backend> state in the platform
// folder of that window system).
constexpr int kSysWindowStateBytes = 128;
struct SSysWindow {
    alignas(16) unsigned char state[kSysWindowStateBytes];
};

// Clears the record.
void Sys_WindowClear(SSysWindow* w);

// Starts the window system's video: registers the engine's window class
// (Windows), or starts SDL's X11 video and installs the X error handler.
// False when that cannot be done (no display).
bool Sys_WindowStartVideo(SSysWindow* w);
// Reverse of Sys_WindowStartVideo.
void Sys_WindowStopVideo(SSysWindow* w);

// Size of the client area of the window with the given id (on X11 read on
// our own connection, opened here when needed). False (and 0 x 0) when the
// display cannot be opened or the id names no window.
bool Sys_WindowGetParentSize(SSysWindow* w, SysWindowId parent, int* width, int* height);

// Size in pixels of what the window's OpenGL context draws into, as the
// window system has it now (0 x 0 without a window).
void Sys_WindowGetDrawableSize(SSysWindow* w, int* width, int* height);

// False when a window inside a host is gone or no longer width x height, as
// the window system has it now (on X11 one round trip). Such a window vanishes with its
// host at any moment, even in the middle of a frame, and the software
// driver then leaves its buffers without storage: drawing into them does
// nothing, but a copy between them and another framebuffer must not run.
// A window of our own, one over the root window (only we resize or destroy
// it) and a Wayland surface are always there: true, at once.
bool Sys_WindowIsDrawable(SSysWindow* w, int width, int height);

// The primary display's modes in the window system's order (on Windows only
// those the display would take); returns how many were stored.
int Sys_WindowGetDisplayModes(SSysDisplayMode* out, int capacity);

// The primary display's mode as it is now (the desktop's). False when the
// display does not say.
bool Sys_WindowGetCurrentMode(SSysDisplayMode* mode);

// Sets the pixel format that windows made after it ask for.
void Sys_WindowSetPixelFormat(const SSysPixelFormat& format);

// A top-level OpenGL window at (0, 0) whose client area is width x height,
// hidden until Sys_WindowShow. toolWindow keeps it off the task bar; topmost
// keeps it above others.
bool Sys_WindowCreateTop(SSysWindow* w, const char* title, int width, int height,
                         SysWindowStyle style, bool toolWindow, bool topmost);
// A child window that covers the window parent (0 x 0 when that window is
// gone). Over the desktop window it is the desktop's size, below every
// other window.
bool Sys_WindowCreateChild(SSysWindow* w, SysWindowId parent, int width, int height,
                           const SSysPixelFormat& format, const char* title);

// True when the window's display offers a visual for the format.
bool Sys_WindowHasVisual(SSysWindow* w, const SSysPixelFormat& format);
// True once the window system has given the window a surface to draw into
// (Windows' device context).
bool Sys_WindowHasDeviceContext(SSysWindow* w);
// True when the window was made for OpenGL.
bool Sys_WindowIsOpenGL(SSysWindow* w);
// Makes the window's OpenGL context. Under Mesa's software renderer the
// context draws with LP_NUM_THREADS threads, and LP_PERF switches its drawing
// paths; unless the user has set them, making a window sets the first from
// the window's size (Sys_RenderThreadsFor) and the second to "no_linear" (its
// 8-bit shortcut for simple textured triangles, slower than the general path
// on large blended layers and seamed at its tile edges) until the context is
// made, and then takes them away again so that programs started later inherit
// the environment as it was. Drivers for graphics hardware ignore both.
bool Sys_WindowCreateContext(SSysWindow* w);
// Rendering threads for a software-rendered window of width x height: one per
// started 2^20 pixels (one at 800x600 and at 1280x720, two at 1920x1080),
// at least one and at most cores. A screensaver paces its frames, so a
// thread that keeps up is enough, and every thread woken for a frame costs
// CPU of its own: at 800x600 and 30 frames per second, one thread uses about
// two thirds of the CPU that one per core does.
int Sys_RenderThreadsFor(int width, int height, int cores);
bool Sys_WindowMakeCurrent(SSysWindow* w);

// Switches the window to the display mode, full screen. False when refused.
bool Sys_WindowEnterFullscreen(SSysWindow* w, const SSysDisplayMode& mode);
// True while the window is full screen by Sys_WindowEnterFullscreen.
bool Sys_WindowIsFullscreen(const SSysWindow* w);
// Leaves full screen (the desktop's own mode returns).
void Sys_WindowLeaveFullscreen(SSysWindow* w);
// Re-styles an existing top-level window: borders, size, position (0, 0).
void Sys_WindowRestyle(SSysWindow* w, SysWindowStyle style, int width, int height);

// Makes a top-level window borderless and places it over the rectangle of
// the root window (x, y, width, height): a screensaver over several monitors.
void Sys_WindowCoverRectangle(SSysWindow* w, int x, int y, int width, int height);
// Where the drawn-into area lies on the root window: the host's rectangle in
// child mode, else the window's own. False when the window is gone.
bool Sys_WindowGetRootRectangle(SSysWindow* w, int* x, int* y, int* width, int* height);

// Maps and raises the window; focus also gives it the keyboard.
void Sys_WindowShow(SSysWindow* w, bool focus);
void Sys_WindowMinimize(SSysWindow* w);
void Sys_WindowRestore(SSysWindow* w);
void Sys_WindowSwap(SSysWindow* w);

// Gamma ramps of the window's display (red, green, blue; 256 entries each).
// Many X servers have no ramp: reading then fails, and setting does nothing.
bool Sys_WindowGetGamma(SSysWindow* w, uint16_t ramp[3][256]);
void Sys_WindowSetGamma(SSysWindow* w, const uint16_t ramp[3][256]);

void Sys_ShowCursor(bool show);

// Swap interval of the current context; false when the driver refuses.
bool Sys_SetSwapInterval(int interval);
// True when a swap interval that was set holds the frames to the display's
// refresh, so that the program need not wait between frames itself. Windows
// answers false: some drivers (Wine's among them) accept the interval and do
// not honour it, so the program paces itself there as well.
bool Sys_SwapIntervalPaces();
// The window system's own extension string for the current context (GLX's,
// WGL's, EGL's); null without a current context.
const char* Sys_GetWindowSystemExtensions();
// The window system's swap-control extensions, the preferred one first, each
// with the names of the entry points that set and read the interval. A
// control of the window system's core API (EGL's eglSwapInterval) is there
// without an extension-string entry, and may have no getter (null).
struct SSysSwapControl {
    const char* extension;
    const char* setter;
    const char* getter;
    bool        core = false;
};
// Points list at the table; returns how many entries it has.
int Sys_GetSwapControls(const SSysSwapControl** list);
// Entry point of the current OpenGL implementation; null when unknown.
void* Sys_GetGLProcAddress(const char* name);

// The window drawn into (0 before creation).
SysWindowId Sys_WindowGetId(const SSysWindow* w);

// Removes and translates one waiting event; false when none is waiting. A
// termination signal caught by sys_signals comes out as a Close event.
bool Sys_WindowPollEvent(SSysWindow* w, SSysWindowEvent* event);
// Blocks until an event is waiting or the time has passed.
void Sys_WindowWaitEvent(SSysWindow* w, double seconds);


// Releases the context, the window (a child we made is destroyed, a host is
// never touched) and our connection.
void Sys_WindowDestroyContext(SSysWindow* w);
void Sys_WindowDestroy(SSysWindow* w);
