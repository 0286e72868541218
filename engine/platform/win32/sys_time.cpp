// The clock on Windows: the performance counter for the engine's times, the
// tick count for milliseconds.
#include "engine/platform/sys_time.h"

#include <windows.h>
// after windows.h, which it needs
#include <mmsystem.h>

#include <cstdio>

int64_t Sys_Nanoseconds() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        if (!QueryPerformanceFrequency(&f) || f.QuadPart <= 0) f.QuadPart = 1000;
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // Whole seconds and the remainder apart, so the product cannot overflow.
    const int64_t seconds = now.QuadPart / frequency.QuadPart;
    const int64_t rest = now.QuadPart % frequency.QuadPart;
    return seconds * 1000000000LL + rest * 1000000000LL / frequency.QuadPart;
}

// The system's tick count: milliseconds since the system started, wrapping
// after 49 days.
uint32_t Sys_Milliseconds() { return uint32_t(GetTickCount()); }

void Sys_Sleep(double seconds) {
    if (seconds <= 0) return;
    // The scheduler's tick is 15.6 ms unless a program asks for 1 ms, which
    // a program pacing itself at 30 frames per second needs.
    static const bool fineTimer = timeBeginPeriod(1) == TIMERR_NOERROR;
    (void)fineTimer;
    const int64_t until = Sys_Nanoseconds() + int64_t(seconds * 1e9);
    for (;;) {
        const int64_t left = until - Sys_Nanoseconds();
        if (left <= 0) return;
        Sleep(DWORD(left / 1000000));   // 0 gives up the rest of the time slice
    }
}

void Sys_LocalTimeText(char* out, int size) {
    static const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (!out || size <= 0) return;
    SYSTEMTIME local;
    GetLocalTime(&local);
    snprintf(out, size_t(size), "%s %s %2d %02d:%02d:%02d %04d", kDays[local.wDayOfWeek % 7],
             kMonths[(local.wMonth + 11) % 12], local.wDay, local.wHour, local.wMinute, local.wSecond,
             local.wYear);
}
