#include "app/lumeria.h"

#include <cstdio>
#include <cstring>

#include "app/command_line.h"
#include "app/garden_scene.h"
#include "app/settings.h"
#include "app/settings_dialog.h"
#include "catalogue/product_catalogue.h"
#include "engine/engine.h"
#include "engine/platform/sys_dialog.h"
#include "engine/platform/sys_paths.h"
#include "engine/platform/sys_signals.h"
#include "engine/platform/sys_desktop.h"
#include "engine/render/opengl_window.h"

namespace {

const char* const kAppName = "Lumeria";
// The longest name the program writes beside itself.
const char* const kLongestOwnFile = "LumeriaWallpaper.dat";

// A window that belongs to another program (a preview host, the desktop, a
// screensaver daemon) may be gone or never answer a box: there an error goes
// to standard error only, and the run ends with exit code 1.
bool InForeignWindow(int runMode) { return runMode == Preview || runMode == Wallpaper; }

// Reports an error that ends the program: a box, or standard error in a
// foreign window.
void ReportFatal(int runMode, const char* caption, const char* text) {
    if (InForeignWindow(runMode)) {
        fprintf(stderr, "%s: %s\n", caption, text);
        fflush(stderr);
    } else {
        Sys_MessageBox(caption, text, SysBoxIcon::Error);
    }
}

// Looks up the product's own record; false when the catalogue has none.
bool FindOwnRecord(SProductInfo* product) {
    CProductCatalogue catalogue;
    catalogue.LoadProducts();
    int record = catalogue.Find(kAppName, 0);
    if (record < 0) {
        catalogue.Release();
        return false;
    }
    product->productId = catalogue.GetProductId(record);
    product->productVersion = catalogue.GetVersion(record);
    CopyText(product->installFolder, catalogue.GetText(record));
    catalogue.Release();
    return true;
}

// Runs the engine and the scene until "exit"; returns the exit code.
int Run(CEngine& engine, CGardenScene& scene, const SEngineStartInfo& info, int runMode) {
    int exitCode = 0;
    try {
        engine.Init(info);
        scene.Init(&engine, runMode == Screensaver, runMode == Preview);
        COpenGLWindow* window = engine.GetWindow();
        bool drawn = false;
        for (;;) {
            if (window->PumpMessage()) {
                // one window event handled
            } else {
                double wait = window->IsFramePaced() ? 0.0 : engine.SecondsUntilNextFrame();
                if (wait > 0) {
                    window->WaitMessage(wait);
                } else {
                    engine.Frame();
                    scene.Frame();
                    // Said once, so that scripts know when the window shows the garden.
                    if (!drawn) engine.GetMessages()->Message("First frame drawn");
                    drawn = true;
                }
            }
            if (engine.IsExitRequested()) break;
        }
        scene.Shutdown();
        engine.Shutdown();
    } catch (const SFatalErrorExceptionStruct& fatal) {
        scene.Shutdown();
        engine.Shutdown();
        ReportFatal(runMode, "Fatal Error", fatal.message);
        exitCode = 1;
    }
    return exitCode;
}

// Shows the screensaver or the wallpaper settings dialog.
void RunSettingsDialog(int runMode, unsigned long owner, const SProductInfo& product, const char* folder,
                       const char* datPath, const char* iniPath, SScreensaverSettings* settings) {
    SSettingsDialogContext context{datPath, iniPath, owner, product.productId, product.productVersion};
    if (runMode == Settings) {
        RunScreensaverSettingsDialog(context, settings);
        return;
    }
    char wallpaperPath[kMaxText];
    snprintf(wallpaperPath, sizeof(wallpaperPath), "%s/%sWallpaper.dat", folder, kAppName);
    context.datPath = wallpaperPath;
    SWallpaperSettings wallpaper;
    LoadWallpaperSettings(wallpaperPath, &wallpaper);
    RunWallpaperSettingsDialog(context, &wallpaper);
}

const char kUsage[] =
    "Usage: lumeria [MODE] [+name value ...]\n"
    "Lumeria 1.00: a 3D garden screensaver and animated wallpaper.\n"
    "\n"
    "Modes:\n"
    "  /s                    the screensaver (full screen or windowed, as v_fullscreen says);\n"
    "                        a key or a mouse button ends it, as the settings choose\n"
    "  /p WINDOW             a preview inside the X window WINDOW (decimal or 0x hexadecimal)\n"
    "  /w [WINDOW]           animated wallpaper: in WINDOW, else in the desktop's own window\n"
    "                        (a file manager's desktop), else in the root window\n"
    "  -root, -window-id ID  the same as an XScreenSaver hack (also with two dashes); with\n"
    "                        XSCREENSAVER_WINDOW set, the window that variable names\n"
    "  /c, /r, or nothing    the screensaver settings (/c:WINDOW for an owner window)\n"
    "  /o                    the wallpaper settings\n"
    "  --help, --version     this text, the version\n"
    "\n"
    "After the mode, each +name value is a configuration line applied after the\n"
    "configuration file, for this run only; +name alone triggers a command. Examples:\n"
    "  +v_fullscreen 0         windowed     +t_max_frames 100     stop after 100 frames\n"
    "  +t_max_fps 0            no frame cap +s_random_seed 7      a fixed flock\n"
    "  +t_fixed_frame_time 0.02  reproducible animation\n"
    "SIGTERM, SIGINT and SIGHUP end a run in order; a second signal ends it at once.\n"
    "\n"
    "Files:\n"
    "  Lumeria runs from the folder named in its record in the Hollin catalogue,\n"
    "  $XDG_DATA_HOME/Hollin/DataBase (by default ~/.local/share/Hollin/DataBase);\n"
    "  without that record it says \"Error code: 91! Please, reinstall product.\"\n"
    "  Beside the program: pack0.pak to pack9.pak (the garden's data), Lumeria.html\n"
    "  (the log), Lumeria.dat and LumeriaWallpaper.dat (the settings), Lumeria.ini (the\n"
    "  configuration, rewritten at exit) and ScreenCaptures/ (F10 screenshots and\n"
    "  recordings).\n";

}  // namespace

