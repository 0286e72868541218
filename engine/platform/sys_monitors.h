#pragma once
// The monitors of the desktop.
//
// A monitor is a rectangle of the desktop (the X root window, Windows'
// virtual screen) that the desktop treats as one screen. On X11 that is
// RandR 1.5's monitor list (XRRGetMonitors), which also holds the monitors
// that a user sets by hand (xrandr --setmonitor); a server without RandR 1.5,
// or one whose list is empty, has one monitor: the whole screen. On Windows
// it is the display monitors (EnumDisplayMonitors).
//
// A watch follows the list as it changes: it reads the list again when the
// window system announces a change (X11: RandR's screen, output and CRTC
// events on a connection of its own) and, because not every change is
// announced (a monitor set by hand is not), at least every
// kSysMonitorRequerySeconds.

#include <cstdint>

constexpr int    kSysMaxMonitors = 16;
constexpr double kSysMonitorRequerySeconds = 0.5;

// A monitor in desktop coordinates (y down; on Windows the primary monitor's
// top left corner is (0, 0) and others may lie at negative coordinates).
struct SSysMonitor {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    bool    primary;
};

// The list as last read, and storage for the backend's own record of the
// watch, which only the backend reads.
constexpr int kSysMonitorWatchStateBytes = 48;
struct SSysMonitorWatch {
    alignas(16) unsigned char state[kSysMonitorWatchStateBytes];
    int         count;
    SSysMonitor monitors[kSysMaxMonitors];
};

// Clears the record (closed, no monitors).
void Sys_MonitorWatchClear(SSysMonitorWatch* watch);
// Starts watching (X11: connects to the display named by $DISPLAY and
// listens for RandR's changes) and reads the list. False when no display can
// be opened (the record stays closed).
bool Sys_MonitorWatchOpen(SSysMonitorWatch* watch);
void Sys_MonitorWatchClose(SSysMonitorWatch* watch);
// Takes the announced changes; when one came, or the re-query time has
// passed, reads the list again. True when the list now differs from the one
// held before the call. Never blocks on anything but one round trip.
bool Sys_MonitorWatchPoll(SSysMonitorWatch* watch);

// The monitors of the desktop (X11: the default screen of $DISPLAY), read
// once (the first capacity of them); 0 without a display.
int Sys_GetMonitors(SSysMonitor* out, int capacity);

// True when two lists hold the same monitors in the same order.
bool Sys_SameMonitors(const SSysMonitor* a, int countA, const SSysMonitor* b, int countB);
