#pragma once
// Small helpers the Win32 backend files share (private to the backend).

#include <cstdint>

// The system's text for an error code (GetLastError), without its line end;
// "error <code>" when the system has none.
void Win32_ErrorText(uint32_t code, char* out, int size);
