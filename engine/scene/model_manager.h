#pragma once
// CModelManager: every model of the engine.
//
// A fixed table of kMaxModels model records, a twelve-byte record of render
// switches per slot and a built-in cube, all allocated at Init (the tables
// from the memory manager in one allocation each; a record is constructed
// the first time its slot is handed out, so slots never used cost no
// memory and no per-frame visit). A model handle is a slot
// number. Allocate hands out the lowest free slot (none free: the fatal
// "Model Manager: buffer is overflowed"); the slot holds an empty record
// until Load fills it; Release resets the record, zeroes the switches and
// frees the slot. A model file that cannot be loaded is reported by the
// loader and the slot gets a copy of the cube ("Copy of \"Internal model -
// Cube\" model"), used like any other model.
//
// Frame, once per engine frame: builds the current camera's two frustums
// (rotation-only view and full view) and updates every non-empty record with
// the one its rotationOnlyView switch chooses, summing the node and face
// counts. IsOccluderHit tests a ray against the faces of every model whose
// occluder switch is on. Get and GetFlags take any number and give null
// outside 0..kMaxModels-1 (Get also for a free slot). Shutdown resets every
// record and the cube and frees the tables; it is safe without Init.

#include <cstdint>

#include "engine/render/frustum.h"
#include "engine/scene/model.h"

class CMessageManager;
class CMemoryManager;
class CFileManager;
class CTimer;
class CCameraManager;
class COpenGLSubsystem;
class CTextureManager;
class COctreeBuilder;

// A model's render switches, one byte each (0 off, anything else on).
struct SModelRenderFlags {
    uint8_t hidden;            // skipped by every drawing pass and debug view
    uint8_t rotationOnlyView;  // culled and drawn with the camera's rotation only (stays put around the eye)
    uint8_t twoWindings;       // drawn once with each front-face winding
    uint8_t noCulling;         // back-face culling off
    uint8_t unlit;             // lighting off
    uint8_t noDepthTest;       // depth test off
    uint8_t noDepthWrite;      // depth writes off
    uint8_t polygonOffset;     // polygon offset fill, factor -1, units 1
    uint8_t staticBackdrop;    // part of the still backdrop at the start of the opaque pass (see CRenderer)
    uint8_t occluder;          // takes part in the occluder ray test
    uint8_t translucent;       // drawn far to near after the opaque models
    uint8_t sortFacePairs;     // faces drawn in pairs sorted far to near (grass)
};
static_assert(sizeof(SModelRenderFlags) == 12, "twelve one-byte switches");

class CModelManager {
public:
    static constexpr int kMaxModels = 2048;

    CModelManager();
    ~CModelManager();
    CModelManager(const CModelManager&) = delete;
    CModelManager& operator=(const CModelManager&) = delete;

    void Init(CMessageManager* messageManager, CMemoryManager* memoryManager, CFileManager* fileManager,
              CTimer* timerIn, CCameraManager* cameraManager, COpenGLSubsystem* openGL,
              CTextureManager* textureManager, COctreeBuilder* builder);
    // Resets every record and the cube and frees the tables (safe without Init).
    void Shutdown();
    // Culls and refreshes every model for the current camera.
    void Frame();

    // The lowest free slot, now in use with an empty record.
    int32_t Allocate();
    // Resets the record, zeroes the switches and frees the slot; other numbers are ignored.
    void    Release(int32_t handle);
    // The record of a slot in use, or null.
    CModel*       Get(int32_t handle);
    const CModel* Get(int32_t handle) const;
    // The switches of a slot, in use or not, or null outside the table. The
    // changeable form counts a change of the slot (see GetSlotRevision):
    // take it to change switches now, and keep no pointer for later.
    SModelRenderFlags*       GetFlags(int32_t handle);
    const SModelRenderFlags* GetFlags(int32_t handle) const;
    // Counts every change of what the slot draws: its switches taken for
    // change, its allocation and release, and the record's own revision
    // (CModel::GetRevision) and those of its shaders (animation frames and
    // texture parameters). An unchanged value means an unchanged model.
    uint32_t GetSlotRevision(int32_t handle) const;
    // Loads fileName into record (one octree node with singleNode); a copy of the cube when it cannot.
    void    Load(CModel* record, const char* fileName, bool singleNode);

    // True when the ray meets a face of a model whose occluder switch is on.
    bool    IsOccluderHit(const CRay& ray) const;

    // Sums over every model in the last frame.
    int32_t GetTotalNodes() const { return totalNodes; }
    int32_t GetVisibleNodes() const { return visibleNodes; }
    int32_t GetTotalFaces() const { return totalFaces; }
    int32_t GetVisibleFaces() const { return visibleFaces; }
    const CFrustum& GetSkyFrustum() const { return skyFrustum; }
    const CFrustum& GetViewFrustum() const { return viewFrustum; }
    const CModel&   GetCube() const { return cube; }

private:
    SModelServices Services();

    CMessageManager*   messages;
    CMemoryManager*    memory;
    CFileManager*      files;
    CTimer*            timer;
    CCameraManager*    cameras;
    COpenGLSubsystem*  gl;            // kept, not used here
    CTextureManager*   textures;
    COctreeBuilder*    octreeBuilder;
    CFrustum           skyFrustum;    // the current camera's projection and rotation-only view
    CFrustum           viewFrustum;   // the current camera's projection and full view
    int32_t            totalNodes, visibleNodes, totalFaces, visibleFaces;
    CModel*            models;        // kMaxModels records, made as slots are first handed out
    int32_t            madeCount;     // records made so far: slots 0..madeCount-1
    SModelRenderFlags* flags;         // kMaxModels
    uint8_t*           freeSlots;     // kMaxModels: 1 free, 0 in use
    uint32_t*          slotRevisions; // kMaxModels: switch changes, allocations and releases
    CModel             cube;          // the built-in cube, never in the table
};
