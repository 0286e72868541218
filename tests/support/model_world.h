#pragma once
// The engine services that models need, for tests: a scratch folder as the
// program's folder, the message, memory and file managers, configuration,
// timer, and, where a display is available, a real OpenGL context (Mesa),
// made through the engine's platform layer, with the OpenGL subsystem and the
// texture manager.
//
// Models are written into the scratch folder's "Data/Models" with the model
// writer library, the same code the zmodel tool runs.


#include <string>
#include <vector>

#include "engine/files/texture_manager.h"
#include "engine/platform/sys_window.h"
#include "engine/render/octree.h"
#include "engine/render/opengl_subsystem.h"
#include "engine/scene/model.h"
#include "tests/support/core_managers.h"
#include "tools/model/model_writer.h"

class CModelWorld : public CCoreManagers {
public:
    // withOpenGL: a current context on a hidden window of width x height (one
    // window per size for the whole test program, so tests share it);
    // HasOpenGL() tells whether one could be made.
    explicit CModelWorld(bool withOpenGL, int width = 64, int height = 64);
    ~CModelWorld();
    CModelWorld(const CModelWorld&) = delete;
    CModelWorld& operator=(const CModelWorld&) = delete;

    bool HasOpenGL() const { return window != nullptr; }
    // The services for CModel; without OpenGL the texture manager is left out.
    SModelServices Services();

    // Writes "Data/Models/<name>" and its shader set; fails the test on a writer error.
    void WriteModel(const std::string& name, const SWriterModel& model);
    // Writes "Data/Textures/<name>" (a 24-bit TGA, '/' separated) in one colour.
    void WriteTexture(const std::string& name, int width, int height, uint8_t r, uint8_t g, uint8_t b);
    // Writes raw bytes below the scratch folder.
    void WriteFile(const std::string& relative, const std::vector<uint8_t>& bytes);

    // Errors reported so far, each without its log framing ("Error: ...!").
    std::vector<std::string> Errors() const;

    // The core managers (folder, messages, memory, files, config, timer) come from CCoreManagers.
    COpenGLSubsystem opengl;
    CTextureManager  textures;
    COctreeBuilder   octreeBuilder;
    SSysWindow*      window;    // shared, not owned; null without OpenGL
};

// A still model: the given vertices, faces with their corners' coordinates
// (0, 0), (1, 0), (0, 1) and one group of every face drawn with the texture.
SWriterModel WriterMesh(const std::vector<SWriterPoint>& vertices, const std::vector<std::vector<uint32_t>>& faces,
                        const std::string& texture = "empty");
