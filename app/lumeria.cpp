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
                }
            }
            if (engine.IsExitRequested()) break;
        }
        scene.Shutdown();
        engine.Shutdown();
    } catch (const SFatalErrorExceptionStruct& fatal) {
        scene.Shutdown();
        engine.Shutdown();
        Sys_MessageBox("Fatal Error", fatal.message, SysBoxIcon::Error);
        exitCode = 1;
    }
    return exitCode;
}

}  // namespace

int LumeriaMain(int argc, const char* const* argv, const char* xscreensaverWindow) {
    // 1-3. The product's own record.
    static SProductInfo product;
    memset(&product, 0, sizeof(product));
    if (!FindOwnRecord(&product)) {
        Sys_MessageBox("Error", "Error code: 91! Please, reinstall product.", SysBoxIcon::Error);
        return 0;
    }

    // 4. The settings (a first run writes both files).
    char folder[kMaxText];
    if (!Sys_GetProgramFolder(folder, kMaxText)) CopyText(folder, ".");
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
    static SCommandLine line;
    ParseCommandLine(argc, argv, xscreensaverWindow, &line);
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
