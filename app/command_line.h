#pragma once
// Lumeria's command line.
//
// The screensaver switches come first ("/s", "/p 1234", "/c:5678", ...): the
// second character picks the mode and what follows it is skipped by position.
// XScreenSaver's conventions ("-root", "-window-id ID", with one dash or two,
// and the XSCREENSAVER_WINDOW variable) select the wallpaper mode; "--help"
// and "--version" ask for the usual texts. After the switch, arguments of the form
// "+name value" (or "+name" for a command) are configuration lines that the
// engine applies after every configuration load.

#include <cstdint>

#include "engine/base/types.h"

enum RunMode {
    Preview = 0, Screensaver = 1, Settings = 2, Wallpaper = 3, WallpaperSettings = 4, Unrecognised = 5,
    Help = 6,      // "--help" (or "-h"): the usage text
    Version = 7    // "--version"
};

constexpr int kMaxOverrideLines = 64;

struct SCommandLine {
    char          text[kMaxText];     // the switch part, arguments joined by single spaces
    int           runMode;            // RunMode
    unsigned long window;             // parent (Preview, Wallpaper) or dialog owner (settings); 0 none
    bool          forceCursor;        // Preview shows the cursor
    bool          desktop;            // Wallpaper over the desktop (root) window
    int           overrideCount;
    char          overrides[kMaxOverrideLines][kMaxText];
    const char*   overridePointers[kMaxOverrideLines];
};

// An X window id is 32 bits, and X never gives out ids with the top three bits
// set: this one names no window.
constexpr unsigned long kNoSuchWindow = 0xFFFFFFFFul;

// Reads a decimal window number the way the switches do: leading white space,
// an optional sign, digits up to the first non-digit; no digits gives 0.
// "0x" followed by hexadecimal digits is read as hexadecimal. A number beyond
// 32 bits gives kNoSuchWindow.
unsigned long ReadWindowNumber(const char* text);

// Splits argv (without the program name) and picks the run mode.
// xscreensaverWindow is the XSCREENSAVER_WINDOW variable or null.
void ParseCommandLine(int argc, const char* const* argv, const char* xscreensaverWindow, SCommandLine* out);
