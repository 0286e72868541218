#pragma once
// The screensaver's exit condition: which user input ends a screensaver run.
//
// The mode is the scene's "g_screensaver_exist_on", in the order of the
// settings dialog's list: 0 mouse move, 1 mouse click, 2 Escape key, 3 any key
// pressed (a key or one of the eight mouse buttons; a move is not a press, so
// an accidental nudge of the mouse does not end the run). Any other value
// never ends the run.

#include <cstdint>

class CInput;

enum EExitOnInput : int32_t {
    kExitOnMouseMove = 0,   // processed motion beyond 0.01 on either axis
    kExitOnMouseClick = 1,  // "MOUSE1", "MOUSE2" or "MOUSE3" down
    kExitOnEscape = 2,      // "ESCAPE" down
    kExitOnAnyKey = 3,      // any row of the key-name table down (keys and MOUSE1..MOUSE8)
};

// True when this frame's input meets the condition of mode.
bool IsExitInput(const CInput& input, int32_t mode);
