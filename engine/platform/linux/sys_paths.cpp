/*
 * Finds the program's own path and folder through /proc/self/exe, and the user and shared data
 * folders through the XDG environment variables with the usual fallbacks under $HOME, writing each
 * into a caller's buffer of size bytes. Most functions return false and leave an empty string when
 * a source is missing or the result does not fit. Short and long paths are simply the existing
 * path, unchanged.
 */
#include "engine/platform/sys_paths.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "engine/base/types.h"

bool Sys_GetProgramPath(char* out, int size) {
    if (size <= 0) return false;
    char buf[4096];
    // readlink writes no terminator, so one byte is kept free; a target of 4095 bytes or more
    // comes back cut to 4095.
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
    // "/opt/game/bin/game" gives "/opt/game/bin", "/game" gives "/", and a path with no slash
    // gives ".".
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
    // XDG_DATA_HOME counts only when absolute; otherwise HOME=/home/u gives
    // "/home/u/.local/share". Here HOME needs only to be non-empty, unlike in ConfigHome.
    const char* xdg = getenv("XDG_DATA_HOME");
    const char* home = getenv("HOME");
    int n = -1;
    if (xdg && xdg[0] == '/')
        n = snprintf(out, size_t(size), "%s", xdg);
    else if (home && home[0])
        n = snprintf(out, size_t(size), "%s/.local/share", home);
    // n < 0 means neither variable was usable; n >= size means the text was cut.
    if (n < 0 || n >= size) {
        out[0] = 0;
        return false;
    }
    return true;
}

bool Sys_IsAbsolutePath(const char* name) { return name && name[0] == '/'; }

namespace {

// out = "<folder>/<application in lower case>"; false when it does not fit.
bool JoinLowerCase(char* out, int size, const char* folder, const char* application) {
    // "/home/u/.config" with "MyGame" gives "/home/u/.config/mygame"; only ASCII A to Z are
    // lowered, other bytes are copied as they are.
    int n = snprintf(out, size_t(size), "%s/", folder);
    if (n < 0 || n >= size) return false;
    for (const char* c = application; *c; ++c) {
        // One byte always stays free for the terminator written after the loop.
        if (n + 1 >= size) return false;
        out[n++] = (*c >= 'A' && *c <= 'Z') ? char(*c - 'A' + 'a') : *c;
    }
    out[n] = 0;
    return true;
}

// The folder of a user directory named by key ("XDG_PICTURES_DIR") in
// xdg-user-dirs' file: a line KEY="$HOME/..." or KEY="/...". False when the
// file has no usable line.
bool ReadUserDirsEntry(const char* configHome, const char* home, const char* key, char* out, int size) {
    char path[4096];
    int n = snprintf(path, sizeof(path), "%s/user-dirs.dirs", configHome);
    if (n < 0 || size_t(n) >= sizeof(path)) return false;
    FILE* file = fopen(path, "r");
    if (!file) return false;
    bool found = false;
    char line[4096];
    const size_t keyLength = strlen(key);
    while (!found && fgets(line, sizeof(line), file)) {
        const char* p = line;
        while (*p == ' ' || *p == '\t') ++p;
        if (strncmp(p, key, keyLength) != 0 || p[keyLength] != '=' || p[keyLength + 1] != '"') continue;
        p += keyLength + 2;
        const char* end = strchr(p, '"');
        if (!end) continue;
        const std::string_view value(p, size_t(end - p));
        int written = -1;
        // With home /home/u, "$HOME/Pictures" gives "/home/u/Pictures"; relative values are
        // ignored, and a value that does not fit lets the search go on to later lines, so the
        // first usable line wins.
        if (value.substr(0, 6) == "$HOME/")
            written = snprintf(out, size_t(size), "%s/%.*s", home, int(value.size() - 6), value.data() + 6);
        else if (value == "$HOME")
            continue;  // the home itself is no pictures folder
        else if (!value.empty() && value[0] == '/')
            written = snprintf(out, size_t(size), "%.*s", int(value.size()), value.data());
        found = written > 0 && written < size;
    }
    fclose(file);
    return found;
}

// $XDG_CONFIG_HOME when absolute, else $HOME/.config; false without either.
bool ConfigHome(char* out, int size) {
    const char* xdg = getenv("XDG_CONFIG_HOME");
    const char* home = getenv("HOME");
    int n = -1;
    if (xdg && xdg[0] == '/')
        n = snprintf(out, size_t(size), "%s", xdg);
    else if (home && home[0] == '/')
        n = snprintf(out, size_t(size), "%s/.config", home);
    return n > 0 && n < size;
}

}  // namespace

bool Sys_GetUserSettingsFolder(const char* application, char* out, int size) {
    if (!out || size <= 0) return false;
    out[0] = 0;
    char config[4096];
    if (!application || !application[0] || !ConfigHome(config, int(sizeof(config)))) return false;
    if (JoinLowerCase(out, size, config, application)) return true;
    out[0] = 0;
    return false;
}

bool Sys_GetUserPicturesFolder(const char* application, char* out, int size) {
    if (!out || size <= 0) return false;
    out[0] = 0;
    if (!application || !application[0]) return false;
    const char* home = getenv("HOME");
    const char* pictures = getenv("XDG_PICTURES_DIR");
    char folder[4096];
    char config[4096];
    // The order is XDG_PICTURES_DIR from the environment, then user-dirs.dirs, then
    // $HOME/Pictures. The application name is appended as given, not lowered as in the settings
    // folder.
    if (pictures && pictures[0] == '/') {
        CopyText(folder, sizeof(folder), pictures);
    } else if (!home || home[0] != '/') {
        return false;
    } else if (!ConfigHome(config, int(sizeof(config))) ||
               !ReadUserDirsEntry(config, home, "XDG_PICTURES_DIR", folder, int(sizeof(folder)))) {
        int n = snprintf(folder, sizeof(folder), "%s/Pictures", home);
        if (n < 0 || size_t(n) >= sizeof(folder)) return false;
    }
    int n = snprintf(out, size_t(size), "%s/%s", folder, application);
    if (n > 0 && n < size) return true;
    out[0] = 0;
    return false;
}

bool Sys_GetSharedDataFolder(int index, char* out, int size) {
    if (!out || size <= 0) return false;
    out[0] = 0;
    const char* dirs = getenv("XDG_DATA_DIRS");
    // The XDG default list, used when the variable is unset or empty.
    if (!dirs || !dirs[0]) dirs = "/usr/local/share/:/usr/share/";
    int found = 0;
    for (const char* p = dirs; *p;) {
        const char* end = strchr(p, ':');
        size_t length = end ? size_t(end - p) : strlen(p);
        while (length > 1 && p[length - 1] == '/') --length;   // without a trailing separator
        // index counts only non-empty absolute entries; with the default list, index 1 gives
        // "/usr/share", and relative or empty entries use up no index.
        if (length > 0 && p[0] == '/' && found++ == index) {
            // An entry too long for out ends the search with false; later entries are not tried.
            if (length >= size_t(size)) return false;
            memcpy(out, p, length);
            out[length] = 0;
            return true;
        }
        if (!end) break;
        p = end + 1;
    }
    return false;
}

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
    // access with F_OK only requires the path to exist; the path is returned unchanged.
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
