#pragma once
// Lumeria's command line.
//
// The screensaver switches come first ("/s", "/p 1234", "/c:5678", ...): the
// second character picks the mode and what follows it is skipped by position.
// XScreenSaver's conventions ("-root", "-window-id ID", with one dash or two,
// and the XSCREENSAVER_WINDOW variable) select the wallpaper mode until the
// host's window is seen (ChooseHostedMode); "--help"
// and "--version" ask for the usual texts. After the switch, arguments of the form
// "+name value" (or "+name" for a command) are configuration lines that the
// engine applies after every configuration load. A single argument after
// "+name" is the whole value, white space and quotes included (it is quoted
// for the configuration reader), unless it is already a quoted value
// ('"a b"'); several arguments are joined by single spaces, as before. "--output NAME" anywhere
// before them names the Wayland output of a wallpaper and is taken out of
// the switch part.

#include <cstdint>

#include "engine/base/types.h"
#include "engine/core/config.h"
#include "engine/platform/sys_window_id.h"

enum RunMode {
    Preview = 0, Screensaver = 1, Settings = 2, Wallpaper = 3, WallpaperSettings = 4, Unrecognised = 5,
    Help = 6,      // "--help" (or "-h"): the usage text
    Version = 7    // "--version"
};

constexpr int kMaxOverrideLines = 64;

struct SCommandLine {
    char          text[kMaxText];     // the switch part, arguments joined by single spaces
    int           runMode;            // RunMode
    SysWindowId   window;             // parent (Preview, Wallpaper) or dialog owner (settings); 0 none
    bool          forceCursor;        // Preview shows the cursor
    bool          desktop;            // Wallpaper over the desktop (root) window
    bool          hosted;             // chosen by XScreenSaver's conventions
    bool          hostVariable;       // ... with XSCREENSAVER_WINDOW set (the daemon or its settings app)
    bool          outputGiven;        // "--output NAME": the Wayland output a wallpaper lies on
    char          output[kMaxText];
    int           overrideCount;
    char          overrides[kMaxOverrideLines][kMaxConfigLine];
    const char*   overridePointers[kMaxOverrideLines];
};

// An X window id is 32 bits, and X never gives out ids with the top three bits
// set: this one names no window.
constexpr SysWindowId kNoSuchWindow = 0xFFFFFFFFu;

// Reads a decimal window number the way the switches do: leading white space,
// an optional sign, digits up to the first non-digit; no digits gives 0.
// "0x" followed by hexadecimal digits is read as hexadecimal. A number beyond
// 32 bits gives kNoSuchWindow.
SysWindowId ReadWindowNumber(const char* text);

// Splits argv (without the program name) and picks the run mode.
// xscreensaverWindow is the XSCREENSAVER_WINDOW variable or null.
void ParseCommandLine(int argc, const char* const* argv, const char* xscreensaverWindow, SCommandLine* out);

// The run mode of a run that XScreenSaver's conventions chose, once the
// host's window is known: its size, its screen's size, and whether it is a
// top-level window (a child of the root window) or lies inside another
// program's window. A window smaller than half the screen in both
// directions is a preview: Preview. A window named by XSCREENSAVER_WINDOW is
// the daemon's screen when it is a top-level window (the daemon's own
// full-screen window, Screensaver, which the daemon ends itself) and the
// settings app's preview pane when it lies inside another window (Preview).
// Anything else (the desktop, or a large window named only by "-window-id")
// stays Wallpaper.
int ChooseHostedMode(const SCommandLine& line, int width, int height, int screenWidth, int screenHeight,
                     bool topLevel);
