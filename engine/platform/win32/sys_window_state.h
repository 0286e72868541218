#pragma once
// What an SSysWindow holds on Windows, private to this folder: the window, its
// device and rendering contexts, the host of a child window, and the events
// that the window procedure found for the pump to hand out.

#include "engine/platform/sys_window.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// Events waiting between the window procedure and Sys_WindowPollEvent: one
// dispatched message may send others (a system command sends a close).
constexpr int kWin32EventQueue = 4;

struct SWin32Event {
    uint8_t  kind;    // SysWindowEventKind
    uint32_t code;
    int32_t  width;
    int32_t  height;
};

struct SWin32Window {
    HWND        window;        // the window we made (top level or child)
    HDC         dc;            // its own device context (the class has CS_OWNDC)
    HGLRC       context;
    HWND        parent;        // the host of a child window, else null
    int32_t     pixelFormat;   // the index ChoosePixelFormat gave, 0 before
    int32_t     parentWidth;   // the host's client size as the child last followed it
    int32_t     parentHeight;
    DWORD       nextCoverCheck;   // tick count of the next look at the child's visibility
    uint8_t     eventHead;
    uint8_t     eventCount;
    bool        isChild;       // made inside another program's window
    bool        overDesktop;   // the host is the desktop (a wallpaper)
    bool        fullscreen;    // the display mode was changed by us
    bool        hostGone;      // the host window is gone
    bool        hostReported;  // ... and the pump has said so
    bool        covered;       // the child was last reported covered
    bool        ownDestroy;    // we destroy the window ourselves (not its host)
    SWin32Event events[kWin32EventQueue];
};
static_assert(sizeof(SWin32Window) <= sizeof(SSysWindow::state), "the window record outgrew its storage");

inline SWin32Window* Win32Window(SSysWindow* w) { return reinterpret_cast<SWin32Window*>(w->state); }
inline const SWin32Window* Win32Window(const SSysWindow* w) { return reinterpret_cast<const SWin32Window*>(w->state); }
