// Libraries opened on first use, on Windows: LoadLibrary and GetProcAddress.
#include "engine/platform/sys_library.h"

#include <windows.h>

#include <cstdio>

#include "engine/platform/win32/win32_text.h"

namespace {

// Caps libraryCount, since the module handles sit in a fixed array of this size on the stack.
constexpr int kMaxLibraries = 8;   // per feature
// When set, every library slot loads this one file instead of its listed name, until another
// redirect replaces it.
const char*   redirect = nullptr;

void Unavailable(const char* problem, const char* feature) {
    fprintf(stderr, "%s: %s unavailable.\n", problem, feature);
    fflush(stderr);
}

}  // namespace

// Only the pointer is stored, so the string must stay alive for later loads; nullptr turns the
// redirect off.
void Sys_LibraryRedirect(const char* fileName) { redirect = fileName; }

bool Sys_LibraryLoad(const char* const* fileNames, int libraryCount, const SSysLibraryFunction* functions,
                     int functionCount, const char* feature) {
    HMODULE libraries[kMaxLibraries] = {};
    // A count outside 1..kMaxLibraries fails before anything loads, with no message.
    if (libraryCount < 1 || libraryCount > kMaxLibraries) return false;
    for (int i = 0; i < libraryCount; ++i) {
        const char* fileName = redirect ? redirect : fileNames[i];
        libraries[i] = LoadLibraryA(fileName);
        if (!libraries[i]) {
            char reason[256];
            Win32_ErrorText(GetLastError(), reason, int(sizeof(reason)));
            char problem[512];
            snprintf(problem, sizeof(problem), "Cannot load %s (%s)", fileName, reason);
            Unavailable(problem, feature);
            return false;
        }
    }
    // Each function names its library by index into fileNames; an index outside the loaded range
    // fails like a missing symbol and is reported as "?". Addresses already written stay written.
    for (int k = 0; k < functionCount; ++k) {
        const SSysLibraryFunction& f = functions[k];
        const bool listed = f.library >= 0 && f.library < libraryCount;
        FARPROC    address = listed ? GetProcAddress(libraries[f.library], f.name) : nullptr;
        if (!address) {
            char problem[512];
            snprintf(problem, sizeof(problem), "Cannot find %s in %s", f.name, listed ? fileNames[f.library] : "?");
            Unavailable(problem, feature);
            return false;
        }
        *f.address = reinterpret_cast<void*>(address);
    }
    return true;
}
