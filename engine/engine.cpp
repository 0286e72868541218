#include "engine/engine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/math.h"
#include "engine/files/config_file.h"
#include "engine/base/exceptions.h"
#include "engine/platform/sys_signals.h"
#include "engine/platform/sys_time.h"

namespace {
// Virtual-key code of F10, the screenshot key.
constexpr uint8_t kScreenshotKey = 0x79;
// A run bounded by "t_max_frames" keeps at most this many frame times.
constexpr int32_t kMaxRecordedFrames = 1 << 20;
}

CEngine::CEngine()
    : startInfo{},
      title{},
      frameCount(0),
      lastFrameStart(0),
      pacer(),
      runStart(0),
      frameTimes(nullptr),
      frameTimeCapacity(0),
      lastFrameEnd(0),
      endedByFrameLimit(false),
      runStatistics{} {}

CEngine::~CEngine() {}

void CEngine::Init(const SEngineStartInfo& info) {
    // 1. The start record; an unnamed application is the bare engine.
    startInfo = info;
    if (!startInfo.appName) {
        startInfo.appName = "Zephra Engine";
        startInfo.version = 41;
    }
    frameCount = 0;
    lastFrameStart = 0;
    pacer.Reset();
    endedByFrameLimit = false;
    runStatistics[0] = 0;

    // Between the slower steps: a request to end the program that is waiting
    // ends the start-up there (CheckStartAbandoned).
    // 2. Message manager: opens the HTML log.
    messages.Init(startInfo.logFolder, startInfo.appName, startInfo.logName);
    CheckStartAbandoned();
    // 3. Memory manager.
    memory.Init(&messages);
    // 4. File manager: loads the pack files.
    files.Init(&messages, &memory, startInfo.dataFolder);
    CheckStartAbandoned();
    // 5. Timer.
    timer.Init();
    // 6. Configuration: the engine's entries, then the configuration file.
    config.Init(&messages, &memory, ConfigFileAccess(&files), startInfo.configFolder, startInfo.appName);
    config.Load();
    CheckStartAbandoned();
    // 7. The title.
    GetTitle();
    // 8. Window, rendering context and OpenGL subsystem.
    window.SetPerMonitor(startInfo.perMonitor != 0);
    window.SetStepCheck([](void* engine) { static_cast<CEngine*>(engine)->CheckStartAbandoned(); }, this);
    window.Create(&messages, &memory, &timer, &config, &input, &gl, startInfo.parentWindow, title,
                  startInfo.showCursor != 0, startInfo.taskbarWindow != 0);
    CheckStartAbandoned();
    // 9. Input.
    input.Init(&messages, &timer, &config, window.GetWindowHandle());
    CheckStartAbandoned();
    // 10. Texture manager.
    textures.Init(&messages, &memory, &files, &timer, &config, &gl);
    CheckStartAbandoned();
    // 11. Model octree builder.
    octreeBuilder.Init(&messages, &memory);
    // 12. Camera manager.
    cameras.Init(&messages, &memory, &window);
    // 13. Model manager.
    models.Init(&messages, &memory, &files, &timer, &cameras, &gl, &textures, &octreeBuilder);
    CheckStartAbandoned();
    // 14. Lens flare manager.
    lensFlares.Init(&messages, &memory, &files, &timer, &cameras, &gl, &textures, &models);
    CheckStartAbandoned();
    // 15. Renderer; its overlay pass draws the lens flares.
    renderer.Init(&messages, &memory, &config, &cameras, &gl, &models);
    renderer.SetOverlay(&CLensFlareManager::DrawOverlay, &lensFlares);
    CheckStartAbandoned();
    // 16. Screenshots and AVI recording.
    capture.Init(&messages, &memory, &files, &config, &window, &textures, startInfo.captureFolder);
    CheckStartAbandoned();
    // 17. Music player.
    music.Init(&messages, &memory, &files);
    CheckStartAbandoned();
    // 18. The random generator.
    SeedRandomGenerator();

    const SEngineValues* values = config.GetValues();
    if (values->t_max_frames > 0) {
        frameTimeCapacity = std::min(values->t_max_frames, kMaxRecordedFrames);
        frameTimes = static_cast<float*>(memory.Allocate(size_t(frameTimeCapacity) * sizeof(float)));
    }
    runStart = Sys_Nanoseconds();
}

void CEngine::DrawScene() {
    // 4. Cameras.
    cameras.Frame();
    // 5. Textures.
    textures.Frame();
    // 6. Models: animation, world space, culling.
    models.Frame();
    // 7. Lens flares: projection, occlusion and visibility.
    lensFlares.Frame();
    // 8. Renderer: the sorted list, then the frame.
    renderer.BuildSortedList();
    renderer.RenderFrame();
}

