#pragma once
// Keyboard and pointer state straight from the X server.
//
// A connection of our own to the display named by $DISPLAY, independent of
// the window's, so the state is read whichever window has the focus (the way
// a background input device behaves). Keys are reported by scan code: the
// server's keycodes (evdev numbering, keycode = evdev code + 8) are translated
// to the DIK_ numbering that the engine's key-name table uses. The pointer is
// read as its movement since the previous read (zero on the first) and the
// state of buttons 1 to 5, reordered to the engine's numbering: left, right,
// middle, then 4 and 5; buttons 6 to 8 stay up.

#include <cstdint>

struct SSysInputConnection;

// Opens a connection to the default display. Null when there is none.
SSysInputConnection* Sys_InputOpen();
// Closes a connection; null is ignored.
void Sys_InputClose(SSysInputConnection* connection);
// Fills 256 entries indexed by scan code: 0x80 while the key is down, else 0.
// False (entries cleared) when the state cannot be read.
bool Sys_InputReadKeyboard(SSysInputConnection* connection, uint8_t state[256]);
// Pointer motion since the previous read and eight button bytes (0x80 while
// down). False (everything zero) when the pointer cannot be read.
bool Sys_InputReadMouse(SSysInputConnection* connection, int32_t* dx, int32_t* dy,
                        uint8_t buttons[8]);
// The scan code of an X keycode, or 0 for a key without one.
uint8_t Sys_ScanCodeFromKeycode(unsigned keycode);
