#include "app/lumeria.h"

#include <cstdio>
#include <cstring>

#include "app/command_line.h"
#include "app/garden_scene.h"
#include "app/session.h"
#include "app/settings.h"
#include "app/settings_dialog.h"
#include "catalogue/product_catalogue.h"
#include "engine/engine.h"
#include "engine/platform/sys_dialog.h"
#include "engine/platform/sys_files.h"
#include "engine/platform/sys_paths.h"
#include "engine/platform/sys_signals.h"
#include "engine/platform/sys_desktop.h"
#include "engine/platform/sys_window.h"
#include "engine/render/opengl_window.h"

namespace {

const char* const kAppName = "Lumeria";
// The longest name the program writes beside itself.
const char* const kLongestOwnFile = "LumeriaWallpaper.dat";

// The selection that marks a screen's wallpaper (one per screen).
const char* const kWallpaperClaim = "_LUMERIA_WALLPAPER";
// Longest rest between two looks at the music while the window is covered.
constexpr double kRestSeconds = 0.25;

// A window that belongs to another program (a preview host, the desktop, a
// screensaver daemon) may be gone or never answer a box: there an error goes
// to standard error only, and the run ends with exit code 1.
bool InForeignWindow(int runMode, bool hosted) { return runMode == Preview || runMode == Wallpaper || hosted; }

// Reports an error that ends the program: a box, or standard error in a
// foreign window.
void ReportFatal(bool foreign, const char* caption, const char* text) {
    if (foreign) {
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
// movedFolder: where the program's own files went instead of its folder.
int Run(CEngine& engine, CGardenScene& scene, const SEngineStartInfo& info, int runMode, bool foreign,
        const char* movedFolder) {
    int exitCode = 0;
    try {
        engine.Init(info);
        if (movedFolder)
            engine.GetMessages()->Message("The program's folder cannot be written: settings, configuration and "
                                          "log are kept in %s", movedFolder);
        scene.Init(&engine, runMode == Screensaver, runMode == Preview);
        COpenGLWindow* window = engine.GetWindow();
        bool drawn = false;
        for (;;) {
            if (window->PumpMessage()) {
                // one window event handled
            } else if (window->IsCovered()) {
                // Nobody can see the garden: no frames until the window shows
                // again (its event ends the wait at once); the music keeps looping.
                window->WaitMessage(kRestSeconds);
                scene.StartPendingMusic();
                engine.GetMusicPlayer()->Frame();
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
        ReportFatal(foreign, "Fatal Error", fatal.message);
        exitCode = 1;
    }
    return exitCode;
}

// Shows the screensaver or the wallpaper settings dialog.
void RunSettingsDialog(int runMode, SysWindowId owner, const SProductInfo& product, const char* folder,
                       const char* datPath, const char* iniPath, SScreensaverSettings* settings) {
    SSettingsDialogContext context{datPath, iniPath, owner, product.productId, product.productVersion};
    if (runMode == Settings) {
        RunScreensaverSettingsDialog(context, settings);
        return;
    }
    char wallpaperDat[kMaxText], wallpaperIni[kMaxText];
    GetWallpaperSettingsPaths(folder, kAppName, wallpaperDat, wallpaperIni, kMaxText);
    context.datPath = wallpaperDat;
    context.iniPath = wallpaperIni;
    SWallpaperSettings wallpaper;
    LoadWallpaperSettings(wallpaperDat, &wallpaper);
    RunWallpaperSettingsDialog(context, &wallpaper);
}

}  // namespace

int LumeriaMain(int argc, const char* const* argv, const char* xscreensaverWindow) {
    // The command line only reads; its run mode decides how errors are shown,
    // and the usual texts need nothing else.
    static SCommandLine line;
    ParseCommandLine(argc, argv, xscreensaverWindow, &line);
    if (line.runMode == Help || line.runMode == Version) {
        if (line.runMode == Help)
            fputs(UsageText(), stdout);
        else
            printf("Lumeria 1.00 (Zephra Engine)\n");
        return 0;
    }

    // What this window system can run.
    const int refused = CheckSession(line);
    if (refused >= 0) return refused;

    // 1-3. The product's own record.
    static SProductInfo product;
    memset(&product, 0, sizeof(product));
    if (!FindOwnRecord(&product)) {
        ReportFatal(InForeignWindow(line.runMode, line.hosted), "Error", "Error code: 91! Please, reinstall product.");
        return InForeignWindow(line.runMode, line.hosted) ? 1 : 0;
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
        ReportFatal(InForeignWindow(line.runMode, line.hosted), "Fatal Error", text);
        return 1;
    }
    // The log, the settings and the configuration live beside the program, or
    // where the platform keeps them for a program that cannot write there.
    static char ownFolder[kMaxText];
    const bool moved = ChooseOwnFilesFolder(folder, ownFolder, int(sizeof(ownFolder)));
    char datPath[kMaxText], iniPath[kMaxText];
    GetSettingsPaths(ownFolder, kAppName, datPath, iniPath, kMaxText);
    SScreensaverSettings settings;
    LoadScreensaverSettings(datPath, iniPath, &settings);

    // 5. The engine's start record.
    SEngineStartInfo info{};
    info.appName = kAppName;
    info.version = 100;
    info.logFolder = moved ? ownFolder : nullptr;
    info.configFolder = moved ? ownFolder : nullptr;
    info.dataFolder = product.installFolder;
    info.showCursor = settings.showMouseCursor ? 1 : 0;
    info.taskbarWindow = 0;
    info.parentWindow = 0;

    // 6. Both objects exist in every run mode.
    static CEngine engine;
    static CGardenScene scene;

    // 7-8. The run mode. XScreenSaver's runs are told apart by the host's
    // window: one smaller than half the screen in both directions, or one
    // inside another program's window, is the settings app's preview pane;
    // a top-level window named by XSCREENSAVER_WINDOW is the daemon's screen.
    int runMode = line.runMode;
    if (line.hosted && !line.desktop) {
        SSysWindowPlace place;
        if (Sys_GetWindowPlace(line.window, &place))
            runMode = ChooseHostedMode(line, place.width, place.height, place.screenWidth, place.screenHeight,
                                       place.topLevel);
    }
    const bool foreign = InForeignWindow(runMode, line.hosted);

    // A wallpaper's run takes its sound from the wallpaper's choices: their
    // three lines come before the command line's, for this run only (the
    // configuration saved at exit keeps the screensaver's).
    static char soundLines[kSoundLineCount][kMaxText];
    const char* lines[kSoundLineCount + kMaxOverrideLines];
    int lineCount = 0;
    if (runMode == Wallpaper) {
        char wallpaperDat[kMaxText], wallpaperIni[kMaxText];
        GetWallpaperSettingsPaths(ownFolder, kAppName, wallpaperDat, wallpaperIni, kMaxText);
        SWallpaperSettings wallpaper;
        LoadWallpaperSettings(wallpaperDat, &wallpaper);
        FormatSoundLines(wallpaper, soundLines);
        for (int i = 0; i < kSoundLineCount; ++i) lines[lineCount++] = soundLines[i];
    }
    for (int i = 0; i < line.overrideCount; ++i) lines[lineCount++] = line.overridePointers[i];
    engine.SetOverrideLines(lines, lineCount);

    switch (runMode) {
        case Settings:
        case WallpaperSettings:
            RunSettingsDialog(runMode, line.window, product, ownFolder, datPath, iniPath, &settings);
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
            // The daemon's screen: its window, its display mode; it ends the run.
            info.parentWindow = line.hosted ? line.window : 0;
            info.perMonitor = 1;
            scene.hostEndsRun = line.hosted;
            break;
        default:
            break;
    }

    // One wallpaper on a screen's desktop: a second one says so and ends.
    if (runMode == Wallpaper && line.desktop && Sys_ClaimScreen(kWallpaperClaim) == SysScreenClaim::TakenByAnother) {
        printf("Lumeria: a wallpaper already runs on this display.\n");
        fflush(stdout);
        return 0;
    }

    // 9-10. The run.
    // A host or session that ends the run with a signal gets an orderly end,
    // and then sees the program ended by that signal.
    Sys_CatchExitSignals();
    int exitCode = Run(engine, scene, info, runMode, foreign, moved ? ownFolder : nullptr);
    const int endingSignal = Sys_ExitSignalNumber();
    Sys_ReleaseExitSignals();
    Sys_ReleaseScreenClaim();
    if (engine.GetRunStatistics()[0]) {
        printf("%s\n", engine.GetRunStatistics());
        fflush(stdout);
    }
    if (endingSignal) Sys_EndBySignal(endingSignal);
    return exitCode;
}
