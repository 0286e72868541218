/*
 * Sets up engine services for model tests, with an OpenGL window shared by every test that asks
 * for the same size. MakeCurrent reuses a window made earlier for that width and height, or else
 * makes one and records it. The constructor starts the core managers and the octree builder, and
 * initializes OpenGL and textures only when a window exists. Services then passes no texture
 * manager when there is no window.
 */
#include "tests/support/model_world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

// Windows are looked up by exact width and height.
struct SSharedWindow {
    int         width, height;
    SSysWindow* window;
};

// The windows made so far; they live until the test program ends.
std::vector<SSharedWindow>& SharedWindows() {
    // A function-local static is built on first use, whatever order the statics of other files
    // start in.
    static std::vector<SSharedWindow> windows;
    return windows;
}

SSysWindow* MakeCurrent(int width, int height) {
    for (const SSharedWindow& shared : SharedWindows()) {
        if (shared.width == width && shared.height == height) {
            // Made current again because a window of another size may be current.
            Sys_WindowMakeCurrent(shared.window);
            return shared.window;
        }
    }
#ifndef _WIN32
    // Without DISPLAY no attempt is made, and HasOpenGL reports false.
    if (!getenv("DISPLAY")) return nullptr;
#endif
    SSysWindow* window = new SSysWindow;
    Sys_WindowClear(window);
    bool made = Sys_WindowStartVideo(window);
    // The pixel format is set before the window that uses it is created.
    if (made) Sys_WindowSetPixelFormat(SSysPixelFormat{32, 24, 8, true});
    // Any failing step frees the window and records nothing, so a later call for this size tries
    // again.
    if (!made || !Sys_WindowCreateTop(window, "model_world", width, height, SysWindowStyle::Popup, true, false) ||
        !Sys_WindowCreateContext(window) || !Sys_WindowMakeCurrent(window)) {
        Sys_WindowDestroyContext(window);
        Sys_WindowDestroy(window);
        Sys_WindowStopVideo(window);
        delete window;
        return nullptr;
    }
    SharedWindows().push_back(SSharedWindow{width, height, window});
    return window;
}

}  // namespace

CModelWorld::CModelWorld(bool withOpenGL, int width, int height) : window(nullptr) {
    // window stays null when OpenGL is not asked for.
    if (withOpenGL) window = MakeCurrent(width, height);
    Start("model_test");
    timer.SetFixedStep(0.0f);
    octreeBuilder.Init(&messages, &memory);
    if (window) {
        opengl.Initialize(&messages, &memory, &config);
        textures.Init(&messages, &memory, &files, &timer, &config, &opengl);
    }
}

CModelWorld::~CModelWorld() {
    octreeBuilder.Shutdown();
    textures.Shutdown();
    opengl.Shutdown();
    Stop();
}

SModelServices CModelWorld::Services() {
    return SModelServices{&messages, &memory, &files, &timer, window ? &textures : nullptr, &octreeBuilder};
}

void CModelWorld::WriteModel(const std::string& name, const SWriterModel& model) {
    folder.Write("Data/Models/.keep", "");
    std::string error;
    EXPECT_TRUE(ModelWriter_Write(model, folder.Join("Data/Models/" + name), &error)) << error;
}

void CModelWorld::WriteTexture(const std::string& name, int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    // Uncompressed true-colour TGA: an 18-byte header, then BGR pixels.
    std::vector<uint8_t> bytes(18, 0);
    bytes[2] = 2;
    // Width and height are stored low byte first: 300 gives 44 then 1.
    bytes[12] = uint8_t(width);
    bytes[13] = uint8_t(width >> 8);
    bytes[14] = uint8_t(height);
    bytes[15] = uint8_t(height >> 8);
    bytes[16] = 24;
    // One B, G, R triple per pixel: a 2 x 3 image adds 18 bytes after the header.
    for (int i = 0; i < width * height; ++i) bytes.insert(bytes.end(), {b, g, r});
    WriteFile("Data/Textures/" + name, bytes);
}

void CModelWorld::WriteFile(const std::string& relative, const std::vector<uint8_t>& bytes) {
    // The range constructor keeps zero bytes, so binary data passes through unchanged.
    folder.Write(relative, std::string(bytes.begin(), bytes.end()));
}

std::vector<std::string> CModelWorld::Errors() const {
    std::vector<std::string> errors;
    for (int i = 0; i < messages.GetStoreCount(); ++i) {
        // Only stored messages of kind 2 are kept.
        if (messages.GetStoredKind(i) != 2) continue;
        errors.push_back(Unframed(messages.GetStoredText(i)));
    }
    return errors;
}

SWriterModel WriterMesh(const std::vector<SWriterPoint>& vertices, const std::vector<std::vector<uint32_t>>& faces,
                        const std::string& texture) {
    SWriterModel model;
    model.frames = {vertices};
    model.texCoords = {{0, 0}, {1, 0}, {0, 1}};
    // Only the first three indices of each face are read, and every face uses texture coordinates
    // 0, 1, 2.
    for (const std::vector<uint32_t>& f : faces) model.faces.push_back(SWriterFace{{f[0], f[1], f[2]}, {0, 1, 2}});
    // One group starts at face 0 and covers every face.
    model.groups = {{0, uint32_t(faces.size())}};
    SWriterLayer layer;
    layer.texture = texture;
    model.shaders = {SWriterShader{{layer}}};
    return model;
}
