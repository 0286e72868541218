// Lumeria's start on Linux: X11 and Wayland sessions, XScreenSaver's hosts,
// and a program folder that is the only place for the program's own files.
#include "app/session.h"

#include <cstdio>

#include "engine/base/types.h"
#include "engine/platform/linux/sys_session.h"
#include "engine/platform/sys_files.h"

namespace {

// The whole --help text as one string made of adjacent literals; it sits in the unnamed namespace,
// so callers reach it only through UsageText.
const char kUsage[] =
    "Usage: lumeria [MODE] [+name value ...]\n"
    "Lumeria 1.00: a 3D garden screensaver and animated wallpaper.\n"
    "\n"
    "Modes:\n"
    "  /s                    the screensaver (full screen or windowed, as v_fullscreen says);\n"
    "                        any key or mouse button ends it, unless the settings choose\n"
    "                        a mouse move, a mouse click or the Escape key\n"
    "  /p WINDOW             a preview inside the X window WINDOW (decimal or 0x hexadecimal)\n"
    "  /w [WINDOW]           animated wallpaper, with the wallpaper settings' sound: in WINDOW,\n"
    "                        else in the desktop's own window (a file manager's desktop, whose\n"
    "                        icons it then hides), else in the root window; one per screen\n"
    "  /w --output NAME      under Wayland: the wallpaper on the output NAME (as the\n"
    "                        compositor names it, e.g. HEADLESS-1 or DP-2); it waits for\n"
    "                        that output while it is gone. Without it: the first output\n"
    "                        without a wallpaper, and another one when that output goes\n"
    "  -root, -window-id ID  as an XScreenSaver hack (also with two dashes); with\n"
    "                        XSCREENSAVER_WINDOW set, in the window that variable names. A\n"
    "                        window smaller than half the screen both ways, or inside another\n"
    "                        program's window, is a preview (no music); a top-level one is the\n"
    "                        daemon's screen: the screensaver's sound, ended by the daemon.\n"
    "                        Under XScreenSaver the resolution, colour depth, exit condition\n"
    "                        and pointer are the daemon's, the sound Lumeria's. Without the\n"
    "                        variable: the wallpaper\n"
    "  /c, /r, or nothing    the screensaver settings (/c:WINDOW for an owner window)\n"
    "  /o                    the wallpaper settings\n"
    "  --help, --version     this text, the version\n"
    "  --x11                 use the X server ($DISPLAY, XWayland too) even when\n"
    "                        $WAYLAND_DISPLAY is set\n"
    "\n"
    "In a Wayland session (compositors with the layer-shell protocol: sway, Hyprland,\n"
    "labwc, Wayfire, KDE Plasma) /w draws on the desktop's background layer and /s\n"
    "covers every output; /p and the XScreenSaver options need an X11 session.\n"
    "  sway:     exec lumeria /w                      (one output)\n"
    "            exec lumeria /w --output DP-1        (one line per output)\n"
    "            exec lumeria /w --output HDMI-A-1\n"
    "  swayidle: swayidle -w timeout 300 'lumeria /s'\n"
    "\n"
    "After the mode, each +name value is a configuration line applied after the\n"
    "configuration file, for this run only; +name alone triggers a command, and one\n"
    "argument after +name is the whole value, spaces included. Examples:\n"
    "  +v_fullscreen 0         windowed     +t_max_frames 100     stop after 100 frames\n"
    "  +t_max_fps 0            no frame cap +s_random_seed 7      a fixed flock\n"
    "  +t_fixed_frame_time 0.02  reproducible animation\n"
    "SIGTERM, SIGINT and SIGHUP end a run in order, then end the program by the same\n"
    "signal; a second signal ends it at once; a signal ignored at start stays ignored.\n"
    "\n"
    "Files:\n"
    "  Lumeria runs from the folder named in its record in the Hollin catalogue,\n"
    "  $XDG_DATA_HOME/Hollin/DataBase (by default ~/.local/share/Hollin/DataBase);\n"
    "  without that record it says \"Error code: 91! Please, reinstall product.\"\n"
    "  Beside the program: pack0.pak to pack9.pak (the garden's data), Lumeria.html\n"
    "  (the screensaver's log) and LumeriaWallpaper.html (the wallpaper's; under\n"
    "  Wayland LumeriaWallpaper-OUTPUT.html; a log in use by another running Lumeria\n"
    "  gives way to a numbered one, Lumeria-2.html), Lumeria.dat (the screensaver\n"
    "  settings), Lumeria.ini (the configuration, rewritten at exit),\n"
    "  LumeriaWallpaper.dat and .ini (the wallpaper settings) and ScreenCaptures/\n"
    "  (F10 screenshots and recordings).\n"
    "  When the program's folder cannot be written (a system-wide install), the logs,\n"
    "  settings and configuration are kept in $XDG_CONFIG_HOME/lumeria (by default\n"
    "  ~/.config/lumeria) and the screenshots in $XDG_PICTURES_DIR/Lumeria (by default\n"
    "  ~/Pictures/Lumeria); a catalogue record in /usr/share/hollin/DataBase serves\n"
    "  when the user's catalogue has none.\n";

}  // namespace

// Returns the static text itself, valid for the whole run; the caller prints it and must not
// change or free it.
const char* UsageText() { return kUsage; }

// Runs two checks in order. First, --output must go with a desktop wallpaper under Wayland.
// Second, a mode that draws into a given X window needs an X11 session. Either failure prints a
// line on standard error and returns exit code 1. Nothing is read from disk here, so this runs
// before the product's record is looked up.
int CheckSession(const SCommandLine& line) {
    // An output is named for a wallpaper on the desktop of a Wayland session.
    if (line.outputGiven) {
        // Only an unhosted /w on the desktop takes an output: for example /s --output DP-1, or any
        // run hosted by XScreenSaver, is refused here.
        if (line.runMode != Wallpaper || !line.desktop || line.hosted) {
            fprintf(stderr, "Lumeria: --output goes with /w (the wallpaper on the desktop).\n");
            return 1;
        }
        // Under X11 there is no output to pick, so the name is refused rather than ignored.
        if (!Sys_WindowOnWayland()) {
            fprintf(stderr, "Lumeria: --output names an output of a Wayland session; under X11 the wallpaper "
                            "covers the screen.\n");
            return 1;
        }
        // Reached only after both --output checks pass; the chosen name goes to the window layer
        // now, so it is in place before the engine creates any window.
        Sys_WindowChooseOutput(line.output);
    }

    // Previews, XScreenSaver's hosts and windows given by id are X windows.
    if (line.runMode != Settings && line.runMode != WallpaperSettings) {
        // True for modes that draw into an existing X window named by id: the preview,
        // XScreenSaver's hosts and a wallpaper given a window. Plain /w on the desktop and /s pass
        // false.
        const bool needsX11Window =
            line.runMode == Preview || line.hosted || (line.runMode == Wallpaper && !line.desktop);
        // A non-null reason means this session cannot run the mode; its text is printed after the
        // program's name.
        if (const char* refusal = Sys_WindowSessionRefusal(needsX11Window)) {
            fprintf(stderr, "Lumeria: %s\n", refusal);
            return 1;
        }
    }
    // -1 tells LumeriaMain to go on; any value of 0 or more is taken as the exit code to end with.
    return -1;
}

