#pragma once
// The monitors of the X screen.
//
// A monitor is a rectangle of the root window that the desktop treats as one
// screen: RandR 1.5's monitor list (XRRGetMonitors), which also holds the
// monitors that a user sets by hand (xrandr --setmonitor). A server without
// RandR 1.5, or one whose list is empty, has one monitor: the whole screen.
//
// A watch keeps a connection of its own, listens for RandR's screen, output
// and CRTC changes, and reads the list again when one arrives and, because
// not every change is announced (a monitor set by hand is not), at least
// every kSysMonitorRequerySeconds.

#include <cstdint>

constexpr int    kSysMaxMonitors = 16;
constexpr double kSysMonitorRequerySeconds = 0.5;

// A monitor in root-window coordinates (y down).
struct SSysMonitor {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    bool    primary;
};

struct SSysMonitorWatch {
    void*         display;     // our own Xlib connection, null when closed
    unsigned long root;
    bool          randr;       // the server has RandR 1.5
    int           eventBase;   // RandR's first event code
    int64_t       nextQuery;   // Sys_Nanoseconds of the next timed reading
    int           count;
    SSysMonitor   monitors[kSysMaxMonitors];
};

// Clears the record (closed, no monitors).
void Sys_MonitorWatchClear(SSysMonitorWatch* watch);
// Connects to the display named by $DISPLAY, listens for RandR's changes and
// reads the list. False when no display can be opened (the record stays closed).
bool Sys_MonitorWatchOpen(SSysMonitorWatch* watch);
void Sys_MonitorWatchClose(SSysMonitorWatch* watch);
// Reads the waiting RandR events; when one came, or the re-query time has
// passed, reads the list again. True when the list now differs from the one
// held before the call. Never blocks on anything but one round trip.
bool Sys_MonitorWatchPoll(SSysMonitorWatch* watch);

// The monitors of the default screen of $DISPLAY, read once (the first
// capacity of them); 0 without a display.
int Sys_GetMonitors(SSysMonitor* out, int capacity);
