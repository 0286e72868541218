// The pictures folder on an arbitrary user-dirs.dirs: the input is written as
// the file under a scratch configuration folder and read as a run reads it.
// Whatever the file holds, the folder found is absolute, ends in the
// application's name and fits its buffer, or none is found.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/platform/sys_paths.h"

static std::string g_folder;

static void RemoveFolder() {
    unlink((g_folder + "/user-dirs.dirs").c_str());
    rmdir(g_folder.c_str());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (g_folder.empty()) {
        const char* tmp = getenv("TMPDIR");
        char pattern[512];
        snprintf(pattern, sizeof(pattern), "%s/user-dirs-fuzz-XXXXXX", tmp && tmp[0] ? tmp : "/tmp");
        if (!mkdtemp(pattern)) abort();
        g_folder = pattern;
        atexit(RemoveFolder);
        setenv("XDG_CONFIG_HOME", g_folder.c_str(), 1);
        setenv("HOME", "/home/fuzz", 1);
        unsetenv("XDG_PICTURES_DIR");
    }
    FILE* f = fopen((g_folder + "/user-dirs.dirs").c_str(), "wb");
    if (!f) abort();
    if (size) fwrite(data, 1, size, f);
    fclose(f);

    char out[256];
    memset(out, 'x', sizeof(out));
    if (Sys_GetUserPicturesFolder("Lumeria", out, int(sizeof(out)))) {
        const size_t length = strnlen(out, sizeof(out));
        if (length == sizeof(out) || out[0] != '/') abort();
        if (length < 8 || strcmp(out + length - 8, "/Lumeria") != 0) abort();
    } else if (out[0] != 0) {
        abort();
    }
    return 0;
}
