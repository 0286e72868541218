#include "engine/scene/lens_flare_manager.h"

#include <new>

#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"
#include "engine/scene/camera.h"

CLensFlareManager::CLensFlareManager()
    : messages(nullptr),
      memory(nullptr),
      files(nullptr),
      timer(nullptr),
      cameras(nullptr),
      gl(nullptr),
      textures(nullptr),
      models(nullptr),
      flares(nullptr),
      freeFlags(nullptr),
      totalTriangles(0),
      visibleTriangles(0) {}

CLensFlareManager::~CLensFlareManager() {}

void CLensFlareManager::Init(CMessageManager* messageManager, CMemoryManager* memoryManager,
                             CFileManager* fileManager, CTimer* timerIn, CCameraManager* cameraManager,
                             COpenGLSubsystem* openGL, CTextureManager* textureManager,
                             CModelManager* modelManager) {
    messages = messageManager;
    memory = memoryManager;
    files = fileManager;
    timer = timerIn;
    cameras = cameraManager;
    gl = openGL;
    textures = textureManager;
    models = modelManager;
    flares = static_cast<CLensFlare*>(memory->Allocate(sizeof(CLensFlare) * kMaxFlares));
    freeFlags = static_cast<uint8_t*>(memory->Allocate(kMaxFlares));
    for (int i = 0; i < kMaxFlares; ++i) {
        new (&flares[i]) CLensFlare();
        flares[i].SetServices(messages, memory, files, timer, textures, models, gl);
        freeFlags[i] = 1;
    }
    totalTriangles = 0;
    visibleTriangles = 0;
}

void CLensFlareManager::Shutdown() {
    if (flares) {
        for (int i = 0; i < kMaxFlares; ++i) flares[i].Release();
        memory->Free(flares);
        flares = nullptr;
    }
    if (freeFlags) {
        memory->Free(freeFlags);
        freeFlags = nullptr;
    }
    totalTriangles = 0;
    visibleTriangles = 0;
}

int32_t CLensFlareManager::Allocate() {
    for (int32_t i = 0; flares && i < kMaxFlares; ++i) {
        if (!freeFlags[i]) continue;
        freeFlags[i] = 0;
        return i;
    }
    messages->Fatal("Lens flare manager: buffer is overflowed");
}

void CLensFlareManager::Release(int32_t handle) {
    if (!flares || handle < 0 || handle >= kMaxFlares) return;
    freeFlags[handle] = 1;
    flares[handle].Release();
}

CLensFlare* CLensFlareManager::Get(int32_t handle) {
    if (!flares || handle < 0 || handle >= kMaxFlares || freeFlags[handle]) return nullptr;
    return &flares[handle];
}

void CLensFlareManager::Load(CLensFlare* flare, const char* name) {
    flare->SetServices(messages, memory, files, timer, textures, models, gl);
    if (!flare->Load(name)) flare->MakeEmpty();
}

void CLensFlareManager::Frame() {
    totalTriangles = 0;
    visibleTriangles = 0;
    if (!flares) return;
    const CCamera* camera = cameras->Get(cameras->GetCurrent());
    for (int i = 0; i < kMaxFlares; ++i) {
        CLensFlare& flare = flares[i];
        if (flare.empty) continue;
        if (camera) flare.Update(*camera);
        totalTriangles += 2 * flare.elementCount;
        if (flare.fade > kEpsilon) visibleTriangles += 2 * flare.elementCount;
    }
}

void CLensFlareManager::DrawAll() {
    for (int i = 0; flares && i < kMaxFlares; ++i)
        if (!flares[i].empty) flares[i].Draw();
}

void CLensFlareManager::DrawOverlay(void* owner) { static_cast<CLensFlareManager*>(owner)->DrawAll(); }
