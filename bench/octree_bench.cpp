// The model octree: building it for a 20,000-triangle ground, and the
// per-frame culling work: collecting the visible leaves of that octree and
// testing 2,048 model spheres against a camera's frustum. The culling
// benchmarks also count heap allocations made during their frames (the
// "allocations" counter), which must stay 0.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <new>
#include <vector>

#include "bench/allocation_counter.h"
#include "engine/core/math.h"
#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"
#include "engine/render/octree.h"
#include "engine/render/frustum.h"


namespace {

// 100 x 100 squares of a bumpy ground size units wide: 20,000 triangles.
struct SGround {
    explicit SGround(float size) {
        const int   n = 100;
        for (int i = 0; i <= n; ++i)
            for (int j = 0; j <= n; ++j) {
                const float x = size * float(i) / n - size / 2, y = size * float(j) / n - size / 2;
                positions.emplace_back(x, y, size / 60.0f * std::sin(x * 20.0f / size) * std::cos(y * 15.0f / size));
            }
        auto at = [&](int i, int j) { return i * (n + 1) + j; };
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                faces.insert(faces.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1), 0, 1, 2});
                faces.insert(faces.end(), {at(i, j), at(i + 1, j + 1), at(i, j + 1), 0, 1, 2});
            }
    }
    int32_t FaceCount() const { return int32_t(faces.size() / 6); }

    std::vector<CVector3> positions;
    std::vector<int32_t>  faces;
    CVector2              texCoords[3] = {CVector2(0, 0), CVector2(1, 0), CVector2(0, 1)};
};

struct SRig {
    explicit SRig(float size) : ground(size) {
        memory.Init(&messages);
        builder.Init(&messages, &memory);
    }
    ~SRig() {
        octree.Shutdown();
        builder.Shutdown();
        memory.Shutdown();
    }
    void Build() {
        builder.Build(&octree, false, ground.FaceCount(), int32_t(ground.positions.size()), ground.faces.data(),
                      ground.positions.data(), ground.texCoords);
    }
    CMessageManager messages;   // no log
    CMemoryManager  memory;
    COctreeBuilder  builder;
    CModelOctree    octree;
    SGround         ground;
};

// The frustum of the garden's kind of camera: standing above the middle of
// one edge of a ground size units wide, looking along +Y about 18 degrees
// down, 4:3, field of view 90 (the projection glFrustum makes, in OpenGL's order).
CFrustum CameraFrustum(float size) {
    const float aspect = 4.0f / 3.0f;
    const float t = std::tan(aspect * 90.0f * 0.5f * 0.008726646f);
    const float r = aspect * t, n = 1.0f, f = 1000.0f;
    CMatrix projection = CMatrix::Identity();
    projection.m[0] = n / r;
    projection.m[5] = n / t;
    projection.m[10] = -(f + n) / (f - n);
    projection.m[11] = -2.0f * f * n / (f - n);
    projection.m[14] = -1.0f;
    projection.m[15] = 0.0f;
    projection.Transpose();
    CMatrix view = CMatrix::Identity();
    view.RotateX(-1.26f);
    view.RotateZ(0.04f);
    view.Translate(CVector3(0.0f, size / 2, -size / 10));
    view.Transpose();
    CFrustum frustum;
    frustum.Build(projection, view);
    return frustum;
}

// The argument is the ground's width: at 18 units the octree fits the node
// pool; at 200 units the pool runs out and the last nodes stay whole.
void BM_OctreeBuild(benchmark::State& state) {
    SRig rig(float(state.range(0)));
    for (auto _ : state) {
        rig.Build();
        benchmark::DoNotOptimize(rig.octree.GetNodes());
    }
    state.counters["faces"] = rig.ground.FaceCount();
    state.counters["nodes"] = rig.octree.GetNodeCount();
    state.counters["pieces"] = rig.octree.GetIndexCount();
}
BENCHMARK(BM_OctreeBuild)->Arg(18)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_CollectVisibleLeaves(benchmark::State& state) {
    SRig rig(18.0f);
    rig.Build();
    const CFrustum frustum = CameraFrustum(18.0f);
    std::vector<int32_t> list(size_t(rig.octree.GetNodeCount()));
    int32_t count = 0;
    const int64_t before = gAllocations;
    for (auto _ : state) {
        rig.octree.CollectVisibleLeaves(frustum, &count, list.data());
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["allocations"] = double(gAllocations - before);
    state.counters["nodes"] = rig.octree.GetNodeCount();
    int32_t leaves = 0;
    for (int32_t i = 0; i < rig.octree.GetNodeCount(); ++i) leaves += rig.octree.GetNodes()[i].isLeaf;
    state.counters["leaves"] = leaves;
    state.counters["visible_leaves"] = count;
}
BENCHMARK(BM_CollectVisibleLeaves);

void BM_FrustumSpheres2048(benchmark::State& state) {
    const CFrustum frustum = CameraFrustum(200.0f);
    std::vector<CVector3> centres;
    for (int i = 0; i < 2048; ++i) {
        const float a = float(i) * 0.37f;
        centres.emplace_back(150.0f * std::sin(a), 150.0f * std::cos(a * 1.3f), 10.0f * std::sin(a * 0.7f));
    }
    int visible = 0;
    const int64_t before = gAllocations;
    for (auto _ : state) {
        visible = 0;
        for (const CVector3& c : centres) visible += frustum.TestSphere(c, 2.0f);
        benchmark::DoNotOptimize(visible);
    }
    state.counters["allocations"] = double(gAllocations - before);
    state.counters["visible"] = visible;
}
BENCHMARK(BM_FrustumSpheres2048);

}  // namespace
