#pragma once
// A real frame for tests: a window of the engine's own (COpenGLWindow on the
// test's X server, Mesa's OpenGL) with the managers a frame draws through,
// brought up in the engine's order: configuration, timer, window and OpenGL
// subsystem, textures, octree builder, cameras, models, lens flares (drawn in
// the renderer's overlay pass), renderer. Models are written by the zmodel
// tool from OBJ text and a shader list.
//
// Camera 0 looks straight down the Z axis from (0, 0, 10), so world X runs
// to the right of the window and world Y up it.

#include <string>
#include <vector>

#include "engine/core/input.h"
#include "engine/files/texture_manager.h"
#include "engine/render/octree.h"
#include "engine/render/opengl_subsystem.h"
#include "engine/render/opengl_window.h"
#include "engine/scene/renderer.h"
#include "engine/scene/camera.h"
#include "engine/scene/lens_flare_manager.h"
#include "engine/scene/model_manager.h"
#include "tests/support/core_managers.h"

struct SPixel {
    int r, g, b;
};

class CRenderWorld : public CCoreManagers {
public:
    // resolution: a row of v_resolutin ("800x600").
    explicit CRenderWorld(const char* resolution = "800x600");
    ~CRenderWorld();
    CRenderWorld(const CRenderWorld&) = delete;
    CRenderWorld& operator=(const CRenderWorld&) = delete;

    // Writes Data/Models/<name> and its shader set with zmodel from one OBJ
    // text per frame and the description's shader lines (and any other
    // statement but "frame"); an empty text on failure (the test fails).
    bool WriteModel(const std::string& name, const std::vector<std::string>& objFrames,
                    const std::string& description);
    // A 2 x 2 texture of one colour at Data/Textures/<name>.
    void WriteTexture(const std::string& name, uint8_t r, uint8_t g, uint8_t b);
    // A slot with the model loaded (the cube in its place when it cannot be).
    int32_t Load(const std::string& name, bool singleNode = false);

    // One engine frame's camera, texture, model, lens-flare and renderer steps, without the swap.
    void Frame();
    // The back buffer's pixel at (x, y) from the window's lower-left corner.
    SPixel Pixel(int x, int y) const;
    // Where a world point lands in the window, in pixels from the lower-left corner.
    CVector3 Project(const CVector3& point) const;
    // Writes the back buffer as PNG (through a PPM and ImageMagick), for looking at.
    void Screenshot(const std::string& path) const;

    CCamera* Camera() { return cameras.Get(0); }
    SModelRenderFlags& Flags(int32_t handle) { return *models.GetFlags(handle); }
    CModel& Model(int32_t handle) { return *models.Get(handle); }

    // The core managers (folder, messages, memory, files, config, timer) come from CCoreManagers.
    CInput           input;
    COpenGLSubsystem gl;
    COpenGLWindow    window;
    CTextureManager  textures;
    COctreeBuilder   octreeBuilder;
    CCameraManager   cameras;
    CModelManager    models;
    CLensFlareManager flares;
    CRenderer        renderer;
    int              width, height;
};

// OBJ text of one quad, corners in the order given (counter-clockwise faces
// the viewer), with texture coordinates (0,0) (1,0) (1,1) (0,1) and the
// material name. Its indices are relative, so quads can be joined into one file.
std::string ObjQuad(const CVector3& a, const CVector3& b, const CVector3& c, const CVector3& d,
                    const std::string& material = "m");
