#pragma once
// A window of the window system, as the layers above the platform hand it
// around: an X window id on X11, an HWND on Windows, the stand-in
// kSysDesktopLayer for a Wayland background (linux/sys_session.h). Wide enough for a pointer, so
// a Windows handle survives the trip through the command line and the engine.

#include <cstdint>

using SysWindowId = uintptr_t;
