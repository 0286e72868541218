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
// The files beside the program that are saved whole (through a temporary),
// and the folder of the screenshots and recordings.
const char* const kKeptFiles[] = {"Lumeria.dat", "Lumeria.ini", "LumeriaWallpaper.dat", "LumeriaWallpaper.ini"};
const char* const kCaptureFolder = "ScreenCaptures";

// The selection that marks a screen's wallpaper (one per screen).
const char* const kWallpaperClaim = "_LUMERIA_WALLPAPER";
// The selection that marks a session's screensaver (one per session).
const char* const kScreensaverClaim = "_LUMERIA_SCREENSAVER";
// The wallpaper's log, beside its settings; under Wayland one per output
// ("LumeriaWallpaper-DP-1.html").
const char* const kWallpaperLogName = "LumeriaWallpaper";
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
    catalogue.LoadProductsHolding(kAppName, 0);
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

// Creates folder and the folders above it that are missing (either slash
// separates them); true when it exists as a folder afterwards.
bool CreateFolderPath(const char* folder) {
    char part[4096];
    CopyText(part, folder);
    for (char* c = part + 1; *c; ++c) {
        if (*c != '/' && *c != '\\') continue;
        const char separator = *c;
        *c = 0;
        Sys_CreateFolder(part);
        *c = separator;
    }
    return Sys_CreateFolder(part);
}

// The folder of the program's own files (log, settings, configuration): the
// program's folder when it can be written, else the user's settings folder
// for Lumeria, created when missing. Returns true when it is the program's
// folder (also when neither can be written: then nothing is saved).
bool ChooseOwnFolder(const char* programFolder, char* out, int size) {
    CopyText(out, size_t(size), programFolder);
    if (Sys_IsWritableFolder(programFolder)) return true;
    char user[4096];
    if (!Sys_GetUserSettingsFolder(kAppName, user, int(sizeof(user))) || !CreateFolderPath(user) ||
        !Sys_IsWritableFolder(user))
        return true;
    CopyText(out, size_t(size), user);
    return false;
}

