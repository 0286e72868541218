#include "app/settings.h"

#include <cstdio>
#include <cstring>

#include "engine/core/config.h"
#include "engine/core/resolutions.h"
#include "engine/platform/sys_files.h"

// Both files are written through the platform's file streams, which replace
// a file only once it is complete.
static bool WriteWhole(const char* path, const void* data, size_t size) {
    SSysFile* file = Sys_OpenFile(path, "wb");
    if (!file) return false;
    bool written = Sys_WriteFile(file, data, size) == size;
    return Sys_CloseFile(file) && written;
}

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

namespace {

// The names of the lines the screensaver block writes into its text file.
const char* const kBlockNames[] = {"v_resolutin", "v_bpp", "g_mute", "g_play_original_soundtrack",
                                   "g_user_soundtrack_path", "g_screensaver_exist_on"};

// Room for the lines of an existing text file that a new block keeps.
constexpr size_t kMaxKeptText = 64 * 1024;

enum class EKept { NoFile, Read, CannotCarry };

// Every line of the text file at path that names none of the block's
// entries, each followed by a line feed, into kept (empty lines dropped).
// CannotCarry when the file is there but cannot be read, or its lines do not
// fit: then it must be left as it is.
EKept ReadKeptLines(const char* path, char* kept, size_t size) {
    kept[0] = 0;
    SSysFile* file = Sys_OpenFile(path, "rb");
    if (!file) return Sys_PathExists(path) ? EKept::CannotCarry : EKept::NoFile;
    static char text[kMaxKeptText];
    const int64_t length = Sys_FileLength(file);
    bool whole = length >= 0 && length < int64_t(sizeof(text));
    size_t got = whole ? Sys_ReadFile(file, text, size_t(length)) : 0;
    Sys_CloseFile(file);
    if (!whole || got != size_t(length)) return EKept::CannotCarry;
    text[got] = 0;
    size_t used = 0;
    for (char* line = text; line < text + got;) {
        char* end = static_cast<char*>(memchr(line, '\n', size_t(text + got - line)));
        if (!end) end = text + got;
        *end = 0;
        static char name[kMaxText], value[kMaxText];
        bool block = false;
        if (CConfig::SplitLine(line, name, value)) {
            for (const char* blockName : kBlockNames) block = block || SameTextNoCase(name, blockName);
            const size_t lineLength = strlen(line);
            if (!block) {
                if (used + lineLength + 2 > size) return EKept::CannotCarry;
                memcpy(kept + used, line, lineLength);
                used += lineLength;
                kept[used++] = '\n';
                kept[used] = 0;
            }
        }
        line = end + 1;
    }
    return EKept::Read;
}

}  // namespace

// The three sound lines; the path is quoted where the configuration reader
// would not take it whole otherwise.
static int FormatSoundText(char* out, size_t size, int32_t mute, int32_t original, const char* path) {
    char value[kMaxQuotedText];
    ConfigQuoteText(path, value, int(sizeof(value)));
    return snprintf(out, size, "g_mute %d\ng_play_original_soundtrack %d\ng_user_soundtrack_path %s\n", mute,
                    original, value);
}

static bool WriteScreensaverFiles(const char* datPath, const char* iniPath, const SScreensaverSettings& settings,
                                  const char* kept) {
    if (!WriteWhole(datPath, &settings, sizeof(settings))) return false;
    int index = settings.resolutionIndex;
    if (index < 0 || index >= kNamedResolutionCount) index = kDefaultResolutionRow;
    char text[4 * kMaxConfigLine];
    int n = snprintf(text, sizeof(text), "v_resolutin %s\n%s", kResolutionRows[index].name,
                     settings.colorDepthIndex != 0 ? "v_bpp 32\n" : "v_bpp 16\n");
    n += FormatSoundText(text + n, sizeof(text) - size_t(n), settings.mute, settings.playOriginalSoundtrack,
                          settings.userSoundtrackPath);
    n += snprintf(text + n, sizeof(text) - size_t(n), "g_screensaver_exist_on %d", settings.exitCondition);
    if (!kept[0]) return WriteWhole(iniPath, text, strlen(text));
    static char withKept[4 * kMaxConfigLine + kMaxKeptText];
    snprintf(withKept, sizeof(withKept), "%s\n%s", text, kept);
    return WriteWhole(iniPath, withKept, strlen(withKept));
}

bool LoadScreensaverSettings(const char* datPath, const char* iniPath, SScreensaverSettings* settings) {
    if (ReadBlock(datPath, settings, sizeof(*settings))) {
        RepairScreensaverSettings(settings);
        return true;
    }
    // A first run, or one whose binary file is gone: the default block. The
    // lines of an existing text file that the block does not set are the
    // user's configuration and stay; a text file that cannot be carried over
    // whole is not touched.
    SetDefaultScreensaverSettings(settings);
    static char kept[kMaxKeptText];
    if (ReadKeptLines(iniPath, kept, sizeof(kept)) == EKept::CannotCarry)
        return WriteWhole(datPath, settings, sizeof(*settings));
    return WriteScreensaverFiles(datPath, iniPath, *settings, kept);
}

void LoadWallpaperSettings(const char* datPath, SWallpaperSettings* settings) {
    if (!ReadBlock(datPath, settings, sizeof(*settings))) settings->playOriginalSoundtrack = 1;
    RepairWallpaperSettings(settings);
}

void FormatSoundLines(const SWallpaperSettings& settings, char (*lines)[kMaxConfigLine]) {
    char text[4 * kMaxConfigLine];
    FormatSoundText(text, sizeof(text), settings.mute, settings.playOriginalSoundtrack, settings.userSoundtrackPath);
    const char* line = text;
    for (int i = 0; i < kSoundLineCount; ++i) {
        const char* end = strchr(line, '\n');
        size_t length = end ? size_t(end - line) : strlen(line);
        if (length >= size_t(kMaxConfigLine)) length = kMaxConfigLine - 1;
        memcpy(lines[i], line, length);
        lines[i][length] = 0;
        line = end ? end + 1 : line + length;
    }
}

bool SaveScreensaverSettings(const char* datPath, const char* iniPath, const SScreensaverSettings& settings) {
    // The lines of the configuration that the block does not set stay (a
    // file that cannot be read whole gets the block's lines alone).
    static char kept[kMaxKeptText];
    if (ReadKeptLines(iniPath, kept, sizeof(kept)) == EKept::CannotCarry) kept[0] = 0;
    return WriteScreensaverFiles(datPath, iniPath, settings, kept);
}

bool SaveWallpaperSettings(const char* datPath, const char* iniPath, const SWallpaperSettings& settings) {
    if (!WriteWhole(datPath, &settings, sizeof(settings))) return false;
    char text[4 * kMaxConfigLine];
    FormatSoundText(text, sizeof(text), settings.mute, settings.playOriginalSoundtrack, settings.userSoundtrackPath);
    return WriteWhole(iniPath, text, strlen(text));
}
