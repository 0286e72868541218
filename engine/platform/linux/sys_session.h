#pragma once
// Which Linux window system runs the engine's windows: what the program's
// start asks before it makes any (app/linux). Nothing of it has a meaning on
// other platforms.

#include "engine/platform/sys_window_id.h"

// The window system is chosen once per process, on first use: a Wayland
// compositor when $WAYLAND_DISPLAY is set (unless Sys_WindowPreferX11 ran
// before), else the X server of $DISPLAY. Under Wayland the same functions
// make layer-shell surfaces (sys_wayland.h); nothing above this layer needs
// to know which one runs.
void Sys_WindowPreferX11();
bool Sys_WindowOnWayland();
// Null when the session can show the engine's window; else one line saying
// why not (a Wayland compositor without the layer-shell protocol, or a run
// that needs an X window, needsX11Window, in a Wayland session).
// A wallpaper's output named on the command line that the compositor does
// not have is refused too, in a line that names the outputs there are.
const char* Sys_WindowSessionRefusal(bool needsX11Window);
// Under Wayland: the output (by the compositor's name for it, such as
// "HEADLESS-1" or "DP-2") that the wallpaper lies on, before the window is
// made. Without it the wallpaper takes the first output that has no other
// wallpaper.
void Sys_WindowChooseOutput(const char* name);
// The "parent window" that stands for the desktop's background under
// Wayland (Sys_GetDesktopWindow gives it there). X never gives out an id
// with the top bits set.
constexpr SysWindowId kSysDesktopLayer = 0xFFFFFFFEu;
