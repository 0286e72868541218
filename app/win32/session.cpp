// Lumeria's start on Windows: one window system, and a per-user folder for
// the program's own files when it is installed where it cannot write.
#include "app/session.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>

#include "engine/base/types.h"
#include "engine/platform/sys_files.h"

namespace {

const char kUsage[] =
    "Usage: Lumeria.scr [MODE] [+name value ...]\n"
    "Lumeria 1.00: a 3D garden screensaver and animated wallpaper.\n"
    "\n"
    "Modes:\n"
    "  /s                    the screensaver (full screen or windowed, as v_fullscreen says)\n"
    "  /p HWND               a preview inside the window HWND (a decimal number)\n"
    "  /c[:HWND], /r, none   the screensaver settings, owned by HWND when given\n"
    "  /w [HWND]             animated wallpaper: in HWND, else behind the desktop's icons\n"
    "  /o                    the wallpaper settings\n"
    "\n"
    "After the mode, each +name value is a configuration line applied after the\n"
    "configuration file, for this run only; +name alone triggers a command.\n";

}  // namespace

const char* UsageText() { return kUsage; }

int CheckSession(const SCommandLine&) { return -1; }

