#pragma once
// Monotonic clock and sleeping. Every time the engine measures comes from here.
#include <cstdint>

int64_t  Sys_Nanoseconds();   // monotonic clock, nanoseconds since an arbitrary start
// Milliseconds of a monotonic clock, wrapping after 49 days: the clock above
// on Linux, the system's tick count on Windows.
uint32_t Sys_Milliseconds();
void     Sys_Sleep(double seconds);
// Local time as the 24-character text "Wed Apr 28 08:43:43 2004".
void     Sys_LocalTimeText(char* out, int size);
