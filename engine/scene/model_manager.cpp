// CModelManager: the model table, render switches, the built-in cube, the
// per-frame culling and the occluder ray test. See model_manager.h.

#include "engine/scene/model_manager.h"

#include <cstring>
#include <new>

#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"
#include "engine/scene/camera.h"

// Every table pointer starts null, so Shutdown, which the destructor runs, frees nothing when Init
// never ran.
CModelManager::CModelManager()
    : messages(nullptr), memory(nullptr), files(nullptr), timer(nullptr), cameras(nullptr), gl(nullptr),
      textures(nullptr), octreeBuilder(nullptr), skyFrustum{}, viewFrustum{}, totalNodes(0), visibleNodes(0),
      totalFaces(0), visibleFaces(0), models(nullptr), madeCount(0), flags(nullptr), freeSlots(nullptr),
      slotRevisions(nullptr) {}

CModelManager::~CModelManager() { Shutdown(); }

SModelServices CModelManager::Services() {
    return SModelServices{messages, memory, files, timer, textures, octreeBuilder};
}

void CModelManager::Init(CMessageManager* messageManager, CMemoryManager* memoryManager, CFileManager* fileManager,
                         CTimer* timerIn, CCameraManager* cameraManager, COpenGLSubsystem* openGL,
                         CTextureManager* textureManager, COctreeBuilder* builder) {
    messages = messageManager;
    memory = memoryManager;
    files = fileManager;
    timer = timerIn;
    cameras = cameraManager;
    gl = openGL;
    textures = textureManager;
    octreeBuilder = builder;
    totalNodes = visibleNodes = totalFaces = visibleFaces = 0;
    // The records are raw memory here; Allocate constructs each one in place on first use, and
    // Shutdown destroys only the ones made.
    models = static_cast<CModel*>(memory->Allocate(sizeof(CModel) * kMaxModels));
    madeCount = 0;
    flags = static_cast<SModelRenderFlags*>(memory->Allocate(sizeof(SModelRenderFlags) * kMaxModels));
    memset(flags, 0, sizeof(SModelRenderFlags) * kMaxModels);
    freeSlots = static_cast<uint8_t*>(memory->Allocate(kMaxModels));
    // A byte of 1 marks a slot free, so every slot starts free.
    memset(freeSlots, 1, kMaxModels);
    slotRevisions = static_cast<uint32_t*>(memory->AllocateZeroed(sizeof(uint32_t) * kMaxModels));
    // The cube is built last, because Services hands out the pointers set above.
    cube.BuildCube(Services());
}

void CModelManager::Shutdown() {
    if (models) {
        // The destructor is called by hand because the records were constructed in place; slots at
        // or past madeCount hold no object.
        for (int i = 0; i < madeCount; ++i) models[i].~CModel();
        memory->Free(models);
    }
    cube.Reset();
    if (flags) memory->Free(flags);
    if (freeSlots) memory->Free(freeSlots);
    if (slotRevisions) memory->Free(slotRevisions);
    // The pointers are nulled so that a second Shutdown, such as the destructor's after an
    // explicit call, frees nothing twice.
    slotRevisions = nullptr;
    models = nullptr;
    madeCount = 0;
    flags = nullptr;
    freeSlots = nullptr;
}

int32_t CModelManager::Allocate() {
    for (int32_t i = 0; i < kMaxModels; ++i) {
        if (freeSlots[i]) {
            freeSlots[i] = 0;
            // Counting the allocation makes a slot that is released and handed out again report a
            // new revision.
            ++slotRevisions[i];
            // The lowest free slot is at most one past the records made.
            while (madeCount <= i) new (&models[madeCount++]) CModel();
            // With slots 0..2 in use and madeCount 3, i is 3: one record is constructed and
            // madeCount becomes 4. A slot below madeCount reuses its record, which Release has
            // reset.
            return i;
        }
    }
    messages->Fatal("Model Manager: buffer is overflowed");
}

void CModelManager::Release(int32_t handle) {
    if (handle < 0 || handle >= kMaxModels) return;
    // Zeroing the switches means the slot's next owner starts with every switch off.
    memset(&flags[handle], 0, sizeof(SModelRenderFlags));
    freeSlots[handle] = 1;
    ++slotRevisions[handle];
    // Records past madeCount were never constructed, so only made ones are reset.
    if (handle < madeCount) models[handle].Reset();
}

CModel* CModelManager::Get(int32_t handle) {
    return handle >= 0 && handle < kMaxModels && !freeSlots[handle] ? &models[handle] : nullptr;
}

const CModel* CModelManager::Get(int32_t handle) const {
    return handle >= 0 && handle < kMaxModels && !freeSlots[handle] ? &models[handle] : nullptr;
}

SModelRenderFlags* CModelManager::GetFlags(int32_t handle) {
    if (handle < 0 || handle >= kMaxModels || !flags) return nullptr;
    // Every call counts as a change, even one that only reads, so readers should use the const
    // form.
    ++slotRevisions[handle];
    return &flags[handle];
}

const SModelRenderFlags* CModelManager::GetFlags(int32_t handle) const {
    return handle >= 0 && handle < kMaxModels ? &flags[handle] : nullptr;
}

uint32_t CModelManager::GetSlotRevision(int32_t handle) const {
    if (handle < 0 || handle >= kMaxModels || !slotRevisions) return 0;
    uint32_t revision = slotRevisions[handle];
    // A slot with no constructed record contributes only its own counter.
    if (handle >= madeCount) return revision;
    // Every part only counts up, so the sum moves whenever one of them does.
    const CModel& model = models[handle];
    revision += model.GetRevision();
    const int32_t* shaderHandles = model.GetShaderHandles();
    // The shader handles are read one per group, for GetGroupCount groups.
    if (textures && shaderHandles && !model.IsEmpty())
        for (uint32_t g = 0; g < model.GetGroupCount(); ++g) revision += textures->GetShaderRevision(shaderHandles[g]);
    return revision;
}

void CModelManager::Load(CModel* record, const char* fileName, bool singleNode) {
    // When loading fails, the record gets the cube's contents, so the handle still draws
    // something.
    if (!record->Load(Services(), fileName, singleNode)) record->Copy(Services(), cube);
}

void CModelManager::Frame() {
    // The sums are zeroed first, so a frame with no table or no camera reports zeros.
    totalNodes = visibleNodes = totalFaces = visibleFaces = 0;
    const CCamera* camera = cameras ? cameras->Get(cameras->GetCurrent()) : nullptr;
    if (!models || !camera) return;
    skyFrustum.Build(camera->GetProjection(), camera->GetView(CCamera::kRotationView));
    viewFrustum.Build(camera->GetProjection(), camera->GetView(CCamera::kFullView));
    for (int32_t i = 0; i < madeCount; ++i) {
        CModel& model = models[i];
        if (model.IsEmpty()) continue;
        // The rotation-only frustum keeps a model that stays put around the eye from being culled
        // as the camera moves.
        model.Update(flags[i].rotationOnlyView ? skyFrustum : viewFrustum);
        totalNodes += model.GetOctree().GetNodeCount();
        visibleNodes += model.GetVisibleNodeCount();
        totalFaces += int32_t(model.GetFaceCount());
        visibleFaces += model.GetVisibleFaceCount();
    }
}

bool CModelManager::IsOccluderHit(const CRay& ray) const {
    if (!models) return false;
    for (int32_t i = 0; i < madeCount; ++i) {
        // The cheap checks come before the face test, and the first model hit ends the search.
        if (!models[i].IsEmpty() && flags[i].occluder && models[i].IntersectsRay(ray)) return true;
    }
    return false;
}
