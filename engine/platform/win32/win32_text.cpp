/*
 * Turns a Windows error code into the system's message in the caller's buffer, trimming trailing
 * line ends, spaces and dots, with "error <code>" as the fallback.
 */
#include "engine/platform/win32/win32_text.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

void Win32_ErrorText(uint32_t code, char* out, int size) {
    if (!out || size <= 0) return;
    out[0] = 0;
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, out,
                             DWORD(size), nullptr);
    while (n > 0 && (out[n - 1] == '\n' || out[n - 1] == '\r' || out[n - 1] == ' ' || out[n - 1] == '.')) out[--n] = 0;
    // Reached when the system has no text for the code, or when trimming removed every character.
    if (n == 0) snprintf(out, size_t(size), "error %lu", static_cast<unsigned long>(code));
}
