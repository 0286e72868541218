// Builds an octree from triangles made of the input (model files come from
// outside): coordinates are mostly small steps on a shared grid, so faces
// repeat, touch and lie on the cubes' faces, with raw floats mixed in for
// huge, tiny, infinite and not-a-number corners. The finished octree must be
// in pre-order with leaf ranges that fill its face list, name only faces the
// model has and every one of them, and give back all its memory.
//
// The builder may make kWorkPerBuild triangle-against-cube tests plus
// kWorkPerFace per face: every root with two faces or more can split, and
// piled faces spend the rest in milliseconds rather than seconds (the
// program's own, far larger limit is covered by its tests). Inputs above
// kMaxInput bytes (about 450 faces) are skipped for the same reason.
//
// Input: one flag byte (bit 0: no subdivision), then coordinates: a byte
// below 200 is (byte - 100) / 10, any other byte is followed by a raw
// little-endian float. Every three corners make a face.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"
#include "engine/render/octree.h"
#include "engine/render/frustum.h"

namespace {

constexpr int64_t kWorkPerBuild = 128;
constexpr int64_t kWorkPerFace = 8;
constexpr size_t  kMaxInput = 4096;

struct SFuzzWorld {
    SFuzzWorld() {
        memory.Init(&messages);
        builder.Init(&messages, &memory);
        builder.SetWorkLimit(kWorkPerBuild, kWorkPerFace);
    }
    CMessageManager messages;   // no log: reports go nowhere
    CMemoryManager  memory;
    COctreeBuilder  builder;
};

void Check(bool condition) {
    if (!condition) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SFuzzWorld world;
    if (size < 1 || size > kMaxInput) return 0;
    const bool noSubdivide = (data[0] & 1) != 0;

    std::vector<CVector3> positions;
    float  xyz[3];
    int    axis = 0;
    size_t at = 1;
    while (at < size) {
        const uint8_t b = data[at++];
        if (b < 200) {
            xyz[axis] = float(int(b) - 100) * 0.1f;
        } else {
            if (size - at < 4) break;
            memcpy(&xyz[axis], data + at, 4);
            at += 4;
        }
        if (++axis == 3) {
            positions.emplace_back(xyz[0], xyz[1], xyz[2]);
            axis = 0;
        }
    }
    const int32_t faceCount = int32_t(positions.size() / 3);
    std::vector<int32_t> faces;
    for (int32_t f = 0; f < faceCount; ++f) faces.insert(faces.end(), {3 * f, 3 * f + 1, 3 * f + 2, 0, 1, 2});
    const CVector2 texCoords[3] = {CVector2(0, 0), CVector2(1, 0), CVector2(0, 1)};

    const int baseline = world.memory.GetLiveBlockCount();
    CModelOctree octree;
    world.builder.Build(&octree, noSubdivide, faceCount, int32_t(positions.size()), faces.data(), positions.data(),
                        texCoords);

    const int32_t      nodeCount = octree.GetNodeCount();
    const SOctreeNode* nodes = octree.GetNodes();
    const int32_t*     indices = octree.GetIndices();
    Check(nodeCount >= 1 && nodeCount <= COctreeBuilder::kPoolNodes && (nodeCount - 1) % 8 == 0);
    Check(!noSubdivide || nodeCount == 1);
    Check(octree.GetIndexCount() == world.builder.GetLeafTriangleTotal());
    std::vector<uint8_t> named(size_t(faceCount), 0);
    int32_t next = 0;
    for (int32_t i = 0; i < nodeCount; ++i) {
        const SOctreeNode& node = nodes[i];
        Check(node.last >= i && node.last < nodeCount);
        if (!node.isLeaf) {
            Check(node.last > i);
            continue;
        }
        Check(node.last == i && node.firstIndex == next && node.indexCount >= 0);
        next += node.indexCount;
        Check(next <= octree.GetIndexCount());
        for (int32_t k = node.firstIndex; k < next; ++k) {
            Check(indices[k] >= 0 && indices[k] < faceCount);
            named[size_t(indices[k])] = 1;
        }
    }
    Check(next == octree.GetIndexCount());
    for (uint8_t n : named) Check(n == 1);

    // Culling walks only within the nodes and lists leaves.
    CFrustum frustum;
    frustum.Build(CMatrix::Identity(), CMatrix::Identity());
    std::vector<int32_t> list(size_t(nodeCount), -1);
    int32_t count = -1;
    octree.CollectVisibleLeaves(frustum, &count, list.data());
    Check(count >= 0 && count <= nodeCount);
    for (int32_t j = 0; j < count; ++j) Check(nodes[list[size_t(j)]].isLeaf);

    octree.Shutdown();
    Check(world.memory.GetLiveBlockCount() == baseline);
    return 0;
}
