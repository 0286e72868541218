#include "app/lumeria.h"

#include <cstdio>
#include <cstring>

#include "app/command_line.h"
#include "app/garden_scene.h"
#include "app/settings.h"
#include "catalogue/product_catalogue.h"
#include "engine/core/engine.h"
#include "engine/platform/sys_dialog.h"
#include "engine/platform/sys_paths.h"
#include "engine/platform/sys_desktop.h"
#include "engine/render/opengl_window.h"

namespace {

const char* const kAppName = "Lumeria";
// The longest name the program writes beside itself.
const char* const kLongestOwnFile = "Lumeria.html";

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

}  // namespace

int LumeriaMain(int argc, const char* const* argv, const char* xscreensaverWindow) {
    // The command line only reads; its run mode decides how errors are shown.
    static SCommandLine line;
    ParseCommandLine(argc, argv, xscreensaverWindow, &line);

    // 1-3. The product's own record.
    static SProductInfo product;
    memset(&product, 0, sizeof(product));
    if (!FindOwnRecord(&product)) {
        ReportFatal(line.runMode, "Error", "Error code: 91! Please, reinstall product.");
        return InForeignWindow(line.runMode) ? 1 : 0;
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
            fprintf(stderr, "Lumeria: the %s dialog is not available yet.\n",
                    line.runMode == Settings ? "screensaver settings" : "wallpaper settings");
            return 0;
        case Preview:
            info.parentWindow = line.window;
            info.showCursor = 1;
            break;
        case Wallpaper:
            info.parentWindow = line.desktop ? Sys_GetDesktopWindow() : line.window;
            break;
        default:
            break;
    }

    // 9-10. The run.
    int exitCode = Run(engine, scene, info, line.runMode);
    if (engine.GetRunStatistics()[0]) {
        printf("%s\n", engine.GetRunStatistics());
        fflush(stdout);
    }
    return exitCode;
}
