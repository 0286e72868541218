#pragma once
// X keycodes in the scan-code numbering of sys_input.h, private to the Linux
// backend: the server's keycodes (evdev numbering, keycode = evdev code + 8)
// translated to DIK_ codes. Buttons 1 to 5 of the pointer are read, 6 to 8
// stay up.

#include <cstdint>

// The scan code of an X keycode, or 0 for a key without one.
uint8_t Sys_ScanCodeFromKeycode(unsigned keycode);
