#include "engine/core/engine.h"

#include <cstdio>
#include <cstring>

#include "engine/platform/sys_time.h"

CEngine::CEngine()
    : startInfo{}, title{}, overrideLines(nullptr), overrideCount(0), frameCount(0), lastFrameStart(0) {}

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

    // 2. Message manager: opens the HTML log.
    messages.Init(startInfo.logFolder, startInfo.appName);
    // 3. Memory manager.
    memory.Init(&messages);
    // 4. File manager: loads the pack files.
    // [init-files]
    // 5. Timer.
    // [init-timer]
    // 6. Configuration: the engine's entries, then the configuration file.
    // [init-config]
    // 7. The title.
    GetTitle();
    // 8. Window, rendering context and OpenGL subsystem.
    // [init-window]
    // 9. Input.
    // [init-input]
    // 10. Texture manager.
    // [init-textures]
    // 11-17. Octree builder, cameras, models, lens flares, renderer, capture and
    // music join here as their subsystems are built.
    // 18. The random generator.
    SeedRandomGenerator();
}

void CEngine::Frame() {
    // 1. Window frame start: a pending display-mode change.
    // [frame-window-start]
    // 2. A stopped engine only keeps its clock running.
    // [frame-stopped]
    // 3. Input.
    // [frame-input]
    // 4. Cameras (with the camera subsystem).
    // 5. Textures.
    // [frame-textures]
    // 6-8. Models, lens flares and the renderer join here.
    // 9. The F10 key takes a screenshot.
    // [frame-screenshot-key]
    // 10-11. Capture and music join here.
    // 12. Swap the window's buffers.
    // [frame-swap]
    // 13. Configuration frame.
    // [frame-config]
    // 14. Timer.
    // [frame-timer]
    ++frameCount;
    // 15. Exit notice.
    if (IsExitRequested()) messages.Message("\nExiting...\n");
}

void CEngine::Shutdown() {
    // 1. Configuration: save the file, release the tables.
    // [shutdown-config]
    // 2-8. Music, capture, renderer, lens flares, models, cameras and the
    // octree builder leave here in reverse order as they are built.
    // 9. Texture manager.
    // [shutdown-textures]
    // 10. Input.
    // [shutdown-input]
    // 11. Window (and the OpenGL subsystem).
    // [shutdown-window]
    // 12. File manager.
    // [shutdown-files]
    // 13. Memory manager.
    memory.Shutdown();
    // 14. Message manager: the log's closing lines.
    messages.Shutdown();
}

bool CEngine::IsExitRequested() const {
    // [exit-requested]
    return false;
}

void CEngine::RequestExit() {
    // [request-exit]
}

bool CEngine::IsEngineStopped() const {
    // [engine-stopped]
    return false;
}

const char* CEngine::GetTitle() {
    const char* name = startInfo.appName ? startInfo.appName : "Zephra Engine";
    int version = startInfo.appName ? startInfo.version : 41;
    snprintf(title, sizeof(title), "%s %d.%.2d", name, version / 100, version % 100);
    return title;
}

void CEngine::SetOverrideLines(const char* const* lines, int count) {
    overrideLines = lines;
    overrideCount = count;
}

void CEngine::ApplyOverrideLines() {
    // [apply-overrides]
}

double CEngine::SecondsUntilNextFrame() const {
    // [frame-pacing]
    return 0.0;
}

void CEngine::SeedRandomGenerator() {
    // [seed-random]
}
