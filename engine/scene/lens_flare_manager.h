#pragma once
// CLensFlareManager: the engine's lens flares.
//
// A fixed table of kMaxFlares (64) flare records and one free flag per slot,
// both allocated at Init. A flare handle is a slot number. Allocate hands out
// the lowest free slot (none free: the fatal "Lens flare manager: buffer is
// overflowed"); the slot holds an empty record until Load fills it, with the
// flare file or, when that cannot be used, with the empty flare. Release
// frees the slot and its flare; numbers outside 0..63 are ignored.
//
// Frame, once per engine frame after the model manager: updates every loaded
// flare for the current camera (visibility and screen offset) and recomputes
// two statistics counters. DrawAll, called by the renderer's overlay pass,
// fades and draws every loaded flare in slot order. Shutdown releases every
// flare and frees the tables; it is safe without Init.
//
// A window drawn as several screen areas (one per monitor, see the camera
// manager) has a flare per area: each area keeps its own visibility, screen
// offset and fade, updated with the cameras set to that area and drawn in
// that area's overlay, so that every monitor shows the flare as a window of
// its own would. The flare record holds area 0's state; the others wait in a
// table beside it and start as a freshly loaded flare does.

#include <cstdint>

#include "engine/scene/camera.h"
#include "engine/scene/lens_flare.h"

class CLensFlareManager {
public:
    static constexpr int kMaxFlares = 64;
    static constexpr int kMaxAreas = CCameraManager::kMaxAreas;

    CLensFlareManager();
    ~CLensFlareManager();
    CLensFlareManager(const CLensFlareManager&) = delete;
    CLensFlareManager& operator=(const CLensFlareManager&) = delete;

    void Init(CMessageManager* messageManager, CMemoryManager* memoryManager, CFileManager* fileManager,
              CTimer* timerIn, CCameraManager* cameraManager, COpenGLSubsystem* openGL,
              CTextureManager* textureManager, CModelManager* modelManager);
    // Releases every flare and frees the tables (safe without Init).
    void Shutdown();
    // Updates every loaded flare for the current camera, in every screen
    // area; recomputes the statistics (from area 0).
    void Frame();
    // Fades and draws every loaded flare of the area, in slot order (the
    // overlay projection is set).
    void DrawAll(int32_t area = 0);
    // DrawAll for the renderer's overlay hook; owner is the manager.
    static void DrawOverlay(void* owner, int32_t area);

    // The lowest free slot, now in use with an empty record.
    int32_t     Allocate();
    // Frees the slot and releases its flare; numbers outside the table are ignored.
    void        Release(int32_t handle);
    // The record of a slot in use, or null.
    CLensFlare* Get(int32_t handle);
    // Reads the flare file name into flare; the empty flare when it cannot be used.
    void        Load(CLensFlare* flare, const char* name);
    void        SetPosition(CLensFlare* flare, const CVector3& point) { flare->SetPosition(point); }

    // Element triangles of every loaded flare, and of those whose fade shows them (last frame).
    int32_t     GetTotalTriangles() const { return totalTriangles; }
    int32_t     GetVisibleTriangles() const { return visibleTriangles; }

private:
    // What a flare shows in one area other than area 0.
    struct SAreaState {
        uint32_t generation;   // the flare's generation this state belongs to
        bool     visible;
        CVector3 screenOffset;
        float    fade;
    };
    // Exchanges flare i's state with its state for area (>= 1), starting that
    // one as a fresh flare's when it belongs to an earlier flare. Done before
    // and after working on the area, it leaves area 0's state in the record.
    void SwapAreaState(int32_t area, int32_t i);
    int32_t ClampArea(int32_t area) const;

    CMessageManager*  messages;
    CMemoryManager*   memory;
    CFileManager*     files;
    CTimer*           timer;
    CCameraManager*   cameras;
    COpenGLSubsystem* gl;
    CTextureManager*  textures;
    CModelManager*    models;
    CLensFlare*       flares;      // kMaxFlares records (memory manager)
    uint8_t*          freeFlags;   // kMaxFlares bytes, 1 = free
    SAreaState*       areaStates;  // (kMaxAreas - 1) x kMaxFlares (memory manager)
    int32_t           areasSeen;   // area count of the last frame
    int32_t           totalTriangles;
    int32_t           visibleTriangles;
};
