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
// A window split into screen areas (one per monitor, see the camera manager)
// gets the same frame once per area: after the one clear, each area is drawn
// with the cameras set to it (its aspect, its viewport) and ends with its own
// overlay; the cameras are left set to the widest area.
//
// The renderer holds no scene data beyond the sorted list: three tables of
// one entry per model slot, allocated at Init and reused every frame, so the
// list cannot overflow and a frame allocates nothing. Models, cameras and
// overlays belong to their managers. Nothing here reports errors; OpenGL
// errors are caught by the window's per-frame check. Shutdown frees the
// tables and is safe without Init.

#include <cstdint>

class CMessageManager;
class CMemoryManager;
class CConfig;
class CCameraManager;
class COpenGLSubsystem;
class CModelManager;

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

    // The sorted list of the current frame.
    int32_t        GetSortedCount() const { return count; }
    const int32_t* GetSortedIds() const { return sortedIds; }

private:
    void DrawModel(int32_t modelNumber);
    // Everything of the frame after the clear, for one screen area.
    void RenderArea(int32_t area);
    void SetOverlayProjection();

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
};
