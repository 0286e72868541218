/*
 * Opens shared libraries with dlopen and looks up their functions with dlsym. Each failure is
 * reported on standard error, naming the feature it makes unavailable.
 */
#include "engine/platform/sys_library.h"

#include <dlfcn.h>

#include <cstdio>

namespace {
const char* redirect = nullptr;
}

// Keeps the pointer, not a copy, so the string must outlive later opens.
void Sys_LibraryRedirect(const char* fileName) { redirect = fileName; }

void* Sys_LibraryOpen(const char* fileName, const char* feature) {
    if (redirect) fileName = redirect;
    // RTLD_NOW resolves every symbol at once, so an unresolved one fails here. RTLD_GLOBAL makes
    // the library's symbols visible to libraries loaded later.
    void* library = dlopen(fileName, RTLD_NOW | RTLD_GLOBAL);
    if (!library) {
        const char* reason = dlerror();
        fprintf(stderr, "Cannot load %s (%s): %s unavailable.\n", fileName, reason ? reason : "not found", feature);
        fflush(stderr);
    }
    return library;
}

void* Sys_LibraryFunction(void* library, const char* fileName, const char* name, const char* feature) {
    // Clears any pending error state before the lookup.
    dlerror();
    // A null library skips dlsym and is reported as a missing function.
    void* function = library ? dlsym(library, name) : nullptr;
    if (!function) {
        fprintf(stderr, "Cannot find %s in %s: %s unavailable.\n", name, fileName, feature);
        fflush(stderr);
    }
    return function;
}
