// Paths of the Hollin suite's folders; the rule is in hollin_paths.h.
#include "catalogue/hollin_paths.h"

#include <cstdio>
#include <cstdlib>

bool Hollin_JoinPath(char* out, int size, const char* folder, const char* name) {
    if (size <= 0) return false;
    int n = snprintf(out, size_t(size), "%s/%s", folder, name);
    if (n < 0 || n >= size) {
        out[0] = 0;
        return false;
    }
    return true;
}

bool Hollin_GetSystemFolder(char* out, int size) {
    if (size <= 0) return false;
    const char* xdg = getenv("XDG_DATA_HOME");
    int n = -1;
    if (xdg && xdg[0] == '/') {
        n = snprintf(out, size_t(size), "%s", xdg);
    } else {
        const char* home = getenv("HOME");
        if (home && home[0]) n = snprintf(out, size_t(size), "%s/.local/share", home);
    }
    if (n < 0 || n >= size) {
        out[0] = 0;
        return false;
    }
    return true;
}

bool Hollin_GetSuiteFolder(char* out, int size) {
    char system[4096];
    if (!Hollin_GetSystemFolder(system, int(sizeof(system)))) {
        if (size > 0) out[0] = 0;
        return false;
    }
    return Hollin_JoinPath(out, size, system, "Hollin");
}

bool Hollin_GetDataBaseFolder(char* out, int size) {
    char suite[4096];
    if (!Hollin_GetSuiteFolder(suite, int(sizeof(suite)))) {
        if (size > 0) out[0] = 0;
        return false;
    }
    return Hollin_JoinPath(out, size, suite, "DataBase");
}
