#pragma once
// The engine window on a Wayland compositor, for the platform layer's own use:
// sys_window, sys_input and sys_desktop hand their calls over to these
// functions when the process runs on Wayland (see Sys_WindowOnWayland).
//
// There is one connection and one engine window per process. The window is a
// layer-shell surface: a wallpaper ("child" of kSysDesktopLayer) lies on the
// background layer of one output (the named one, else the first without
// another wallpaper), anchored to its four edges, with an empty input region,
// its buffer at the output's scale; when that output goes it moves to another
// free one, or, when named, waits for it to come back. A top-level window is
// a screensaver, an overlay-layer surface on every output that takes the
// keyboard, the garden on the first output and black on the others (outputs
// added later included). OpenGL comes from EGL (a desktop OpenGL
// compatibility context) on a wayland-egl window. A frame is swapped only
// once the compositor has asked for the previous one (its frame callback);
// when it has not asked for a second, the window is reported covered (and
// draws nothing) until it does. Keyboard and pointer state come from
// the seat's events; keys are given the scan codes of the key-name table by
// what they type (xkbcommon), so a virtual keyboard's private keymap names its
// keys as a real keyboard would.

#include <cstdint>

#include "engine/platform/sys_desktop.h"
#include "engine/platform/linux/sys_session.h"
#include "engine/platform/linux/sys_window_state.h"

// True when this process uses Wayland (decided once, on first use).
bool Wl_Active();

bool Wl_StartVideo(SLinuxWindow* w);
void Wl_StopVideo(SLinuxWindow* w);
bool Wl_GetParentSize(SLinuxWindow* w, SysWindowId parent, int* width, int* height);
void Wl_GetDrawableSize(SLinuxWindow* w, int* width, int* height);
int  Wl_GetDisplayModes(SSysDisplayMode* out, int capacity);
void Wl_SetPixelFormat(const SSysPixelFormat& format);
bool Wl_CreateTop(SLinuxWindow* w, const char* title, int width, int height);
bool Wl_CreateChild(SLinuxWindow* w, SysWindowId parent, int width, int height, const char* title);
bool Wl_HasVisual(SLinuxWindow* w, const SSysPixelFormat& format);
bool Wl_IsOpenGL(SLinuxWindow* w);
bool Wl_MakeContext(SLinuxWindow* w);
bool Wl_MakeCurrent(SLinuxWindow* w);
void Wl_Swap(SLinuxWindow* w);
void Wl_ShowCursor(bool show);
bool Wl_SetSwapInterval(int interval);
const char* Wl_GetExtensions();
void* Wl_GetProcAddress(const char* name);
bool Wl_PollEvent(SLinuxWindow* w, SSysWindowEvent* event);
void Wl_WaitEvent(SLinuxWindow* w, double seconds);
void Wl_DestroyContext(SLinuxWindow* w);
void Wl_Destroy(SLinuxWindow* w);

// One wallpaper per output: a lock file in $XDG_RUNTIME_DIR per compositor
// and output, held while the process lives ("<name>.<display>.<output>.lock",
// with anything but letters, digits, '.', '-' and '_' made '_'). The output
// named by Sys_WindowChooseOutput, else the first one that no other
// wallpaper holds; TakenByAnother when that is not to be had.
SysScreenClaim Wl_ClaimOutput(const char* name);
void           Wl_ReleaseClaim();
// The claimed output's name (safe for a file name); false without a claim.
bool           Wl_ClaimedOutputName(char* out, int size);
// One program of a kind per compositor: a lock file "<name>.<display>.lock"
// in $XDG_RUNTIME_DIR, held while the process lives.
SysScreenClaim Wl_ClaimSession(const char* name);

// The seat's state for sys_input: 256 scan-code entries (0x80 while down, or
// pressed since the previous read); pointer motion since the previous read
// and eight button bytes.
bool Wl_ReadKeyboard(uint8_t state[256]);
bool Wl_ReadMouse(int32_t* dx, int32_t* dy, uint8_t buttons[8]);
