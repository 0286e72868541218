#pragma once
// Keyboard and pointer state, read in the background: whichever window has
// the focus, the state is the system's (X11: a connection of our own to the X
// server in platform/linux; Windows: DirectInput 8 devices in non-exclusive
// background mode in platform/win32).
//
// Keys are reported by scan code, in the DIK_ numbering that the engine's
// key-name table uses. The pointer is read as its movement since the previous
// read (zero on the first) and the state of its buttons in the engine's
// order: left, right, middle, then the others.

#include <cstdint>

struct SSysInputConnection;

// Opens the keyboard and the pointer. Null when they cannot be had.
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
