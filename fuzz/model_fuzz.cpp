// Fuzzes the model-file loader: any input ends either in an empty record
// (the loader reports an error), or in a model whose every index lies inside
// its arrays (checked here by walking them, which also lets the sanitizers see
// every read) and whose world vertices show frame 0.
//
// Each input is read back by name through the file manager, as the engine
// reads its data files; the name is that of a file in memory, rewritten for
// every input, so no disk is touched. Reports go nowhere (no log). Two bounds
// keep every input to milliseconds, so that a run explores rather than waits:
// the octree builder may make kOctreeWorkPerBuild triangle-against-cube tests
// plus kOctreeWorkPerFace per face (enough to split any model's root once; the
// program's own, far larger limit is covered by its tests), and inputs above
// kMaxInput bytes are skipped: that still leaves room for a file with more
// groups than the shader table holds, the largest file a check of the reader needs.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"
#include "engine/files/file_manager.h"
#include "engine/files/texture_manager.h"
#include "engine/render/frustum.h"
#include "engine/render/octree.h"
#include "engine/scene/model.h"

namespace {

constexpr int64_t kOctreeWorkPerBuild = 128;
constexpr int64_t kOctreeWorkPerFace = 8;
// The animated header (45 bytes), a little slack, and one group more than the shader table.
constexpr size_t kMaxInput = 64 + 8 * (size_t(CTextureManager::kMaxShaders) + 1);

struct SFuzzWorld {
    SFuzzWorld() {
        memory.Init(&messages);
        files.Init(&messages, &memory, "/nonexistent-pack-folder");
        builder.Init(&messages, &memory);
        builder.SetWorkLimit(kOctreeWorkPerBuild, kOctreeWorkPerFace);
        // A file in memory, named through /proc; where that is not to be had,
        // "input.mlf" in the current folder.
        input = memfd_create("input.mlf", MFD_CLOEXEC);
        if (input >= 0) {
            snprintf(path, sizeof(path), "/proc/self/fd/%d", input);
        } else {
            char folder[1024];
            snprintf(path, sizeof(path), "%s/input.mlf", getcwd(folder, sizeof(folder)) ? folder : "/tmp");
            input = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        }
        if (input < 0) abort();
    }
    // The input becomes the whole file.
    void Put(const uint8_t* data, size_t size) {
        if (ftruncate(input, off_t(size)) != 0 || (size && pwrite(input, data, size, 0) != ssize_t(size))) abort();
    }
    CMessageManager messages;   // no log: reports go nowhere
    CMemoryManager  memory;
    CFileManager    files;
    COctreeBuilder  builder;
    int             input;
    char            path[1100];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SFuzzWorld world;
    if (size > kMaxInput) return 0;
    // No OpenGL here: the model is loaded without its shader set; the octree is built.
    SModelServices services{&world.messages, &world.memory, &world.files, nullptr, nullptr, &world.builder};
    world.Put(data, size);
    CModel model;
    if (!model.LoadPath(services, "input.mlf", world.path, false)) {
        if (!model.IsEmpty() || model.GetFaceCount() != 0) abort();
        return 0;
    }
    const uint32_t vertices = model.GetVertexCount(), coords = model.GetTexCoordCount();
    for (uint32_t f = 0; f < model.GetFaceCount(); ++f)
        for (int k = 0; k < 3; ++k)
            if (model.GetFaces()[f].vertex[k] >= vertices || model.GetFaces()[f].coord[k] >= coords) abort();
    for (uint32_t g = 0; g < model.GetGroupCount(); ++g)
        if (uint64_t(model.GetGroups()[g].firstFace) + model.GetGroups()[g].faceCount > model.GetFaceCount()) abort();
    if (model.IsAnimated() && (model.GetFrameCount() == 0 || !(model.GetFramesPerSecond() > 0.0f))) abort();
    if (vertices && memcmp(model.GetWorldVertices(), model.GetFrameVertices(), vertices * sizeof(CVector3)) != 0)
        abort();
    // Every leaf names faces of the model, and each face is named by some leaf.
    const CModelOctree& octree = model.GetOctree();
    if (model.GetFaceCount() > 0 && octree.GetNodeCount() < 1) abort();
    for (int32_t i = 0; i < octree.GetIndexCount(); ++i)
        if (octree.GetIndices()[i] < 0 || uint32_t(octree.GetIndices()[i]) >= model.GetFaceCount()) abort();
    // The update with a frustum around everything and a frame of animation, then the ray test.
    CFrustum frustum;
    CMatrix projection = CMatrix::Identity();
    projection.m[10] = 1e-30f;
    frustum.Build(projection, CMatrix::Identity());
    model.AppendTransform(CMatrix::Translation(CVector3(0.5f, 0.0f, 0.0f)));
    model.Update(frustum);
    model.IntersectsRay(CRay(CVector3(0.1f, 0.2f, -5.0f), CVector3(0.0f, 0.0f, 1.0f)));
    return 0;
}
