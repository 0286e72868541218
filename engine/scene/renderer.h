#pragma once
// CRenderer: draws one frame of the scene.
//
// Every engine frame calls BuildSortedList, which collects the drawable
// translucent models and orders them far to near from the current camera
// (the model named "flowers.mlf", in any letter case, always last), then
// RenderFrame: clear; the opaque models in slot order; the sorted list; the
// debug views switched on by "r_show_faces_edges", "r_show_faces_normals"
// and "r_show_octree_nodes"; and last the 2D overlay (the lens flares) on a
// 0..4 by 0..3 orthographic grid over the whole window. Each model is drawn
// between SetupModelState and RestoreModelState, which apply its render
// switches (camera view, culling, lighting with the two lights and the
// material, depth test and writes, polygon offset) and put the defaults back
// for the next model.
//
// Static backdrop. The opaque pass starts with the models whose
// staticBackdrop switch is on, in slot order, and goes on with the other
// opaque models in slot order. Under a software renderer (where every
// cleared and drawn pixel costs processor time) and with "r_static_backdrop"
// on, the back buffer's colour, depth and stencil after the clear and the
// backdrop models are kept in a CBackdropCache; later frames copy them back
// instead, as long as nothing they were drawn from changed (the revision
// counters of the window surface, the camera, and each backdrop model with
// its switches and shaders). The first copies are timed against drawing; a
// cache that cannot be made or copies slowly is given up for the run. The
// log names the frame path at the first frame and each time it changes.
//
// A window split into screen areas (one per monitor, see the camera manager)
// gets the same frame once per area. The frame begins for the whole window:
// one clear, then the backdrop models drawn in every area (the cameras set
// to it: its aspect, its viewport), or all of that copied back at once from
// the cache, which keeps the whole window; the areas are part of the window
// surface's revision. Then each area is drawn with the cameras set to it and
// ends with its own overlay. The cameras are left set for culling the
// next frame (the widest area, see CCameraManager::SelectCullingArea).
//
// The renderer holds no scene data beyond the sorted list: three tables of
// one entry per model slot, allocated at Init and reused every frame, so the
// list cannot overflow and a frame allocates nothing. Models, cameras and
// overlays belong to their managers. Nothing here reports errors; OpenGL
// errors are caught by the window's per-frame check. Shutdown frees the
// tables and is safe without Init.

#include <cstdint>

#include "engine/render/backdrop_cache.h"

class CMessageManager;
class CMemoryManager;
class CConfig;
class CCameraManager;
class COpenGLSubsystem;
class CModelManager;
struct SModelRenderFlags;

// Draws the overlay of a frame with the overlay projection set; owner is
// the object that registered it (the lens flare manager), area the screen
// area being drawn (0 for a window drawn whole).
using TOverlayDraw = void (*)(void* owner, int32_t area);

class CRenderer {
public:
    CRenderer();
    ~CRenderer();
    CRenderer(const CRenderer&) = delete;
    CRenderer& operator=(const CRenderer&) = delete;

    void Init(CMessageManager* messageManager, CMemoryManager* memoryManager, CConfig* configuration,
              CCameraManager* cameraManager, COpenGLSubsystem* openGL, CModelManager* modelManager);
    // Frees the tables (safe without Init).
    void Shutdown();
    // The overlay drawn at the end of every frame (null: none).
    void SetOverlay(TOverlayDraw draw, void* owner);

    // Fills the sorted list of translucent models for this frame.
    void BuildSortedList();
    // Draws the frame; the engine swaps the buffers afterwards.
    void RenderFrame();

    // A slot in use whose record holds a model and whose hidden switch is off.
    bool IsDrawable(int32_t modelNumber) const;
    // The OpenGL state for one model's draw, and the defaults back after it.
    void SetupModelState(int32_t modelNumber);
    void RestoreModelState();

    // How the last frame began.
    enum EFramePath : int32_t {
        kPathNone = 0,       // no frame yet
        kPathDrawn = 1,      // cleared and every model drawn
        kPathSaved = 2,      // cleared, backdrop drawn, then kept in the cache
        kPathRestored = 3,   // backdrop copied back from the cache
    };
    EFramePath GetLastFramePath() const { return lastPath; }
    // True once the cache was given up for this run (never made, or slow).
    bool IsBackdropCacheRefused() const { return cacheRefused; }

    // The sorted list of the current frame.
    int32_t        GetSortedCount() const { return count; }
    const int32_t* GetSortedIds() const { return sortedIds; }

private:
    void DrawModel(int32_t modelNumber);
    void DrawOpaque(int32_t modelNumber);
    // Clears the window and draws the backdrop models in every screen area.
    void DrawBackdrop();
    // Everything of the frame after its beginning, for one screen area.
    void RenderArea(int32_t area);
    void SetOverlayProjection();
    const SModelRenderFlags& Flags(int32_t modelNumber) const;
    // Clears and begins the frame, from the cache where it can; returns how.
    EFramePath BeginFrame();
    // The key of the backdrop as it would be drawn now; false when it cannot be cached.
    bool MakeBackdropKey(SBackdropKey* key) const;
    // Gives the cache up for the run, with one log line.
    void RefuseCache(const char* reason);
    void LogFramePath(EFramePath path);

    CMessageManager*  log;
    CMemoryManager*   memory;
    CConfig*          config;
    CCameraManager*   cameras;
    COpenGLSubsystem* gl;
    CModelManager*    models;
    TOverlayDraw      overlayDraw;
    void*             overlayOwner;
    int32_t           count;       // entries in the sorted list this frame
    int32_t*          sortedIds;   // model number of each sorted entry
    int32_t*          ids;         // collected model numbers; -1 once moved to the sorted list
    float*            distances;   // distance of each collected entry from the camera
    int32_t*          backdropIds; // the backdrop models of this frame, in slot order
    int32_t           backdropCount;
    int32_t           areaCount;   // screen areas of this frame

    CBackdropCache    backdrop;    // the whole window, every screen area's backdrop in it
    bool              cacheRefused;
    EFramePath        lastPath;
    EFramePath        loggedPath;
    int32_t           calibration; // frames left in the timing of the first copies
    int32_t           savesInRow;  // frames that saved the backdrop since the last copy back
    int64_t           drawNanoseconds;   // clear and backdrop draw, measured once warm
    int64_t           copyNanoseconds;   // the fastest of the timed copies
};