// Runs the engine and the scene until "exit"; returns the exit code.
// note: a line for the log once the engine is up ("" for none).
int Run(CEngine& engine, CGardenScene& scene, const SEngineStartInfo& info, int runMode, bool foreign,
        const char* note) {
    int exitCode = 0;
    try {
        engine.Init(info);
        if (note[0]) engine.GetMessages()->Message("%s", note);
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
    } catch (const SStartAbandonedStruct&) {
        // Ended between two loading steps: the same orderly end as after a
        // frame (the signal ends the program once the run is over).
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
        fprintf(stderr, "Lumeria: the settings dialogs need a display (neither WAYLAND_DISPLAY nor DISPLAY is set, "
                        "or it cannot be opened).\n");
        return 0;
    }

    // 4. The settings (a first run writes both files). They, the log and the
    // configuration live beside the program, or in the user's own folder for
    // Lumeria when the program's folder cannot be written (a system-wide
    // install). Every file kept there must have a path within the name limit,
    // or the cut paths would fall together.
    char programFolder[4096];
    if (!Sys_GetProgramFolder(programFolder, int(sizeof(programFolder)))) CopyText(programFolder, ".");
    static char folder[4096];
    static char picturesFolder[kMaxText];
    static char whereNote[kMaxText];
    const bool besideProgram = ChooseOwnFolder(programFolder, folder, int(sizeof(folder)));
    if (strlen(folder) + 1 + strlen(kLongestOwnFile) >= size_t(kMaxText)) {
        char text[kMaxText];
        snprintf(text, sizeof(text), "The program's folder is too deep: its path must be shorter than %d characters",
                 int(kMaxText - 1 - strlen(kLongestOwnFile)));
        ReportFatal(InForeignWindow(line.runMode, line.hosted), "Fatal Error", text);
        return 1;
    }
    // Beside the program, or in the user's folder, which is writable once chosen.
    const bool writable = !besideProgram || Sys_IsWritableFolder(folder);
    if (!besideProgram) {
        if (!Sys_GetUserPicturesFolder(kAppName, picturesFolder, kMaxText)) picturesFolder[0] = 0;
        snprintf(whereNote, sizeof(whereNote),
                 "The program's folder %s cannot be written: settings, configuration and log are kept in %s%s%s",
                 programFolder, folder, picturesFolder[0] ? ", screenshots in " : "", picturesFolder);
    } else if (!writable) {
        fprintf(stderr, "Lumeria: the folder %s cannot be written, so nothing will be saved "
                        "(no log, settings or configuration).\n", folder);
        fflush(stderr);
    }
    char datPath[kMaxText], iniPath[kMaxText];
    GetSettingsPaths(folder, kAppName, datPath, iniPath, kMaxText);
    // What a save killed half-way left behind goes at once, not at the next
    // save of the same file (which may never come).
    for (const char* kept : kKeptFiles) Sys_RemoveStaleTemporaries(folder, kept);
    char captures[kMaxText];
    if (Sys_JoinPath(folder, kCaptureFolder, captures, kMaxText)) Sys_RemoveStaleTemporaries(captures, nullptr);
    SScreensaverSettings settings;
    if (!LoadScreensaverSettings(datPath, iniPath, &settings) && writable) {
        fprintf(stderr, "Lumeria: the settings %s and %s cannot be written (is the disk full?).\n", datPath,
                iniPath);
        fflush(stderr);
    }

    // 5. The engine's start record.
    SEngineStartInfo info{};
    info.appName = kAppName;
    info.version = 100;
    info.logFolder = besideProgram ? nullptr : folder;
    info.configFolder = besideProgram ? nullptr : folder;
    info.captureFolder = !besideProgram && picturesFolder[0] ? picturesFolder : nullptr;
    info.dataFolder = product.installFolder;
    info.showCursor = settings.showMouseCursor ? 1 : 0;
    info.taskbarWindow = 0;
    info.parentWindow = 0;

    // 6. Both objects exist in every run mode.
    static CEngine engine;
    static CGardenScene scene;
    // Said above already: a log or configuration that cannot be written is not said again.
    engine.GetMessages()->SetFailureNotices(writable);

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
    static char soundLines[kSoundLineCount][kMaxConfigLine];
    const char* lines[kSoundLineCount + kMaxOverrideLines];
    int lineCount = 0;
    if (runMode == Wallpaper) {
        char wallpaperDat[kMaxText], wallpaperIni[kMaxText];
        GetWallpaperSettingsPaths(folder, kAppName, wallpaperDat, wallpaperIni, kMaxText);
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
            RunSettingsDialog(runMode, line.window, product, folder, datPath, iniPath, &settings);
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
    // One screensaver per session (XScreenSaver's daemon runs one hack per
    // monitor itself, and ends them itself).
    if (runMode == Screensaver && !line.hosted &&
        Sys_ClaimSession(kScreensaverClaim) == SysScreenClaim::TakenByAnother) {
        printf("Lumeria: a screensaver already runs on this display.\n");
        fflush(stdout);
        return 0;
    }
    // Each run its own log: the wallpaper's beside its settings, named after
    // its output under Wayland; a log that another running Lumeria holds
    // gives way to a numbered one (see CMessageManager).
    static char logName[kMaxText];
    if (runMode == Wallpaper) {
        char output[kMaxText];
        const bool named = Sys_GetClaimedOutputName(output, int(sizeof(output))) &&
                           strlen(folder) + strlen(kWallpaperLogName) + strlen(output) + 16 < size_t(kMaxText);
        if (named)
            snprintf(logName, sizeof(logName), "%s-%s", kWallpaperLogName, output);
        else
            CopyText(logName, kWallpaperLogName);
        info.logName = logName;
    }

    // 9-10. The run.
    // A host or session that ends the run with a signal gets an orderly end,
    // and then sees the program ended by that signal.
    Sys_CatchExitSignals();
    int exitCode = Run(engine, scene, info, runMode, foreign, whereNote);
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
