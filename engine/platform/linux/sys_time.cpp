/*
 * Reads the monotonic clock, sleeps for fractional seconds and formats local time as text;
 * milliseconds derive from the nanosecond clock.
 */
#include "engine/platform/sys_time.h"

#include <cstdio>
#include <ctime>

int64_t Sys_Nanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// The 32-bit result wraps after about 49.7 days.
uint32_t Sys_Milliseconds() { return uint32_t(Sys_Nanoseconds() / 1000000LL); }

void Sys_Sleep(double seconds) {
    if (seconds <= 0) return;
    timespec ts{};
    ts.tv_sec = time_t(seconds);
    // For example, 1.25 seconds gives 1 second and 250000000 nanoseconds.
    ts.tv_nsec = long((seconds - double(ts.tv_sec)) * 1e9);
    // An interrupted nanosleep writes the time left into ts, so each retry sleeps only the rest.
    while (nanosleep(&ts, &ts) != 0) {
    }
}

void Sys_LocalTimeText(char* out, int size) {
    static const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    // The modulos keep the table indices in range.
    snprintf(out, size_t(size), "%s %s %2d %02d:%02d:%02d %04d", kDays[local.tm_wday % 7],
             kMonths[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
             local.tm_year + 1900);
}
