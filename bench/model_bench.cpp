// Models per frame, in the engine's own window (Mesa): the update of 24
// animated models of 400 vertices in view, the update of a 20,000-triangle
// still model whose transform does not change, and a whole frame of both
// (update, sorted list and drawing) split into the engine's own work and the
// drawing. Needs an X display (Xvfb will do); run with LP_NUM_THREADS=1 to
// measure llvmpipe on one thread.
//
// Counters: "allocations" are heap allocations made during the measured
// engine work (models.Frame and BuildSortedList), which must stay 0;
// "engine_ms" and "draw_ms" are the engine side and the drawing (RenderFrame
// with glFinish, mostly the driver) per frame in process CPU time, and
// "engine_share" the engine side's part of their sum.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bench/allocation_counter.h"
#include "engine/core/config.h"
#include "engine/core/input.h"
#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"
#include "engine/core/timer.h"
#include "engine/files/config_file.h"
#include "engine/files/file_manager.h"
#include "engine/files/texture_manager.h"
#include "engine/render/octree.h"
#include "engine/render/opengl_subsystem.h"
#include "engine/render/opengl_window.h"
#include "engine/scene/renderer.h"
#include "engine/scene/camera.h"
#include "engine/scene/model_manager.h"


namespace {

double ProcessSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The managers of a frame, brought up in the engine's order, with an
// 800 x 600 window and camera 0 looking down on the scene from (0, 0, 40).
struct SScene {
    SScene() {
        messages.Init("/tmp", "model_bench");
        memory.Init(&messages);
        files.Init(&messages, &memory, "/nonexistent-pack-folder");
        config.Init(&messages, &memory, ConfigFileAccess(&files), nullptr, "model_bench");
        config.GetValues()->v_fullscreen = false;
        CopyText(config.GetValues()->v_resolutin, "800x600");
        timer.Init();
        timer.SetFixedStep(0.02f);
        input.timer = &timer;
        window.Create(&messages, &memory, &timer, &config, &input, &gl, 0, "model_bench", true, true);
        textures.Init(&messages, &memory, &files, &timer, &config, &gl);
        octreeBuilder.Init(&messages, &memory);
        cameras.Init(&messages, &memory, &window);
        models.Init(&messages, &memory, &files, &timer, &cameras, &gl, &textures, &octreeBuilder);
        renderer.Init(&messages, &memory, &config, &cameras, &gl, &models);
        CCamera* camera = cameras.Get(0);
        camera->SetPosition(CVector3(0.0f, 0.0f, 40.0f));
        camera->SetPitch(0.0f);
        cameras.Frame();
    }
    ~SScene() {
        renderer.Shutdown();
        models.Shutdown();
        cameras.Shutdown();
        octreeBuilder.Shutdown();
        textures.Shutdown();
        window.Destroy();
        config.Shutdown();
        files.Shutdown();
        memory.Shutdown();
        messages.Shutdown();
    }

    SModelServices Services() { return SModelServices{&messages, &memory, &files, &timer, &textures, &octreeBuilder}; }

