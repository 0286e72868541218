/*
 * Keeps a fixed table of flare records in memory-manager blocks, hands out slot numbers as
 * handles, and runs every loaded flare's update and draw once per frame. Init must come first: it
 * builds the records in place, gives each its services, marks every slot free and clears the
 * per-area table. For every area but 0, Frame swaps that area's saved visibility, offset and fade
 * into the record around the update, and DrawAll does the same around each draw, so the record
 * ends each pass holding area 0's state.
 */
#include "engine/scene/lens_flare_manager.h"

#include <new>
#include <utility>

#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"
#include "engine/scene/camera.h"

namespace {
// Marks an area state that belongs to no flare.
constexpr uint32_t kNoGeneration = 0xFFFFFFFFu;
}  // namespace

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
      areaStates(nullptr),
      areasSeen(1),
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
        // The block comes from the memory manager rather than new, so each record is constructed
        // in place before its services are set.
        new (&flares[i]) CLensFlare();
        flares[i].SetServices(messages, memory, files, timer, textures, models, gl);
        freeFlags[i] = 1;
    }
    // Area 0 lives in the records, so only the other areas get a row of kMaxFlares states; every
    // entry starts marked as belonging to no flare.
    areaStates = static_cast<SAreaState*>(memory->Allocate(sizeof(SAreaState) * (kMaxAreas - 1) * kMaxFlares));
    for (int i = 0; i < (kMaxAreas - 1) * kMaxFlares; ++i) areaStates[i] = SAreaState{kNoGeneration, false, CVector3(0.0f), 0.0f};
    areasSeen = 1;
    totalTriangles = 0;
    visibleTriangles = 0;
}

void CLensFlareManager::Shutdown() {
    if (flares) {
        // Each record releases its own shader and elements before the records' storage is freed as
        // a whole.
        for (int i = 0; i < kMaxFlares; ++i) flares[i].Release();
        memory->Free(flares);
        flares = nullptr;
    }
    if (freeFlags) {
        memory->Free(freeFlags);
        freeFlags = nullptr;
    }
    if (areaStates) {
        memory->Free(areaStates);
        areaStates = nullptr;
    }
    totalTriangles = 0;
    visibleTriangles = 0;
}

int32_t CLensFlareManager::Allocate() {
    // The flares test sends a call made before Init straight to the fatal message.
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
    // Release on the record bumps its generation, so area states left from this flare are dropped
    // by the next swap.
    flares[handle].Release();
}

CLensFlare* CLensFlareManager::Get(int32_t handle) {
    // A free slot yields null even though its record exists, so a handle to a released slot finds
    // nothing.
    if (!flares || handle < 0 || handle >= kMaxFlares || freeFlags[handle]) return nullptr;
    return &flares[handle];
}

void CLensFlareManager::Load(CLensFlare* flare, const char* name) {
    // Services are set again before loading, so the record uses this manager's services whatever
    // it held before.
    flare->SetServices(messages, memory, files, timer, textures, models, gl);
    // A failed load has already left the record released; MakeEmpty turns it into a placeholder
    // that still takes part in Frame and DrawAll.
    if (!flare->Load(name)) flare->MakeEmpty();
}

int32_t CLensFlareManager::ClampArea(int32_t area) const {
    // Negative areas become 0, and areas past the last become kMaxAreas - 1.
    return area < 0 ? 0 : area < kMaxAreas ? area : kMaxAreas - 1;
}

void CLensFlareManager::SwapAreaState(int32_t area, int32_t i) {
    // Row area - 1, column i; e.g. area 2, flare 5 is entry kMaxFlares + 5.
    SAreaState& state = areaStates[(area - 1) * kMaxFlares + i];
    CLensFlare& flare = flares[i];
    // A state saved under an earlier generation belongs to a flare since released; it restarts as
    // Load starts a flare: visible, zero offset, fade 0.
    if (state.generation != flare.generation)
        state = SAreaState{flare.generation, true, CVector3(0.0f), 0.0f};   // as a flare just loaded
    // Only the per-area fields are exchanged; position, elements and shader stay shared by all
    // areas.
    std::swap(state.visible, flare.visible);
    std::swap(state.screenOffset, flare.screenOffset);
    std::swap(state.fade, flare.fade);
}

void CLensFlareManager::Frame() {
    totalTriangles = 0;
    visibleTriangles = 0;
    if (!flares) return;
    // Area counts beyond the table's width are cut to kMaxAreas.
    const int32_t areaCount = cameras->GetAreaCount() < kMaxAreas ? cameras->GetAreaCount() : kMaxAreas;
    if (areaCount != areasSeen) {
        // A monitor came or went: the other areas' flares start again.
        for (int i = 0; i < (kMaxAreas - 1) * kMaxFlares; ++i) areaStates[i].generation = kNoGeneration;
        areasSeen = areaCount;
    }
    for (int32_t area = 0; area < areaCount; ++area) {
        // With one area the camera manager's current selection is left as it is.
        if (areaCount > 1) cameras->SelectArea(area);
        const CCamera* camera = cameras->Get(cameras->GetCurrent());
        for (int i = 0; i < kMaxFlares; ++i) {
            CLensFlare& flare = flares[i];
            // Without a camera the flare is skipped in this area and its state is left as it was.
            if (flare.empty || !camera) continue;
            if (area > 0) SwapAreaState(area, i);
            flare.Update(*camera);
            if (area > 0) SwapAreaState(area, i);
        }
    }
    // Afterwards the cameras are left on the culling area selection.
    if (areaCount > 1) cameras->SelectCullingArea();
    for (int i = 0; i < kMaxFlares; ++i) {
        const CLensFlare& flare = flares[i];
        if (flare.empty) continue;
        // The counts read the records after the swaps, so they reflect area 0; each element is two
        // triangles.
        totalTriangles += 2 * flare.elementCount;
        if (flare.fade > kEpsilon) visibleTriangles += 2 * flare.elementCount;
    }
}

void CLensFlareManager::DrawAll(int32_t area) {
    if (!flares) return;
    area = ClampArea(area);
    // The picture the overlay covers: the current camera's viewport in the area being drawn.
    const CCamera* camera = cameras ? cameras->Get(cameras->GetCurrent()) : nullptr;
    // Without a camera the size 4 x 3 is used, whose 4:3 aspect draws elements exactly as sized.
    const SViewportRectangle rect = camera ? camera->GetViewportRectangle() : SViewportRectangle{0, 0, 4, 3};
    for (int i = 0; i < kMaxFlares; ++i) {
        if (flares[i].empty) continue;
        // Draw advances fade as well, so each area's fade moves with that area's own draws.
        if (area > 0) SwapAreaState(area, i);
        flares[i].Draw(rect.width, rect.height);
        if (area > 0) SwapAreaState(area, i);
    }
}

void CLensFlareManager::DrawOverlay(void* owner, int32_t area) {
    // owner must point to a CLensFlareManager; the cast does not check it.
    static_cast<CLensFlareManager*>(owner)->DrawAll(area);
}
