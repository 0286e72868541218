#pragma once
// What an SSysWindow holds on Linux, private to this folder: the SDL window
// and context (or the EGL ones under Wayland), the Xlib connections, and the
// X ids of a child window and its host.

#include "engine/platform/sys_window.h"

struct SLinuxWindow {
    void*         sdlWindow;   // SDL_Window* (under Wayland the wl_egl_window)
    void*         glContext;   // SDL_GLContext (under Wayland the EGLContext)
    void*         sdlDisplay;  // SDL's Xlib connection once a window exists (the wl_display)
    void*         xDisplay;    // our own Xlib connection (child mode and its parent)
    unsigned long parent;      // X id of the host window in child mode, else 0
    unsigned long child;       // X id of the child window we made, else 0
    unsigned long colormap;    // the child's colormap, else 0
    bool          videoStarted;
    bool          fullscreen;  // SDL full screen set by us
    bool          hostGone;    // an X error or DestroyNotify says the host vanished
    bool          hostIsRoot;  // the host is the root window, which never goes
    bool          hostReported;
};
static_assert(sizeof(SLinuxWindow) <= sizeof(SSysWindow::state), "the window record outgrew its storage");

inline SLinuxWindow* LinuxWindow(SSysWindow* w) { return reinterpret_cast<SLinuxWindow*>(w->state); }
inline const SLinuxWindow* LinuxWindow(const SSysWindow* w) { return reinterpret_cast<const SLinuxWindow*>(w->state); }

// Windows virtual-key code of an SDL scancode and keycode; 0 for keys that
// have none.
uint8_t Sys_VirtualKeyCode(int scancode, int keycode);
