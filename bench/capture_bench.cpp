// What recording costs the frame rate: whole frames (draw, capture, swap) of
// an 800x600 window without capture, with the bare read-back, and while
// recording with mjpeg and ffv1 (items per second = frames per second). The
// frame is a full-window textured quad that moves every frame: either pixel
// noise (the encoders' worst case: detail everywhere) or smooth colour
// gradients (noise of 8x8 texels stretched over the window). Needs an X
// display with OpenGL; skipped without one.

#include <benchmark/benchmark.h>

#include "engine/render/opengl_api.h"

#include <cstdlib>
#include <string>

#include "engine/core/config.h"
#include "engine/core/input.h"
#include "engine/core/math.h"
#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"
#include "engine/core/timer.h"
#include "engine/files/config_file.h"
#include "engine/files/file.h"
#include "engine/files/file_manager.h"
#include "engine/files/texture_manager.h"
#include "engine/media/screen_capture.h"
#include "engine/render/opengl_subsystem.h"
#include "engine/render/opengl_window.h"

namespace {

// The area each frame fills; the read-back buffer holds 800 x 600 x 4 = 1,920,000 bytes.
constexpr int kWidth = 800;
constexpr int kHeight = 600;
// With linear filtering, 256 texels give detail everywhere, while 8 texels blur into smooth
// gradients across the window.
constexpr int kNoiseSide = 256;
constexpr int kSmoothSide = 8;

// Built by Bench on first use. ready stays false if any setup step fails, and every benchmark then
// skips.
struct SCaptureBench {
    CMessageManager  messages;
    CMemoryManager   memory;
    CFileManager     files;
    CTimer           timer;
    CConfig          config;
    CInput           input;
    COpenGLSubsystem gl;
    COpenGLWindow    window;
    CTextureManager  textures;
    CScreenCapture   capture;
    std::string      folder;
    GLuint           noise = 0;
    GLuint           smooth = 0;
    uint8_t*         readBack = nullptr;
    bool             ready = false;

    SCaptureBench() {
        const char* display = getenv("DISPLAY");
        // A missing or empty DISPLAY leaves the bench unready before anything is created.
        if (!display || !display[0]) return;
        char tmpl[] = "/tmp/lumeria-capture-bench-XXXXXX";
        // mkdtemp replaces the X's with a unique name; this folder receives the bench's log and
        // files, and the destructor removes it.
        if (!mkdtemp(tmpl)) return;
        folder = tmpl;
        CFile::SetBaseFolder(folder.c_str());
        messages.Init(folder.c_str(), "CaptureBench");
        memory.Init(&messages);
        files.Init(&messages, &memory, nullptr);
        timer.Init();
        config.Init(&messages, &memory, ConfigFileAccess(&files), nullptr, "CaptureBench");
        SEngineValues* values = config.GetValues();
        // Windowed, without vsync, at 800x600, set before Create, so swaps are not held to the
        // display's refresh rate.
        values->v_fullscreen = false;
        values->v_vsync = false;
        CopyText(values->v_resolutin, "800x600");
        // Create reports failure by throwing, and the bench then stays unready.
        try {
            window.Create(&messages, &memory, &timer, &config, &input, &gl, 0, "Capture bench", true, false);
        } catch (...) {
            return;
        }
        textures.Init(&messages, &memory, &files, &timer, &config, &gl);
        capture.Init(&messages, &memory, &files, &config, &window, &textures);
        // A fixed seed gives the same texture contents on every run.
        SeedRandom(7);
        noise = NoiseTexture(kNoiseSide);
        smooth = NoiseTexture(kSmoothSide);
        readBack = static_cast<uint8_t*>(memory.Allocate(size_t(kWidth) * kHeight * 4));
        // The first frames carry the driver's one-time work.
        for (int i = 0; i < 10; ++i) {
            Draw(i, noise);
            window.SwapBuffers();
        }
        // Waits until the warm-up frames are finished so they do not spill into the first timed
        // run.
        glFinish();
        ready = true;
    }
    ~SCaptureBench() {
        // Shuts down in the reverse order of setup.
        capture.Shutdown();
        textures.Shutdown();
        window.Destroy();
        config.Shutdown();
        files.Shutdown();
        memory.Shutdown();
        messages.Shutdown();
        CFile::SetBaseFolder(nullptr);
        if (!folder.empty()) std::system(("rm -rf " + folder).c_str());
    }

