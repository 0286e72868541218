#pragma once
// Keyboard and pointer state read in the background, whichever window has
// the focus: DirectInput 8's system keyboard and mouse (non-exclusive,
// background) on Windows; on X11 the server's own state on a connection of
// our own to the display named by $DISPLAY, independent of the window's.
//
// Keys are reported by scan code, in the DIK_ numbering that the engine's
// key-name table uses (X11's keycodes are translated to it). The pointer is
// read as its movement since the previous read (zero on the first) and the
// state of its buttons in the engine's numbering: left, right, middle, then 4
// and 5; buttons 6 to 8 stay up on X11.

#include <cstdint>

struct SSysInputConnection;

// Opens the devices (X11: a connection to the default display). Null when
// there is none.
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
