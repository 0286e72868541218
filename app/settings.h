#pragma once
// The screensaver's own settings: a small binary file beside the program
// ("Lumeria.dat") and, written with it every time, a text companion
// ("Lumeria.ini") in the engine's configuration syntax, which the engine reads
// at start. The dialogs write both; the entry point loads the binary file once
// per run, and a first run (no binary file) writes both with the defaults.

#include <cstdint>

#include "engine/base/types.h"
#include "engine/core/config.h"

#pragma pack(push, 1)
struct SScreensaverSettings {
    int32_t resolutionIndex;          // 0..8 into kResolutionRows; 4 = "800x600"
    int32_t colorDepthIndex;          // 0 = 16 bits per pixel, anything else 32
    int32_t mute;                     // 0 or 1
    int32_t playOriginalSoundtrack;   // 1 = own soundtrack, 0 = the user's file
    char    userSoundtrackPath[256];  // zero-terminated
    int32_t exitCondition;            // 0..3, see the exit-on-input test
    uint8_t showMouseCursor;          // 0 or 1
    uint8_t reserved[3];              // written as zero
};
struct SWallpaperSettings {
    int32_t mute;
    int32_t playOriginalSoundtrack;
    char    userSoundtrackPath[256];
};
#pragma pack(pop)
static_assert(sizeof(SScreensaverSettings) == 280, "screensaver settings are 280 bytes on disk");
static_assert(sizeof(SWallpaperSettings) == 264, "wallpaper settings are 264 bytes on disk");

// Paths of the two files: "<folder>/<appName>.dat" and ".ini".
void GetSettingsPaths(const char* folder, const char* appName, char* datPath, char* iniPath, int size);
// Paths of the wallpaper's two files, which no screensaver choice shares:
// "<folder>/<appName>Wallpaper.dat" and ".ini".
void GetWallpaperSettingsPaths(const char* folder, const char* appName, char* datPath, char* iniPath, int size);

void SetDefaultScreensaverSettings(SScreensaverSettings* settings);
// Puts the default in place of every field outside its range (a damaged or
// hand-edited file): resolution 0..8, mute, soundtrack and cursor 0 or 1,
// exit condition 0..3. Any colour-depth index is valid (0 is 16 bits, the
// rest 32). The path always ends within its 256 bytes.
void RepairScreensaverSettings(SScreensaverSettings* settings);
void RepairWallpaperSettings(SWallpaperSettings* settings);
// Reads the binary file (a shorter file fills only its first bytes) and
// repairs what it read; when it cannot be opened, sets the defaults and
// writes both files. The text file then keeps every line of an existing one
// that names none of the block's six entries (the user's own configuration);
// one that cannot be read whole is left as it is. False when those files
// had to be written and could not be.
bool LoadScreensaverSettings(const char* datPath, const char* iniPath, SScreensaverSettings* settings);
// Reads the wallpaper block, which keeps a binary file of its own, and
// repairs it; a missing file gives the defaults (music on, the original
// soundtrack, no path).
void LoadWallpaperSettings(const char* datPath, SWallpaperSettings* settings);
// The wallpaper's three sound lines ("g_mute ...", ...), one per buffer, in
// the configuration syntax: a wallpaper run applies them over the
// screensaver's configuration for that run only.
constexpr int kSoundLineCount = 3;
void FormatSoundLines(const SWallpaperSettings& settings, char (*lines)[kMaxConfigLine]);
// Writes the binary file, then its text companion; stops at the first file
// that cannot be created. Returns false when nothing or only part was written.
// The text file keeps, after the block's lines, every line of the one it
// replaces that names none of the block's entries (the rest of the user's
// configuration).
bool SaveScreensaverSettings(const char* datPath, const char* iniPath, const SScreensaverSettings& settings);
bool SaveWallpaperSettings(const char* datPath, const char* iniPath, const SWallpaperSettings& settings);