    // Fills side x side RGB texels with random bytes; the staging buffer is freed once the upload
    // is done.
    GLuint NoiseTexture(int side) {
        uint8_t* pixels = static_cast<uint8_t*>(memory.Allocate(size_t(side) * side * 3));
        for (int i = 0; i < side * side * 3; ++i) pixels[i] = uint8_t(RandomUnit() * 255.0f);
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, side, side, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels);
        memory.Free(pixels);
        return name;
    }

    // Identity matrices make the corners (-1,-1) to (1,1) cover the viewport exactly.
    void Draw(int frame, GLuint texture) {
        glViewport(0, 0, kWidth, kHeight);
        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture);
        // s steps 1/64 per frame and wraps every 64 frames, so each frame differs from the last.
        // The 1.5 span repeats the texture, so 8 texels show as 12 across the window.
        float s = float(frame % 64) / 64.0f;
        glColor3f(1, 1, 1);
        glBegin(GL_QUADS);
        glTexCoord2f(s, 0);
        glVertex2f(-1, -1);
        glTexCoord2f(s + 1.5f, 0);
        glVertex2f(1, -1);
        glTexCoord2f(s + 1.5f, 1.5f);
        glVertex2f(1, 1);
        glTexCoord2f(s, 1.5f);
        glVertex2f(-1, 1);
        glEnd();
        glDisable(GL_TEXTURE_2D);
    }
};

SCaptureBench& Bench() {
    static SCaptureBench bench;
    return bench;
}

enum ECaptureMode { kNoCapture = 0, kReadBackOnly = 1, kRecordMJPEG = 2, kRecordFFV1 = 3 };

void BM_Frame800x600(benchmark::State& state) {
    SCaptureBench& b = Bench();
    if (!b.ready) {
        state.SkipWithError("no X display with OpenGL");
        return;
    }
    // range(0) is the capture mode and range(1) chooses noise (1) or gradients (0); ArgsProduct
    // runs all 8 pairs.
    ECaptureMode mode = ECaptureMode(state.range(0));
    bool         detailed = state.range(1) != 0;
    GLuint       texture = detailed ? b.noise : b.smooth;
    if (mode == kRecordMJPEG || mode == kRecordFFV1) {
        // The codec must be set before the start command is triggered.
        CopyText(b.config.GetValues()->sc_movie_codec, mode == kRecordMJPEG ? "mjpeg" : "ffv1");
        b.config.Trigger("sc_start_movie_record");
    }
    int frame = 0;
    if (mode == kRecordMJPEG || mode == kRecordFFV1) {
        // The movie opens in the first frame: keep that out of the timing.
        b.Draw(frame++, texture);
        b.capture.Frame();
        b.window.SwapBuffers();
    }
    // Each iteration is one whole frame: draw, optional read-back, capture, swap.
    for (auto _ : state) {
        b.Draw(frame++, texture);
        if (mode == kReadBackOnly) glReadPixels(0, 0, kWidth, kHeight, 0x80E1 /* GL_BGRA */, GL_UNSIGNED_BYTE, b.readBack);
        b.capture.Frame();
        b.window.SwapBuffers();
    }
    // Waits for queued GL work, so the real time covers every frame drawn.
    glFinish();
    if (mode == kRecordMJPEG || mode == kRecordFFV1) {
        // A recording that never ran makes the run an error rather than a figure.
        if (!b.capture.IsRecording()) state.SkipWithError("recording did not run");
        b.capture.StopRecording();
    }
    // One item per frame, so items per second reads as frames per second.
    state.SetItemsProcessed(state.iterations());
    std::string label = mode == kNoCapture ? "no capture" : mode == kReadBackOnly ? "read-back only"
                        : mode == kRecordMJPEG ? "recording mjpeg" : "recording ffv1";
    state.SetLabel(label + (detailed ? ", noise" : ", gradients"));
}
BENCHMARK(BM_Frame800x600)->ArgsProduct({{kNoCapture, kReadBackOnly, kRecordMJPEG, kRecordFFV1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
