// Configuration: line interpretation, look-up by name, and a full load of a
// typical configuration file through the file manager.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/garden_scene.h"
#include "engine/core/config.h"
#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"
#include "engine/files/file_manager.h"
#include "tests/support/core_managers.h"

namespace {

// The engine with its configuration, the scene's rows and a saved file.
struct SConfigRig {
    // Starts the core with files and configuration, registers the scene's variables, sets one long
    // path value, saves, and then appends hand-written lines to the saved file.
    SConfigRig() {
        core.Start("Lumeria", kCoreFiles | kCoreConfig);
        scene.AddVariables(&config);
        config.ExecuteLine("g_user_soundtrack_path /home/user/Music/Garden/soundtrack.mp3");
        // Saved before the append, so the hand-written lines come after the settings Save writes.
        config.Save();
        // A hand-edited touch: comments and a blank line, as users leave them.
        std::string path = core.folder.Join("Lumeria.ini");
        // Opened for append; the text uses CRLF endings, a trailing comment, a blank line and
        // padded spacing.
        FILE* f = fopen(path.c_str(), "a");
        if (f) {
            // The "v_bpp   16" line is what BM_Load checks after loading.
            fputs("// screenshots as JPEG\r\nsc_take_screenshot_format 2 // jpg\r\n\r\nv_bpp   16\r\n", f);
            fclose(f);
        }
    }
    CCoreManagers core;
    // Bound after core is constructed, because core is declared first.
    CConfig&      config = core.config;
    CGardenScene  scene;
};

// A mix of well-formed lines, one with tabs, padding and mixed case, a name with no value, an
// unknown name and an empty line, cycled in turn.
const char* const kLines[] = {
    "v_bpp 16",
    "v_brightness 0.1000",
    "v_resolutin 1024x768",
    "  C_Mouse_Sensitivity\t\t0.0150  ",
    "g_user_soundtrack_path /home/user/Music/Garden/soundtrack.mp3",
    "sc_take_screenshot",
    "no_such_variable 1",
    "",
};
// Eight entries, so i in BM_ExecuteLine runs 0 to 7 and then wraps.
constexpr int kLineCount = int(sizeof(kLines) / sizeof(kLines[0]));

void BM_ExecuteLine(benchmark::State& state) {
    SConfigRig rig;
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(rig.config.ExecuteLine(kLines[i]));
        i = (i + 1) % kLineCount;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExecuteLine);

void BM_Find(benchmark::State& state) {
    SConfigRig rig;
    // Mixed case and an unknown name are included so both hit and miss look-ups are timed.
    const char* names[] = {"v_bpp", "exit", "G_SCREENSAVER_EXIST_ON", "sc_take_screenshot_format", "no_such_name"};
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(rig.config.Find(names[i]));
        // The 5 must equal the number of entries in names.
        i = (i + 1) % 5;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Find);

void BM_IsIdle(benchmark::State& state) {
    SConfigRig rig;
    for (auto _ : state) benchmark::DoNotOptimize(rig.config.IsIdle("exit"));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IsIdle);

void BM_Load(benchmark::State& state) {
    SConfigRig rig;
    for (auto _ : state) rig.config.Load();
    // Checked once after the loop: v_bpp must be 16, the value from the appended line.
    if (rig.config.GetValues()->v_bpp != 16) state.SkipWithError("the file was not applied");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Load);

void BM_Save(benchmark::State& state) {
    SConfigRig rig;
    for (auto _ : state) rig.config.Save();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Save);

}  // namespace
