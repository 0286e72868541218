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
