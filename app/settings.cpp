#include "app/settings.h"

#include <cstdio>
#include <cstring>

#include "engine/core/config.h"
#include "engine/core/resolutions.h"
#include "engine/platform/sys_files.h"

void GetSettingsPaths(const char* folder, const char* appName, char* datPath, char* iniPath, int size) {
    snprintf(datPath, size_t(size), "%s%c%s.dat", folder, Sys_PathSeparator(), appName);
    snprintf(iniPath, size_t(size), "%s%c%s.ini", folder, Sys_PathSeparator(), appName);
}

void GetWallpaperSettingsPaths(const char* folder, const char* appName, char* datPath, char* iniPath, int size) {
    snprintf(datPath, size_t(size), "%s%c%sWallpaper.dat", folder, Sys_PathSeparator(), appName);
    snprintf(iniPath, size_t(size), "%s%c%sWallpaper.ini", folder, Sys_PathSeparator(), appName);
}

void SetDefaultScreensaverSettings(SScreensaverSettings* settings) {
    memset(settings, 0, sizeof(*settings));
    settings->resolutionIndex = kDefaultResolutionRow;
    settings->colorDepthIndex = 1;
    settings->mute = 0;
    settings->playOriginalSoundtrack = 1;
    settings->exitCondition = 3;
    settings->showMouseCursor = 0;
}

// Reads up to size bytes of path into block (a shorter file fills only its
// first bytes; the rest stays zero). False when the file cannot be opened.
static bool ReadBlock(const char* path, void* block, size_t size) {
    memset(block, 0, size);
    FILE* f = fopen(path, "rb");
    if (!f) return false;
    size_t got = fread(block, 1, size, f);
    (void)got;
    fclose(f);
    return true;
}

// A 0-or-1 field: anything else is the default.
static void RepairFlag(int32_t* field, int32_t fallback) {
    if (*field != 0 && *field != 1) *field = fallback;
}

void RepairScreensaverSettings(SScreensaverSettings* settings) {
    SScreensaverSettings defaults;
    SetDefaultScreensaverSettings(&defaults);
    if (settings->resolutionIndex < 0 || settings->resolutionIndex >= kNamedResolutionCount)
        settings->resolutionIndex = defaults.resolutionIndex;
    RepairFlag(&settings->mute, defaults.mute);
    RepairFlag(&settings->playOriginalSoundtrack, defaults.playOriginalSoundtrack);
    if (settings->exitCondition < 0 || settings->exitCondition > 3) settings->exitCondition = defaults.exitCondition;
    if (settings->showMouseCursor > 1) settings->showMouseCursor = defaults.showMouseCursor;
    // The path is a text of at most 255 characters, whatever the file held.
    settings->userSoundtrackPath[sizeof(settings->userSoundtrackPath) - 1] = 0;
}

void RepairWallpaperSettings(SWallpaperSettings* settings) {
    RepairFlag(&settings->mute, 0);
    RepairFlag(&settings->playOriginalSoundtrack, 1);
    settings->userSoundtrackPath[sizeof(settings->userSoundtrackPath) - 1] = 0;
}

void LoadScreensaverSettings(const char* datPath, const char* iniPath, SScreensaverSettings* settings) {
    if (ReadBlock(datPath, settings, sizeof(*settings))) {
        RepairScreensaverSettings(settings);
        return;
    }
    SetDefaultScreensaverSettings(settings);
    SaveScreensaverSettings(datPath, iniPath, *settings);
}

void LoadWallpaperSettings(const char* datPath, SWallpaperSettings* settings) {
    if (!ReadBlock(datPath, settings, sizeof(*settings))) settings->playOriginalSoundtrack = 1;
    RepairWallpaperSettings(settings);
}

// Both files are written through the platform's file streams, which replace
// a file only once it is complete.
static bool WriteWhole(const char* path, const void* data, size_t size) {
    SSysFile* file = Sys_OpenFile(path, "wb");
    if (!file) return false;
    bool written = Sys_WriteFile(file, data, size) == size;
    return Sys_CloseFile(file) && written;
}

// The three sound lines; a path holding white space is quoted so that the
// configuration reader takes it whole.
static int FormatSoundText(char* out, size_t size, int32_t mute, int32_t original, const char* path) {
    char value[kMaxText + 2];
    ConfigQuoteText(path, value, int(sizeof(value)));
    return snprintf(out, size, "g_mute %d\ng_play_original_soundtrack %d\ng_user_soundtrack_path %s\n", mute,
                    original, value);
}

void FormatSoundLines(const SWallpaperSettings& settings, char (*lines)[kMaxText]) {
    char text[4 * kMaxText];
    FormatSoundText(text, sizeof(text), settings.mute, settings.playOriginalSoundtrack, settings.userSoundtrackPath);
    const char* line = text;
    for (int i = 0; i < kSoundLineCount; ++i) {
        const char* end = strchr(line, '\n');
        size_t length = end ? size_t(end - line) : strlen(line);
        if (length >= size_t(kMaxText)) length = kMaxText - 1;
        memcpy(lines[i], line, length);
        lines[i][length] = 0;
        line = end ? end + 1 : line + length;
    }
}

bool SaveScreensaverSettings(const char* datPath, const char* iniPath, const SScreensaverSettings& settings) {
    if (!WriteWhole(datPath, &settings, sizeof(settings))) return false;
    int index = settings.resolutionIndex;
    if (index < 0 || index >= kNamedResolutionCount) index = kDefaultResolutionRow;
    char text[4 * kMaxText];
    int n = snprintf(text, sizeof(text), "v_resolutin %s\n%s", kResolutionRows[index].name,
                     settings.colorDepthIndex != 0 ? "v_bpp 32\n" : "v_bpp 16\n");
    n += FormatSoundText(text + n, sizeof(text) - size_t(n), settings.mute, settings.playOriginalSoundtrack,
                          settings.userSoundtrackPath);
    n += snprintf(text + n, sizeof(text) - size_t(n), "g_screensaver_exist_on %d", settings.exitCondition);
    return WriteWhole(iniPath, text, strlen(text));
}

bool SaveWallpaperSettings(const char* datPath, const char* iniPath, const SWallpaperSettings& settings) {
    if (!WriteWhole(datPath, &settings, sizeof(settings))) return false;
    char text[2 * kMaxText];
    FormatSoundText(text, sizeof(text), settings.mute, settings.playOriginalSoundtrack, settings.userSoundtrackPath);
    return WriteWhole(iniPath, text, strlen(text));
}
