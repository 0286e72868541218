#pragma once
// X11's key numbering in the Linux backend: the X server's keycodes (evdev
// numbering, keycode = evdev code + 8), as X11 and Wayland's keyboards report
// them.

#include <cstdint>

// The DIK_ scan code of an X keycode, or 0 for a key without one.
uint8_t Sys_ScanCodeFromKeycode(unsigned keycode);
