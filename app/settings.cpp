#include "app/settings.h"

#include <cstdio>
#include <cstring>

#include "engine/core/resolutions.h"

void GetSettingsPaths(const char* folder, const char* appName, char* datPath, char* iniPath, int size) {
    snprintf(datPath, size_t(size), "%s/%s.dat", folder, appName);
    snprintf(iniPath, size_t(size), "%s/%s.ini", folder, appName);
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

void LoadScreensaverSettings(const char* datPath, const char* iniPath, SScreensaverSettings* settings) {
    memset(settings, 0, sizeof(*settings));
    FILE* f = fopen(datPath, "rb");
    if (f) {
        size_t got = fread(settings, 1, sizeof(*settings), f);
        (void)got;  // a shorter file fills only its first bytes
        fclose(f);
        // The path is a text of at most 255 characters, whatever the file held.
        settings->userSoundtrackPath[sizeof(settings->userSoundtrackPath) - 1] = 0;
        return;
    }
    SetDefaultScreensaverSettings(settings);
    SaveScreensaverSettings(datPath, iniPath, *settings);
}

static bool WriteBinary(const char* path, const void* data, size_t size) {
    FILE* f = fopen(path, "wb");
    if (!f) return false;
    bool ok = fwrite(data, 1, size, f) == size;
    return fclose(f) == 0 && ok;
}

static bool WriteSoundLines(FILE* f, int32_t mute, int32_t original, const char* path) {
    char safePath[kMaxText];
    CopyText(safePath, path);
    return fprintf(f, "g_mute %d\n", mute) > 0 && fprintf(f, "g_play_original_soundtrack %d\n", original) > 0 &&
           fprintf(f, "g_user_soundtrack_path %s\n", safePath) > 0;
}

bool SaveScreensaverSettings(const char* datPath, const char* iniPath, const SScreensaverSettings& settings) {
    if (!WriteBinary(datPath, &settings, sizeof(settings))) return false;
    FILE* f = fopen(iniPath, "w");
    if (!f) return false;
    int index = settings.resolutionIndex;
    if (index < 0 || index >= kNamedResolutionCount) index = kDefaultResolutionRow;
    bool ok = fprintf(f, "v_resolutin %s\n", kResolutionRows[index].name) > 0 &&
              fputs(settings.colorDepthIndex != 0 ? "v_bpp 32\n" : "v_bpp 16\n", f) >= 0 &&
              WriteSoundLines(f, settings.mute, settings.playOriginalSoundtrack, settings.userSoundtrackPath) &&
              fprintf(f, "g_screensaver_exist_on %d", settings.exitCondition) > 0;
    return fclose(f) == 0 && ok;
}

bool SaveWallpaperSettings(const char* datPath, const char* iniPath, const SWallpaperSettings& settings) {
    if (!WriteBinary(datPath, &settings, sizeof(settings))) return false;
    FILE* f = fopen(iniPath, "w");
    if (!f) return false;
    bool ok = WriteSoundLines(f, settings.mute, settings.playOriginalSoundtrack, settings.userSoundtrackPath);
    return fclose(f) == 0 && ok;
}
