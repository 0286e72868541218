/*
 * Brings up an engine window with the managers that draw a frame, so tests can render real frames
 * and read the pixels back. The constructor sets windowed mode and the resolution before the
 * window is created, then initializes the managers in order, each given the ones made before it.
 * Frame runs one frame's updates and draws without swapping, so Pixel, Project and Screenshot read
 * the back buffer that Frame left. The destructor shuts the managers down in the reverse order.
 */
#include "tests/support/render_world.h"

#include "engine/render/opengl_api.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/run_program.h"

CRenderWorld::CRenderWorld(const char* resolution) : width(0), height(0) {
    Start("render_test");
    // These values are set before window.Create, which is given the configuration.
    config.GetValues()->v_fullscreen = false;
    CopyText(config.GetValues()->v_resolutin, resolution);
    timer.SetFixedStep(0.0f);
    // input needs its timer before the window takes it.
    input.timer = &timer;
    window.Create(&messages, &memory, &timer, &config, &input, &gl, 0, "render_test", true, true);
    // Size comes from the window itself, not from the string, so Project and Screenshot use the
    // real size.
    width = window.GetResolution().width;
    height = window.GetResolution().height;
    textures.Init(&messages, &memory, &files, &timer, &config, &gl);
    octreeBuilder.Init(&messages, &memory);
    cameras.Init(&messages, &memory, &window);
    models.Init(&messages, &memory, &files, &timer, &cameras, &gl, &textures, &octreeBuilder);
    flares.Init(&messages, &memory, &files, &timer, &cameras, &gl, &textures, &models);
    renderer.Init(&messages, &memory, &config, &cameras, &gl, &models);
    // Lens flares draw through the renderer's overlay callback, with flares passed as its context.
    renderer.SetOverlay(&CLensFlareManager::DrawOverlay, &flares);
    CCamera* camera = cameras.Get(0);
    camera->SetPosition(CVector3(0.0f, 0.0f, 10.0f));
    camera->SetPitch(0.0f);
    camera->SetHeading(0.0f);
}

// Managers go down before the window, which goes before Stop.
CRenderWorld::~CRenderWorld() {
    renderer.Shutdown();
    flares.Shutdown();
    models.Shutdown();
    cameras.Shutdown();
    octreeBuilder.Shutdown();
    textures.Shutdown();
    window.Destroy();
    Stop();
}

bool CRenderWorld::WriteModel(const std::string& name, const std::vector<std::string>& objFrames,
                              const std::string& description) {
    std::string text;
    // Name "box" with two frames writes src/box.0.obj and src/box.1.obj, and the text "frame
    // box.0.obj\nframe box.1.obj\n", followed by the description.
    for (size_t i = 0; i < objFrames.size(); ++i) {
        const std::string obj = "src/" + name + "." + std::to_string(i) + ".obj";
        folder.Write(obj, objFrames[i]);
        text += "frame " + name + "." + std::to_string(i) + ".obj\n";
    }
    folder.Write("src/" + name + ".txt", text + description);
    // A placeholder file gives Data/Models a file of its own before zmodel writes there.
    folder.Write("Data/Models/.keep", "");
    SProgramResult run = RunProgram(BinPath("zmodel"), {folder.Join("src/" + name + ".txt"),
                                                        folder.Join("Data/Models/" + name)});
    // The check is non-fatal; the returned value lets the caller stop.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.exitCode == 0;
}

void CRenderWorld::WriteTexture(const std::string& name, uint8_t r, uint8_t g, uint8_t b) {
    std::string bytes(18, '\0');
    bytes[2] = 2;
    // Width and height are stored low byte first, and their high bytes stay zero.
    bytes[12] = 2;
    bytes[14] = 2;
    bytes[16] = 24;
    // Four B, G, R pixels follow the 18-byte header, one per texel.
    for (int i = 0; i < 4; ++i) bytes += std::string{char(b), char(g), char(r)};
    folder.Write("Data/Textures/" + name, bytes);
}

int32_t CRenderWorld::Load(const std::string& name, bool singleNode) {
    // A slot is allocated first, then the model is loaded into it.
    const int32_t handle = models.Allocate();
    models.Load(models.Get(handle), name.c_str(), singleNode);
    return handle;
}

void CRenderWorld::Frame() {
    cameras.Frame();
    textures.Frame();
    models.Frame();
    flares.Frame();
    renderer.BuildSortedList();
    renderer.RenderFrame();
    gl.GetState()->EndFrame(&messages, false, 0);
    timer.Update(&config.GetValues()->t_engine_speed);
}

SPixel CRenderWorld::Pixel(int x, int y) const {
    unsigned char rgb[3] = {0, 0, 0};
    // Frame does not swap, so the drawn image is still in the back buffer.
    glReadBuffer(GL_BACK);
    // y counts from the bottom row, as OpenGL reads.
    glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    return SPixel{rgb[0], rgb[1], rgb[2]};
}

CVector3 CRenderWorld::Project(const CVector3& point) const {
    const CCamera* camera = cameras.Get(0);
    // The viewport covers the whole window.
    float viewport[4] = {0.0f, 0.0f, float(width), float(height)};
    return COpenGLSubsystem::ProjectToScreen(point, camera->GetView(CCamera::kFullView).m,
                                             camera->GetProjection().m, viewport);
}

void CRenderWorld::Screenshot(const std::string& path) const {
    // Three bytes per pixel: 800 x 600 gives 1,440,000 bytes.
    std::vector<unsigned char> pixels(size_t(width) * size_t(height) * 3);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    const std::string ppm = path + ".ppm";
    if (FILE* f = fopen(ppm.c_str(), "wb")) {
        fprintf(f, "P6\n%d %d\n255\n", width, height);
        // OpenGL returns the bottom row first, but PPM starts with the top row, so rows are
        // written from last to first.
        for (int y = height - 1; y >= 0; --y) fwrite(&pixels[size_t(y) * size_t(width) * 3], 1, size_t(width) * 3, f);
        fclose(f);
    }
    // The PPM is removed only when convert succeeds.
    const std::string command = "/usr/bin/convert " + ppm + " " + path + " && rm -f " + ppm;
    if (system(command.c_str()) != 0) fprintf(stderr, "cannot write %s\n", path.c_str());
}

std::string ObjQuad(const CVector3& a, const CVector3& b, const CVector3& c, const CVector3& d,
                    const std::string& material) {
    char text[512];
    // The indices -4 to -1 refer to the four vertices just written, so each quad keeps its own
    // corners when quads are joined.
    snprintf(text, sizeof(text),
             "v %g %g %g\nv %g %g %g\nv %g %g %g\nv %g %g %g\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nusemtl %s\n"
             "f -4/-4 -3/-3 -2/-2 -1/-1\n",
             double(a.x), double(a.y), double(a.z), double(b.x), double(b.y), double(b.z), double(c.x), double(c.y),
             double(c.z), double(d.x), double(d.y), double(d.z), material.c_str());
    return text;
}
