// Where things live on Windows (see sys_paths.h).
#include "engine/platform/sys_paths.h"

#include <windows.h>
// after windows.h, which it needs
#include <shlobj.h>

#include <cstdio>
#include <cstring>

#include "engine/base/types.h"
#include "engine/platform/sys_files.h"

namespace {

// Copies text into out; false (out empty) when it does not fit.
bool Fit(const char* text, char* out, int size) {
    // snprintf returns the full length, so n >= size means truncation: a 10-character text in a
    // size of 10 gives n = 10, and out is emptied rather than left cut short. The caller must pass
    // size > 0.
    const int n = snprintf(out, size_t(size), "%s", text);
    if (n < 0 || n >= size) {
        out[0] = 0;
        return false;
    }
    return true;
}

}  // namespace

bool Sys_GetProgramPath(char* out, int size) {
    if (!out || size <= 0) return false;
    char path[32768];
    const DWORD n = GetModuleFileNameA(nullptr, path, DWORD(sizeof(path)));
    // On truncation GetModuleFileNameA returns the buffer size itself, so n >= sizeof(path)
    // rejects it.
    if (n == 0 || n >= sizeof(path)) {
        out[0] = 0;
        return false;
    }
    CopyText(out, size_t(size), path);
    return true;
}

// The folder ends at the last separator of either kind: "C:\Games\run.exe" gives "C:\Games", and a
// name with no separator gives ".".
bool Sys_GetProgramFolder(char* out, int size) {
    if (!Sys_GetProgramPath(out, size)) return false;
    char* slash = strrchr(out, '\\');
    char* other = strrchr(out, '/');
    if (other > slash) slash = other;
    if (!slash) {
        CopyText(out, size_t(size), ".");
        return true;
    }
    if (slash == out + 2 && out[1] == ':')
        slash[1] = 0;   // a drive's root keeps its backslash: "C:\"
    else
        *slash = 0;
    return true;
}

bool Sys_GetSystemFolder(char* out, int size) {
    if (!out || size <= 0) return false;
    out[0] = 0;
    char folder[MAX_PATH + 1];
    const UINT n = GetSystemDirectoryA(folder, UINT(sizeof(folder)));
    // When the buffer is too small, the call returns the size it needs, which is larger, so the
    // test rejects it.
    if (n == 0 || n >= sizeof(folder)) return false;
    return Fit(folder, out, size);
}

bool Sys_IsAbsolutePath(const char* name) {
    if (!name || !name[0]) return false;
    // A colon in the second place alone counts, so "C:foo" passes; a single leading separator such
    // as "\dir" does not.
    return name[1] == ':' || ((name[0] == '\\' || name[0] == '/') && (name[1] == '\\' || name[1] == '/'));
}

bool Sys_GetCurrentFolder(char* out, int size) {
    if (!out || size <= 0) return false;
    const DWORD n = GetCurrentDirectoryA(DWORD(size), out);
    // A short buffer makes the call return the size it needs, including the terminator, so n >=
    // size fails and out is emptied.
    if (n == 0 || n >= DWORD(size)) {
        out[0] = 0;
        return false;
    }
    return true;
}

bool Sys_GetUserSettingsFolder(const char* application, char* out, int size) {
    if (!out || size <= 0) return false;
    out[0] = 0;
    if (!application || !application[0]) return false;
    char appData[MAX_PATH];
    if (SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData) != S_OK || !appData[0])
        return false;
    char suite[MAX_PATH + 16];
    // The folder is the roaming application data folder, then a fixed suite folder, then
    // application; the extra 16 characters of suite leave room for the suite name and a separator.
    return Sys_JoinPath(appData, "Hollin", suite, int(sizeof(suite))) && Sys_JoinPath(suite, application, out, size);
}

bool Sys_GetShortPath(const char* path, char* out, int size) {
    if (!out || size <= 0) return false;
    out[0] = 0;
    if (!path || !path[0]) return false;
    char shortPath[32768];
    const DWORD n = GetShortPathNameA(path, shortPath, DWORD(sizeof(shortPath)));
    // A return of the buffer size or more is the size needed, not a result.
    if (n == 0 || n >= sizeof(shortPath)) return false;
    return Fit(shortPath, out, size);
}

bool Sys_GetLongPath(const char* path, char* out, int size) {
    if (!out || size <= 0) return false;
    out[0] = 0;
    if (!path || !path[0]) return false;
    char longPath[32768];
    const DWORD n = GetLongPathNameA(path, longPath, DWORD(sizeof(longPath)));
    if (n == 0 || n >= sizeof(longPath)) return false;
    return Fit(longPath, out, size);
}

bool Sys_GetUserPicturesFolder(const char* application, char* out, int size) {
    if (!out || size <= 0) return false;
    out[0] = 0;
    if (!application || !application[0]) return false;
    char pictures[MAX_PATH];
    if (SHGetFolderPathA(nullptr, CSIDL_MYPICTURES, nullptr, SHGFP_TYPE_CURRENT, pictures) != S_OK || !pictures[0])
        return false;
    // Unlike the settings folder, no suite folder sits between the pictures folder and
    // application.
    return Sys_JoinPath(pictures, application, out, size);
}

// Windows keeps the suite's shared catalogue in the system folder itself,
// which every user reads: there is no further shared data folder to search.
bool Sys_GetSharedDataFolder(int, char* out, int size) {
    // The folder number is ignored; out is emptied whenever it can hold anything.
    if (out && size > 0) out[0] = 0;
    return false;
}
