#include "engine/platform/sys_paths.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/base/types.h"

bool Sys_GetProgramPath(char* out, int size) {
    if (size <= 0) return false;
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) {
        out[0] = 0;
        return false;
    }
    buf[n] = 0;
    CopyText(out, size_t(size), buf);
    return true;
}

bool Sys_GetProgramFolder(char* out, int size) {
    if (!Sys_GetProgramPath(out, size)) return false;
    char* slash = strrchr(out, '/');
    if (!slash) {
        CopyText(out, size_t(size), ".");
        return true;
    }
    if (slash == out)
        out[1] = 0;  // the root folder keeps its slash
    else
        *slash = 0;
    return true;
}

bool Sys_GetSystemFolder(char* out, int size) {
    if (size <= 0) return false;
    const char* xdg = getenv("XDG_DATA_HOME");
    const char* home = getenv("HOME");
    int n = -1;
    if (xdg && xdg[0] == '/')
        n = snprintf(out, size_t(size), "%s", xdg);
    else if (home && home[0])
        n = snprintf(out, size_t(size), "%s/.local/share", home);
    if (n < 0 || n >= size) {
        out[0] = 0;
        return false;
    }
    return true;
}

bool Sys_IsAbsolutePath(const char* name) { return name && name[0] == '/'; }

bool Sys_GetCurrentFolder(char* out, int size) {
    if (!out || size <= 0) return false;
    if (!getcwd(out, size_t(size))) {
        out[0] = 0;
        return false;
    }
    return true;
}

// Linux has no short names: an existing file's path is kept as it is.
static bool ExistingPathAsItIs(const char* path, char* out, int size) {
    if (!out || size <= 0) return false;
    out[0] = 0;
    if (!path || !path[0] || access(path, F_OK) != 0) return false;
    const int n = snprintf(out, size_t(size), "%s", path);
    if (n < 0 || n >= size) {
        out[0] = 0;
        return false;
    }
    return true;
}

bool Sys_GetShortPath(const char* path, char* out, int size) { return ExistingPathAsItIs(path, out, size); }

bool Sys_GetLongPath(const char* path, char* out, int size) { return ExistingPathAsItIs(path, out, size); }
