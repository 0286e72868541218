// What every monitor backend shares (see sys_monitors.h).

#include "engine/platform/sys_monitors.h"

// Compares field by field rather than byte by byte, so the padding after primary cannot make equal
// monitors differ.
bool Sys_SameMonitors(const SSysMonitor* a, int countA, const SSysMonitor* b, int countB) {
    // Lists of different lengths differ at once, and two empty lists are equal.
    if (countA != countB) return false;
    for (int i = 0; i < countA; ++i) {
        if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].width != b[i].width || a[i].height != b[i].height ||
            a[i].primary != b[i].primary)
            return false;
    }
    return true;
}
