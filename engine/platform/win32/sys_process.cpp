// Starting programs on Windows (see sys_process.h). A Windows program gets one
// command line, not an argument vector: each argument is quoted here so that
// the C runtime's parser (and CommandLineToArgvW) gives back exactly the
// argument handed over, whatever spaces, quotes and backslashes it holds.
#include "engine/platform/sys_process.h"

#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <cstdlib>
#include <cstring>

#include "engine/platform/win32/win32_process.h"

namespace {

constexpr int kMaxChildren = 32;
HANDLE        children[kMaxChildren];

void Remember(HANDLE process) {
    for (HANDLE& child : children) {
        if (!child) {
            child = process;
            return;
        }
    }
    CloseHandle(process);   // a full table just stops remembering
}

// Appends text to line (length *used of size); false when it does not fit.
bool Put(char* line, int size, int* used, const char* text, int count) {
    if (*used + count >= size) return false;
    memcpy(line + *used, text, size_t(count));
    *used += count;
    line[*used] = 0;
    return true;
}

bool PutRepeated(char* line, int size, int* used, char c, int count) {
    for (int i = 0; i < count; ++i)
        if (!Put(line, size, used, &c, 1)) return false;
    return true;
}

}  // namespace

// One argument as the runtime's parser reads it back: unquoted when it has no
// space, tab, newline or quote and is not empty; else in quotes, with each
// quote preceded by a backslash, the backslashes before a quote doubled, and
// the backslashes before the closing quote doubled.
bool Win32_QuoteArgument(const char* argument, char* line, int size, int* used) {
    if (argument[0] && !strpbrk(argument, " \t\n\v\""))
        return Put(line, size, used, argument, int(strlen(argument)));
    if (!Put(line, size, used, "\"", 1)) return false;
    for (const char* c = argument;; ++c) {
        int backslashes = 0;
        while (*c == '\\') {
            ++backslashes;
            ++c;
        }
        if (!*c) {
            if (!PutRepeated(line, size, used, '\\', backslashes * 2)) return false;
            break;
        }
        if (*c == '"') {
            if (!PutRepeated(line, size, used, '\\', backslashes * 2 + 1) || !Put(line, size, used, "\"", 1))
                return false;
        } else {
            if (!PutRepeated(line, size, used, '\\', backslashes) || !Put(line, size, used, c, 1)) return false;
        }
    }
    return Put(line, size, used, "\"", 1);
}

bool Win32_CommandLine(const char* program, const char* const* args, char* line, int size) {
    if (!line || size <= 0) return false;
    line[0] = 0;
    int used = 0;
    if (!Win32_QuoteArgument(program, line, size, &used)) return false;
    for (int i = 0; args && args[i]; ++i) {
        if (!Put(line, size, &used, " ", 1) || !Win32_QuoteArgument(args[i], line, size, &used)) return false;
    }
    return true;
}

void Sys_ReapPrograms() {
    for (HANDLE& child : children) {
        if (child && WaitForSingleObject(child, 0) == WAIT_OBJECT_0) {
            CloseHandle(child);
            child = nullptr;
        }
    }
}

bool Sys_StartProgram(const char* path, const char* const* args, bool hidden) {
    if (!path || !path[0]) return false;
    Sys_ReapPrograms();
    char line[32768];
    if (!Win32_CommandLine(path, args, line, int(sizeof(line)))) return false;
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    DWORD flags = 0;
    HANDLE nothing = INVALID_HANDLE_VALUE;
    if (hidden) {
        // Standard streams to NUL, no console and no window shown.
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        nothing = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                              OPEN_EXISTING, 0, nullptr);
        startup.dwFlags = STARTF_USESHOWWINDOW | (nothing != INVALID_HANDLE_VALUE ? STARTF_USESTDHANDLES : 0);
        startup.wShowWindow = SW_HIDE;
        startup.hStdInput = startup.hStdOutput = startup.hStdError = nothing;
        flags = CREATE_NO_WINDOW;
    }
    PROCESS_INFORMATION started{};
    const BOOL ok = CreateProcessA(path, line, nullptr, nullptr, hidden && nothing != INVALID_HANDLE_VALUE, flags,
                                   nullptr, nullptr, &startup, &started);
    if (nothing != INVALID_HANDLE_VALUE) CloseHandle(nothing);
    if (!ok) return false;
    CloseHandle(started.hThread);
    Remember(started.hProcess);
    return true;
}

// The shell opens the address with the program the user chose for it.
bool Sys_OpenAddress(const char* address) {
    if (!address || !address[0]) return false;
    const HINSTANCE result = ShellExecuteA(nullptr, "open", address, nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(result) > 32;
}

bool Sys_IsProcessRunning(long pid) {
    if (pid <= 0) return false;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process) return GetLastError() == ERROR_ACCESS_DENIED;   // there, but another user's
    DWORD code = 0;
    const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
}

// Both the process's environment block (which started programs inherit) and
// the C runtime's copy (which getenv reads).
bool Sys_SetEnvironment(const char* name, const char* value) {
    if (!name || !name[0] || !value) return false;
    return SetEnvironmentVariableA(name, value) && _putenv_s(name, value) == 0;
}
