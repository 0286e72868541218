#pragma once
// The desktop window, the one a wallpaper draws into. On X11, of the default
// screen of $DISPLAY: where a desktop program (a file manager that draws
// icons) has made a window whose _NET_WM_WINDOW_TYPE is
// _NET_WM_WINDOW_TYPE_DESKTOP, that window (the largest viewable one, looked
// for among the root's children and their children, since a window manager
// puts clients inside frames); else the root window. On Windows: the shell's
// worker window behind the desktop's icons when the shell has one, else the
// desktop window. 0 when no display can be opened.

#include "engine/platform/sys_window_id.h"

SysWindowId Sys_GetDesktopWindow();

// What the window with the given id looks like from outside.
struct SSysWindowPlace {
    int  width, height;               // the window's size (its client area on Windows)
    int  screenWidth, screenHeight;   // the size of the screen (root window, desktop window) it is on
    bool topLevel;                    // a child of the root (desktop) window itself, not inside another program's window
};
// False (and a cleared place) when no display can be opened or the id names no window.
bool Sys_GetWindowPlace(SysWindowId window, SSysWindowPlace* place);

// One program of a kind per screen, held until Sys_ReleaseScreenClaim or the
// process's end (when the system drops it by itself); of two programs started
// together exactly one wins. On X11 it is the X selection "<name>_S<n>" of the
// default screen n, claimed with the server grabbed on a connection kept
// open; under Wayland the claim is per output instead (a lock file, see
// Wl_ClaimOutput); on Windows a named mutex of the session.
enum class SysScreenClaim { Claimed, TakenByAnother, NoDisplay };
SysScreenClaim Sys_ClaimScreen(const char* name);
void           Sys_ReleaseScreenClaim();
// The name of the output that Sys_ClaimScreen took under Wayland (letters,
// digits, '.', '-' and '_' only, fit for a file name); false (out empty) on
// X11, where the claim covers the whole screen, and without a claim.
bool           Sys_GetClaimedOutputName(char* out, int size);
// One program of a kind per session: on X11 as Sys_ClaimScreen (a process
// holds one claim of either kind); under Wayland one per compositor rather
// than per output. Held until the process ends.
SysScreenClaim Sys_ClaimSession(const char* name);