int LumeriaMain(int argc, const char* const* argv, const char* xscreensaverWindow) {
    // The command line only reads; its run mode decides how errors are shown,
    // and the usual texts need nothing else.
    static SCommandLine line;
    ParseCommandLine(argc, argv, xscreensaverWindow, &line);
    if (line.runMode == Help || line.runMode == Version) {
        if (line.runMode == Help)
            fputs(kUsage, stdout);
        else
            printf("Lumeria 1.00 (Zephra Engine)\n");
        return 0;
    }

    // 1-3. The product's own record.
    static SProductInfo product;
    memset(&product, 0, sizeof(product));
    if (!FindOwnRecord(&product)) {
        ReportFatal(line.runMode, "Error", "Error code: 91! Please, reinstall product.");
        return InForeignWindow(line.runMode) ? 1 : 0;
    }

    // The dialogs need a display; without one nothing is shown or written.
    if ((line.runMode == Settings || line.runMode == WallpaperSettings) && !Sys_DialogOpenDisplay()) {
        fprintf(stderr, "Lumeria: the settings need a display (DISPLAY is not set or cannot be opened).\n");
        return 0;
    }

    // 4. The settings (a first run writes both files). Every file the program
    // keeps beside itself must have a path within the name limit, or the cut
    // paths would fall together.
    char folder[4096];
    if (!Sys_GetProgramFolder(folder, int(sizeof(folder)))) CopyText(folder, ".");
    if (strlen(folder) + 1 + strlen(kLongestOwnFile) >= size_t(kMaxText)) {
        char text[kMaxText];
        snprintf(text, sizeof(text), "The program's folder is too deep: its path must be shorter than %d characters",
                 int(kMaxText - 1 - strlen(kLongestOwnFile)));
        ReportFatal(line.runMode, "Fatal Error", text);
        return 1;
    }
    char datPath[kMaxText], iniPath[kMaxText];
    GetSettingsPaths(folder, kAppName, datPath, iniPath, kMaxText);
    SScreensaverSettings settings;
    LoadScreensaverSettings(datPath, iniPath, &settings);

    // 5. The engine's start record.
    SEngineStartInfo info{};
    info.appName = kAppName;
    info.version = 100;
    info.logFolder = nullptr;
    info.configFolder = nullptr;
    info.dataFolder = product.installFolder;
    info.showCursor = settings.showMouseCursor ? 1 : 0;
    info.taskbarWindow = 0;
    info.parentWindow = 0;

    // 6. Both objects exist in every run mode.
    static CEngine engine;
    static CGardenScene scene;

    // 7-8. The run mode.
    engine.SetOverrideLines(line.overridePointers, line.overrideCount);
    switch (line.runMode) {
        case Settings:
        case WallpaperSettings:
            RunSettingsDialog(line.runMode, line.window, product, folder, datPath, iniPath, &settings);
            return 0;
        case Preview:
            info.parentWindow = line.window;
            info.showCursor = 1;
            break;
        case Wallpaper:
            info.parentWindow = line.desktop ? Sys_GetDesktopWindow() : line.window;
            info.perMonitor = 1;
            break;
        case Screensaver:
            info.perMonitor = 1;
            break;
        default:
            break;
    }

    // 9-10. The run.
    // A host or session that ends the run with a signal gets an orderly end.
    Sys_CatchExitSignals();
    int exitCode = Run(engine, scene, info, line.runMode);
    Sys_ReleaseExitSignals();
    if (engine.GetRunStatistics()[0]) {
        printf("%s\n", engine.GetRunStatistics());
        fflush(stdout);
    }
    return exitCode;
}
