// The monitors of the Windows desktop (see sys_monitors.h): the display
// monitors as EnumDisplayMonitors lists them, in virtual-screen coordinates.
// Windows announces a change only to a window (WM_DISPLAYCHANGE), so a watch
// reads the list again every kSysMonitorRequerySeconds; a reading is cheap.
#include "engine/platform/sys_monitors.h"

#include <windows.h>

#include <cstring>

#include "engine/platform/sys_time.h"

namespace {

// The watch's own record, kept inside the caller's opaque state bytes; nothing constructs it, so a
// zeroed watch reads as closed.
struct SWin32MonitorWatch {
    bool    open;
    int64_t nextQuery;   // Sys_Nanoseconds of the next reading
};
static_assert(sizeof(SWin32MonitorWatch) <= kSysMonitorWatchStateBytes, "the watch's record does not fit");

SWin32MonitorWatch* Own(SSysMonitorWatch* watch) { return reinterpret_cast<SWin32MonitorWatch*>(watch->state); }

struct SReading {
    SSysMonitor* out;
    int          capacity;
    int          count;
};

// Skips monitors whose info cannot be read or whose rectangle is empty, and stops the enumeration
// once capacity is full. A monitor with left -1920 and right 0 becomes x -1920, width 1920.
BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    SReading* reading = reinterpret_cast<SReading*>(data);
    MONITORINFO info;
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoA(monitor, &info)) return TRUE;
    const RECT& r = info.rcMonitor;
    if (r.right <= r.left || r.bottom <= r.top) return TRUE;
    if (reading->count >= reading->capacity) return FALSE;
    reading->out[reading->count++] = SSysMonitor{int32_t(r.left), int32_t(r.top), int32_t(r.right - r.left),
                                                 int32_t(r.bottom - r.top), (info.dwFlags & MONITORINFOF_PRIMARY) != 0};
    return TRUE;
}

// One monitor, the primary screen, when the system lists none.
int ReadMonitors(SSysMonitor* out, int capacity) {
    // With no room at all, nothing is enumerated and no fallback is written.
    if (capacity <= 0) return 0;
    SReading reading{out, capacity, 0};
    EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&reading));
    // The fallback takes its size from the system metrics and assumes the origin 0,0.
    if (reading.count == 0)
        out[reading.count++] = SSysMonitor{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), true};
    return reading.count;
}

// Seconds to nanoseconds: a setting of 2 gives 2,000,000,000.
int64_t RequeryInterval() { return int64_t(kSysMonitorRequerySeconds * 1e9); }

}  // namespace

void Sys_MonitorWatchClear(SSysMonitorWatch* watch) { memset(watch, 0, sizeof(*watch)); }

bool Sys_MonitorWatchOpen(SSysMonitorWatch* watch) {
    // Opening first wipes any earlier state, then reads the list at once; it cannot fail.
    Sys_MonitorWatchClose(watch);
    SWin32MonitorWatch* own = Own(watch);
    own->open = true;
    watch->count = ReadMonitors(watch->monitors, kSysMaxMonitors);
    own->nextQuery = Sys_Nanoseconds() + RequeryInterval();
    return true;
}

void Sys_MonitorWatchClose(SSysMonitorWatch* watch) { Sys_MonitorWatchClear(watch); }

// True only when a reading is due and it differs from the stored list; a closed or cleared watch
// always answers false.
bool Sys_MonitorWatchPoll(SSysMonitorWatch* watch) {
    SWin32MonitorWatch* own = Own(watch);
    if (!own->open) return false;
    const int64_t now = Sys_Nanoseconds();
    if (now < own->nextQuery) return false;
    own->nextQuery = now + RequeryInterval();
    // The fresh reading goes into a temporary so it can be compared with the stored list before
    // replacing it.
    SSysMonitor fresh[kSysMaxMonitors];
    const int count = ReadMonitors(fresh, kSysMaxMonitors);
    const bool changed = !Sys_SameMonitors(fresh, count, watch->monitors, watch->count);
    watch->count = count;
    memcpy(watch->monitors, fresh, sizeof(SSysMonitor) * size_t(count));
    return changed;
}

// A null array gives 0, as does a capacity of zero or less.
int Sys_GetMonitors(SSysMonitor* out, int capacity) { return out ? ReadMonitors(out, capacity) : 0; }
