#pragma once
// The two settings dialogs, "Screensaver settings" and "Wallpaper settings".
//
// Each edits a settings block in memory and stores it (binary file and its
// configuration text) only on "OK"; "Cancel" and the window's close button
// store nothing. "OK" closes the dialog only once both files are stored: when
// they cannot be written, or the soundtrack path cannot be kept whole (longer
// than 255 bytes, or holding a line break), an error box says so and the
// dialog stays open. "Buy / Update" starts the suite's fennick with "/u" and the
// scrambled product id and version, "Help" hands the dialog's help page to
// the desktop's opener; neither closes the dialog. "Browse..." chooses the
// music file for the path field. The dialogs run only with a display.
//
// The wallpaper block keeps files of its own (LumeriaWallpaper.dat and its
// three sound lines in LumeriaWallpaper.ini), so each dialog's "OK" writes
// only its own files and never changes the other's choices. A block with
// values out of range opens with the defaults in their place.

#include "app/settings.h"
#include "engine/platform/sys_window_id.h"

struct SSettingsDialogContext {
    const char*   datPath;          // the block's binary file
    const char*   iniPath;          // the configuration file written with it
    SysWindowId   ownerWindow;      // X window the dialog stays above; 0 for none
    int           productId;        // from the product's record
    int           productVersion;
};

// Results of a dialog: the button that closed it.
constexpr int kDialogOk = 1;
constexpr int kDialogCancel = 2;

// Shows the dialog modally, starting from settings; on "OK" the edited block
// is saved and copied back into settings. Returns kDialogOk or kDialogCancel.
int RunScreensaverSettingsDialog(const SSettingsDialogContext& context, SScreensaverSettings* settings);
int RunWallpaperSettingsDialog(const SSettingsDialogContext& context, SWallpaperSettings* settings);

// The program's picture for the dialogs: a small garden, drawn here.
// Writes width x height pixels of R, G, B.
void DrawGardenPicture(unsigned char* rgb, int width, int height);