    // A grid of (n + 1) x (n + 1) vertices and 2 n^2 faces, size units wide,
    // with frames of a wave running over it.
    int32_t AddGrid(int n, float size, uint32_t frames, const CVector3& place) {
        const int32_t h = models.Allocate();
        CModel* model = models.Get(h);
        const uint32_t vertices = uint32_t((n + 1) * (n + 1)), faces = uint32_t(2 * n * n);
        model->Build(Services(), frames > 1 ? CModel::kAnimated : 0, faces, vertices, 1, 3, 0, frames);
        model->SetAnimationRate(10.0f);
        for (uint32_t f = 0; f < frames; ++f)
            for (int i = 0; i <= n; ++i)
                for (int j = 0; j <= n; ++j) {
                    const float x = size * float(i) / float(n) - size / 2, y = size * float(j) / float(n) - size / 2;
                    model->GetFrameVertices()[f * vertices + uint32_t(i * (n + 1) + j)] =
                        CVector3(x, y, 0.3f * std::sin(x * 3.0f + float(f)) * std::cos(y * 2.0f));
                }
        SModelFace* face = model->GetFaces();
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                const uint32_t a = uint32_t(i * (n + 1) + j), b = a + uint32_t(n + 1);
                *face++ = SModelFace{{a, b, b + 1}, {0, 1, 2}};
                *face++ = SModelFace{{a, b + 1, a + 1}, {0, 1, 2}};
            }
        model->GetTexCoords()[0] = CVector2(0, 0);
        model->GetTexCoords()[1] = CVector2(1, 0);
        model->GetTexCoords()[2] = CVector2(0, 1);
        model->GetGroups()[0] = SModelGroup{0, faces};
        CTextureManager::DefaultShader("empty", &model->GetShaders()[0]);
        model->SetName("grid");
        model->Finish(false);
        model->AppendTransform(CMatrix::Translation(place));
        return h;
    }
    // 24 animated models of 400 vertices (19 x 19 squares), in view.
    void AddButterflies() {
        for (int k = 0; k < 24; ++k) AddGrid(19, 3.0f, 4, CVector3(float(k % 6) * 5.0f - 12.5f, float(k / 6) * 5.0f - 7.5f, 5.0f));
    }
    // The 20,000-triangle ground.
    void AddGround() { AddGrid(100, 60.0f, 1, CVector3(0.0f, 0.0f, 0.0f)); }

    void EngineWork() {
        models.Frame();
        renderer.BuildSortedList();
        timer.Update(&config.GetValues()->t_engine_speed);
    }

    CMessageManager  messages;
    CMemoryManager   memory;
    CFileManager     files;
    CConfig          config;
    CTimer           timer;
    CInput           input;
    COpenGLSubsystem gl;
    COpenGLWindow    window;
    CTextureManager  textures;
    COctreeBuilder   octreeBuilder;
    CCameraManager   cameras;
    CModelManager    models;
    CRenderer        renderer;
};

bool HaveDisplay(benchmark::State& state) {
    if (getenv("DISPLAY")) return true;
    state.SkipWithError("no X display");
    return false;
}

void BM_AnimatedModelsUpdate(benchmark::State& state) {
    if (!HaveDisplay(state)) return;
    SScene scene;
    scene.AddButterflies();
    scene.EngineWork();
    const int64_t before = gAllocations;
    for (auto _ : state) scene.EngineWork();
    state.counters["allocations"] = double(gAllocations - before);
    state.counters["visible_faces"] = scene.models.GetVisibleFaces();
}
BENCHMARK(BM_AnimatedModelsUpdate)->Unit(benchmark::kMicrosecond);

void BM_StillModelUpdate(benchmark::State& state) {
    if (!HaveDisplay(state)) return;
    SScene scene;
    scene.AddGround();
    scene.EngineWork();
    const int64_t before = gAllocations;
    for (auto _ : state) scene.EngineWork();
    state.counters["allocations"] = double(gAllocations - before);
    state.counters["visible_faces"] = scene.models.GetVisibleFaces();
}
BENCHMARK(BM_StillModelUpdate)->Unit(benchmark::kMicrosecond);

void BM_WholeFrame(benchmark::State& state) {
    if (!HaveDisplay(state)) return;
    SScene scene;
    scene.AddButterflies();
    scene.AddGround();
    scene.EngineWork();
    scene.renderer.RenderFrame();
    double engine = 0.0, draw = 0.0;
    int64_t allocations = 0;
    for (auto _ : state) {
        const double t0 = ProcessSeconds();
        const int64_t a0 = gAllocations;
        scene.EngineWork();
        allocations += gAllocations - a0;
        const double t1 = ProcessSeconds();
        scene.renderer.RenderFrame();
        scene.gl.GetState()->EndFrame(&scene.messages, false, 0);
        draw += ProcessSeconds() - t1;
        engine += t1 - t0;
    }
    const double frames = double(state.iterations());
    state.counters["allocations"] = double(allocations);
    state.counters["engine_ms"] = engine * 1e3 / frames;
    state.counters["draw_ms"] = draw * 1e3 / frames;
    state.counters["engine_share"] = engine / (engine + draw);
}
BENCHMARK(BM_WholeFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
