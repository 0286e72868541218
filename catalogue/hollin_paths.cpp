// Paths of the Hollin suite's folders; the rule is in hollin_paths.h.
#include "catalogue/hollin_paths.h"

#include <cstdio>
#include <cstring>

#include "engine/base/types.h"

#include "engine/platform/sys_files.h"
#include "engine/platform/sys_paths.h"

// Builds the suite's folder paths from the platform's folders and chooses between the user's copy
// of a file and the shared copies. Paths are composed in a chain: the system folder, then the
// suite folder, then the DataBase folder, each step joined by Hollin_JoinPath. Shared folders are
// enumerated by index, and only the ones that exist are counted. The "For" and "File" look-ups try
// the user's folder first, then each shared folder in order, then fall back to the user's path.
bool Hollin_JoinPath(char* out, int size, const char* folder, const char* name) {
    if (size <= 0) return false;
    // snprintf returns the length the full path would need. With size 10, a 9-character result
    // fits, while a 10-character one fails because it leaves no room for the terminator.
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

// The index counts existing folders only: if just shared folders 0 and 2 hold "hollin", index 1
// gives folder 2. The loop ends when the platform reports no more shared folders.
bool Hollin_GetSharedSuiteFolder(int index, char* out, int size) {
    if (size > 0) out[0] = 0;
    char shared[4096];
    int found = 0;
    for (int i = 0; Sys_GetSharedDataFolder(i, shared, int(sizeof(shared))); ++i) {
        char folder[4096];
        if (!Hollin_JoinPath(folder, int(sizeof(folder)), shared, "hollin") || !Sys_PathExists(folder)) continue;
        if (found++ == index) return Hollin_JoinPath(out, size, shared, "hollin");
    }
    return false;
}

bool Hollin_GetSharedDataBaseFolder(int index, char* out, int size) {
    if (size > 0) out[0] = 0;
    char suite[4096];
    int found = 0;
    // Each step rescans the shared suite folders from the start and keeps only those that contain
    // a DataBase folder.
    for (int i = 0; Hollin_GetSharedSuiteFolder(i, suite, int(sizeof(suite))); ++i) {
        char folder[4096];
        if (!Hollin_JoinPath(folder, int(sizeof(folder)), suite, "DataBase") || !Sys_PathExists(folder)) continue;
        if (found++ == index) return Hollin_JoinPath(out, size, suite, "DataBase");
    }
    return false;
}

bool Hollin_GetDataBaseFolderFor(const char* fileName, char* out, int size) {
    const bool user = Hollin_GetDataBaseFolder(out, size);
    char path[4096];
    // out already holds the user's folder here, so a hit in the user's folder returns it
    // unchanged.
    if (user && Hollin_JoinPath(path, int(sizeof(path)), out, fileName) && Sys_IsFile(path)) return true;
    char shared[4096];
    for (int i = 0; Hollin_GetSharedDataBaseFolder(i, shared, int(sizeof(shared))); ++i)
        if (Hollin_JoinPath(path, int(sizeof(path)), shared, fileName) && Sys_IsFile(path) &&
            strlen(shared) < size_t(size)) {
            CopyText(out, size_t(size), shared);
            return true;
        }
    // Fetches the user's folder again for the fallback. If it could not be found, out was already
    // cleared and the result is false.
    return user && Hollin_GetDataBaseFolder(out, size);
}

bool Hollin_GetSuiteFile(const char* name, char* out, int size) {
    char suite[4096];
    // Sys_PathExists accepts folders as well as files, so a name such as "Help" is found too.
    const bool user = Hollin_GetSuiteFolder(suite, int(sizeof(suite))) && Hollin_JoinPath(out, size, suite, name);
    if (user && Sys_PathExists(out)) return true;
    char shared[4096], path[4096];
    for (int i = 0; Hollin_GetSharedSuiteFolder(i, shared, int(sizeof(shared))); ++i)
        if (Hollin_JoinPath(path, int(sizeof(path)), shared, name) && Sys_PathExists(path) &&
            strlen(path) < size_t(size)) {
            CopyText(out, size_t(size), path);
            return true;
        }
    // The fallback returns the user's path even when nothing exists there yet.
    return user && Hollin_JoinPath(out, size, suite, name);
}
