/*
 * Loads a set of shared libraries with dlopen and fills a table of named functions with their
 * addresses, writing the first failure to stderr together with the feature's name.
 * Sys_LibraryRedirect sets one file name that then replaces every listed name in later loads. A
 * load stops at the first library or function that fails, and nothing opened or written before it
 * is undone.
 */
#include "engine/platform/sys_library.h"

#include <dlfcn.h>

#include <cstdio>

namespace {

// A libraryCount outside 1 to 8 returns false before any library is opened.
constexpr int kMaxLibraries = 8;   // per feature
const char*   redirect = nullptr;

void Unavailable(const char* problem, const char* feature) {
    fprintf(stderr, "%s: %s unavailable.\n", problem, feature);
    fflush(stderr);
}

}  // namespace

void Sys_LibraryRedirect(const char* fileName) { redirect = fileName; }

bool Sys_LibraryLoad(const char* const* fileNames, int libraryCount, const SSysLibraryFunction* functions,
                     int functionCount, const char* feature) {
    void* libraries[kMaxLibraries] = {};
    if (libraryCount < 1 || libraryCount > kMaxLibraries) return false;
    for (int i = 0; i < libraryCount; ++i) {
        const char* fileName = redirect ? redirect : fileNames[i];
        // RTLD_NOW resolves every symbol at open, so a missing dependency fails here rather than
        // at a later call, and RTLD_GLOBAL lets libraries opened afterwards use this one's
        // symbols.
        libraries[i] = dlopen(fileName, RTLD_NOW | RTLD_GLOBAL);
        if (!libraries[i]) {
            const char* reason = dlerror();
            char problem[512];
            snprintf(problem, sizeof(problem), "Cannot load %s (%s)", fileName, reason ? reason : "not found");
            Unavailable(problem, feature);
            return false;
        }
    }
    for (int k = 0; k < functionCount; ++k) {
        const SSysLibraryFunction& f = functions[k];
        // An index outside 0 to libraryCount-1 is reported as not found, with "?" as the file.
        const bool listed = f.library >= 0 && f.library < libraryCount;
        void*      address = listed ? dlsym(libraries[f.library], f.name) : nullptr;
        if (!address) {
            char problem[512];
            const char* from = listed ? fileNames[f.library] : "?";
            snprintf(problem, sizeof(problem), "Cannot find %s in %s", f.name, from);
            Unavailable(problem, feature);
            return false;
        }
        *f.address = address;
    }
    return true;
}
