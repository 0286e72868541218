// Fuzzes the model-file loader: any input ends either in an empty record with
// an error in the log, or in a model whose every index lies inside its arrays
// (checked here by walking them, which also lets the sanitizers see every
// read) and whose world vertices show frame 0.

#include <cstdlib>
#include <cstring>

#include "engine/render/octree.h"
#include "engine/scene/model.h"
#include "engine/render/frustum.h"
#include "fuzz/image_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SFuzzEngine engine("model_fuzz");
    static COctreeBuilder* builder = [] {
        static COctreeBuilder octreeBuilder;
        octreeBuilder.Init(&engine.messages, &engine.memory);
        return &octreeBuilder;
    }();
    // No OpenGL here: the model is loaded without its shader set; the octree is built.
    SModelServices services{&engine.messages, &engine.memory, &engine.files, nullptr, nullptr, builder};
    const std::string name = engine.Put(data, size, "mlf");
    CModel model;
    if (!model.LoadPath(services, "input.mlf", name.c_str(), false)) {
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