void CEngine::Frame() {
    const SEngineValues* values = config.GetValues();
    int64_t now = Sys_Nanoseconds();
    if (frameCount > 0 && frameTimes && frameCount - 1 < frameTimeCapacity)
        frameTimes[frameCount - 1] = float(double(now - lastFrameStart) / 1e6);
    lastFrameStart = now;
    pacer.FrameStarted(now, values->t_max_fps);
    timer.SetFixedStep(values->t_fixed_frame_time);
    // What loading (before the first frame) or the last frame borrowed from
    // the pool goes back to the system.
    memory.ReleaseUnused();

    // 1. Window frame start: a pending display-mode change.
    window.Frame();
    // 2. A stopped engine only keeps its clock running.
    if (values->s_stop_engine) {
        timer.Update(&values->t_engine_speed);
        return;
    }
    // 3. Input.
    input.Update();
    // 4. to 8. Cameras, textures, models, lens flares and the renderer.
    DrawScene();
    // 9. The F10 key takes a screenshot.
    {
        bool    isCharacter = false;
        uint8_t keyCode = 0;
        if (input.GetKeyEvent(&isCharacter, &keyCode) && !isCharacter && keyCode == kScreenshotKey)
            config.Trigger("sc_take_screenshot");
    }
    // 10. Screenshots and the movie frame, from the finished back buffer.
    capture.Frame();
    // 11. Music: the end of the music.
    music.Frame();
    // 12. Swap the window's buffers; the frame's OpenGL counters start again.
    window.SwapBuffers();
    gl.GetState()->EndFrame(&messages, values->r_log_counters, frameCount);
    // 13. Configuration frame.
    config.Frame();
    // 14. Timer.
    timer.Update(&values->t_engine_speed);

    ++frameCount;
    lastFrameEnd = Sys_Nanoseconds();
    if (values->t_max_frames > 0 && frameCount >= values->t_max_frames && !IsExitRequested()) {
        endedByFrameLimit = true;
        RequestExit();
    }
    // 15. Exit notice.
    if (IsExitRequested()) messages.Message("\nExiting...\n");
}

void CEngine::FinishRunStatistics() {
    runStatistics[0] = 0;
    if (!endedByFrameLimit || !frameTimes || frameCount <= 0) return;
    int32_t n = std::min(frameCount, frameTimeCapacity);
    frameTimes[n - 1] = float(double(lastFrameEnd - lastFrameStart) / 1e6);
    double sum = 0;
    for (int32_t i = 0; i < n; ++i) sum += frameTimes[i];
    std::sort(frameTimes, frameTimes + n);
    auto percentile = [&](double p) { return frameTimes[std::min(n - 1, int32_t(p * (n - 1) + 0.5))]; };
    snprintf(runStatistics, sizeof(runStatistics),
             "frames %d wall %.3f s frame ms mean %.3f median %.3f p95 %.3f p99 %.3f", frameCount,
             double(lastFrameEnd - runStart) / 1e9, sum / n, double(percentile(0.5)), double(percentile(0.95)),
             double(percentile(0.99)));
}

void CEngine::Shutdown() {
    FinishRunStatistics();
    frameTimes = nullptr;  // released with the memory manager
    // 1. Configuration: save the file when that loses nothing, release the tables.
    if (config.CanSave()) config.Save();
    config.Shutdown();
    // 2. Music player.
    music.Shutdown();
    // 3. Screenshots and AVI recording: a recording is closed.
    capture.Shutdown();
    // 4. Renderer.
    renderer.Shutdown();
    // 5. Lens flare manager.
    lensFlares.Shutdown();
    // 6. Model manager.
    models.Shutdown();
    // 7. Camera manager.
    cameras.Shutdown();
    // 8. Model octree builder.
    octreeBuilder.Shutdown();
    // 9. Texture manager.
    textures.Shutdown();
    // 10. Input.
    input.Shutdown();
    // 11. Window (and the OpenGL subsystem).
    window.Destroy();
    // 12. File manager.
    files.Shutdown();
    // 13. Memory manager.
    memory.Shutdown();
    // 14. Message manager: the log's closing lines.
    messages.Shutdown();
}

bool CEngine::IsExitRequested() const { return !config.IsIdle("exit") && config.Find("exit") >= 0; }

void CEngine::RequestExit() { config.Trigger("exit"); }

void CEngine::CheckStartAbandoned() {
    if (!Sys_ExitSignalWaiting()) return;
    messages.Message("\nExiting during start-up...\n");
    throw SStartAbandonedStruct{Sys_ExitSignalNumber()};
}

bool CEngine::IsEngineStopped() const { return config.GetValues()->s_stop_engine; }

void CEngine::FormatTitle(char* out, int size, const char* appName, int version) {
    if (!appName) {
        appName = "Zephra Engine";
        version = 41;
    }
    snprintf(out, size_t(size), "%s %d.%.2d", appName, version / 100, version % 100);
}

const char* CEngine::GetTitle() {
    FormatTitle(title, kMaxText, startInfo.appName, startInfo.version);
    return title;
}

double CEngine::SecondsUntilNextFrame() const {
    if (window.IsFramePaced()) return 0.0;   // the display paces the frames
    return double(pacer.NanosecondsUntilDue(Sys_Nanoseconds(), config.GetValues()->t_max_fps)) / 1e9;
}

void CEngine::SeedRandomGenerator() {
    int32_t seed = config.GetValues()->s_random_seed;
    SeedRandom(seed != 0 ? uint32_t(seed) : Sys_Milliseconds());
}
