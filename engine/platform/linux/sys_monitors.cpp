// The monitors of the X screen (see sys_monitors.h for the contract).

#include "engine/platform/sys_monitors.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstring>

#include "engine/platform/sys_time.h"

namespace {

// The watch's own record inside SSysMonitorWatch::state.
struct SLinuxMonitorWatch {
    // Null after Sys_MonitorWatchClear, which is how Poll and Close recognise a watch that is not
    // open.
    Display* display;     // our own Xlib connection, null when closed
    Window   root;
    bool     randr;       // the server has RandR 1.5
    int      eventBase;   // RandR's first event code
    // Poll rereads the list once this time is reached even without a RandR event, so changes the
    // server never announces still show up within kSysMonitorRequerySeconds.
    int64_t  nextQuery;   // Sys_Nanoseconds of the next timed reading
};
// The record lives in the watch's own state bytes, so opening allocates nothing; the assert keeps
// it from running past them.
static_assert(sizeof(SLinuxMonitorWatch) <= kSysMonitorWatchStateBytes, "the watch's record does not fit");

SLinuxMonitorWatch* Own(SSysMonitorWatch* watch) { return reinterpret_cast<SLinuxMonitorWatch*>(watch->state); }

// Reads the list of the screen of root on display into out; one monitor, the
// whole screen, when RandR gives none.
int ReadMonitors(Display* display, Window root, bool randr, SSysMonitor* out, int capacity) {
    int count = 0;
    if (randr && capacity > 0) {
        int found = 0;
        XRRMonitorInfo* list = XRRGetMonitors(display, root, True, &found);
        for (int i = 0; list && i < found && count < capacity; ++i) {
            // Monitors with a zero or negative size are skipped; with its third argument True,
            // XRRGetMonitors lists only active monitors.
            if (list[i].width <= 0 || list[i].height <= 0) continue;
            out[count++] = SSysMonitor{list[i].x, list[i].y, list[i].width, list[i].height, list[i].primary != 0};
        }
        if (list) XRRFreeMonitors(list);
    }
    // Without RandR, without a list, or with every entry skipped, the whole root window becomes
    // one primary monitor at 0,0 (0 by 0 if its attributes cannot be read); 0 comes back only when
    // capacity is not positive.
    if (count == 0 && capacity > 0) {
        XWindowAttributes attributes;
        int width = 0, height = 0;
        if (XGetWindowAttributes(display, root, &attributes)) {
            width = attributes.width;
            height = attributes.height;
        }
        out[count++] = SSysMonitor{0, 0, width, height, true};
    }
    return count;
}

bool HasRandr15(Display* display, int* eventBase) {
    int errorBase = 0, major = 0, minor = 0;
    if (!XRRQueryExtension(display, eventBase, &errorBase)) return false;
    if (!XRRQueryVersion(display, &major, &minor)) return false;
    // XRRGetMonitors first appeared in RandR 1.5: version 1.4 gives false, 1.5 or 2.0 gives true.
    return major > 1 || (major == 1 && minor >= 5);
}

// Seconds to nanoseconds: 2 seconds would give 2,000,000,000.
int64_t RequeryInterval() { return int64_t(kSysMonitorRequerySeconds * 1e9); }

}  // namespace

void Sys_MonitorWatchClear(SSysMonitorWatch* watch) {
    memset(watch, 0, sizeof(*watch));
}

bool Sys_MonitorWatchOpen(SSysMonitorWatch* watch) {
    // Any earlier connection is closed first, so the watch must be cleared or opened beforehand;
    // uninitialised state bytes would pass for an open display.
    Sys_MonitorWatchClose(watch);
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    SLinuxMonitorWatch* own = Own(watch);
    own->display = display;
    own->root = DefaultRootWindow(display);
    own->randr = HasRandr15(display, &own->eventBase);
    if (own->randr)
        XRRSelectInput(display, own->root, RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    watch->count = ReadMonitors(display, own->root, own->randr, watch->monitors, kSysMaxMonitors);
    own->nextQuery = Sys_Nanoseconds() + RequeryInterval();
    return true;
}

void Sys_MonitorWatchClose(SSysMonitorWatch* watch) {
    if (Own(watch)->display) XCloseDisplay(Own(watch)->display);
    Sys_MonitorWatchClear(watch);
}

bool Sys_MonitorWatchPoll(SSysMonitorWatch* watch) {
    SLinuxMonitorWatch* own = Own(watch);
    Display* display = own->display;
    if (!display) return false;
    bool announced = false;
    // Every pending event is taken, RandR or not; XRRUpdateConfiguration keeps Xlib's cached
    // screen size current.
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        // The range covers RRScreenChangeNotify (eventBase) and RRNotify (eventBase + 1), which
        // carries the CRTC and output changes.
        if (own->randr && event.type >= own->eventBase && event.type <= own->eventBase + RRNotify) {
            XRRUpdateConfiguration(&event);
            announced = true;
        }
    }
    const int64_t now = Sys_Nanoseconds();
    if (!announced && now < own->nextQuery) return false;
    own->nextQuery = now + RequeryInterval();
    SSysMonitor fresh[kSysMaxMonitors];
    const int count = ReadMonitors(display, own->root, own->randr, fresh, kSysMaxMonitors);
    // The stored list is replaced in any case; true only when the new reading differs from it.
    const bool changed = !Sys_SameMonitors(fresh, count, watch->monitors, watch->count);
    watch->count = count;
    memcpy(watch->monitors, fresh, sizeof(SSysMonitor) * size_t(count));
    return changed;
}

int Sys_GetMonitors(SSysMonitor* out, int capacity) {
    // A short-lived connection serves one reading; 0 when no display opens, else at most capacity
    // monitors are copied.
    SSysMonitorWatch watch;
    Sys_MonitorWatchClear(&watch);
    if (!Sys_MonitorWatchOpen(&watch)) return 0;
    const int count = watch.count < capacity ? watch.count : capacity;
    memcpy(out, watch.monitors, sizeof(SSysMonitor) * size_t(count > 0 ? count : 0));
    Sys_MonitorWatchClose(&watch);
    return count;
}
