// Paths of the Hollin suite's folders; the rule is in hollin_paths.h.
#include "catalogue/hollin_paths.h"

#include <cstdio>

#include "engine/platform/sys_files.h"
#include "engine/platform/sys_paths.h"

bool Hollin_JoinPath(char* out, int size, const char* folder, const char* name) {
    if (size <= 0) return false;
    int n = snprintf(out, size_t(size), "%s%c%s", folder, Sys_PathSeparator(), name);
    if (n < 0 || n >= size) {
        out[0] = 0;
        return false;
    }
    return true;
}

bool Hollin_GetSuiteFolder(char* out, int size) {
    char system[4096];
    if (!Sys_GetSystemFolder(system, int(sizeof(system)))) {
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
