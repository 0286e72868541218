// Image speed: TGA and JPEG decoding of a 1024x1024 picture through the file
// manager, bilinear resizing and halving, and the texture upload path (needs
// an X display with OpenGL; skipped without one). The picture files are made
// once in a temporary folder by the engine's own writers.

#include <benchmark/benchmark.h>

#include "engine/render/opengl_api.h"
#include <SDL.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"
#include "engine/files/file_manager.h"
#include "tests/support/core_managers.h"
#include "engine/files/image.h"
#include "engine/files/image_formats.h"
#include "engine/files/texture_manager.h"
#include "engine/render/opengl_subsystem.h"

namespace {

// Side of the square test picture, so each decode counts 1024 × 1024 = 1,048,576 pixels.
constexpr int kSide = 1024;

// Built once and shared by every benchmark: starts the core with files, paints the picture, and
// writes it as TGA and JPEG with the engine's writers so the decoders read the engine's own
// output.
struct SBenchEngine {
    CCoreManagers    core;
    // These references are bound after core, which is declared first, so they point at started
    // managers.
    CMessageManager& messages = core.messages;
    CMemoryManager&  memory = core.memory;
    CFileManager&    files = core.files;
    std::string      tga, jpg;
    CImage           picture;

    SBenchEngine() {
        core.Start("image_bench", kCoreFiles);
        // A smooth picture with some detail, like a texture: gradients and a ripple.
        picture.Create(&messages, &memory, kSide, kSide, 24);
        uint8_t* p = picture.GetPixels();
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x, p += 3) {
                // x / 4 stays within 0 to 255 because x < 1024, so x = 1023 gives 255 and nothing
                // wraps.
                p[0] = uint8_t(x / 4);
                p[1] = uint8_t(y / 4);
                // Rings: the squared distance over 512, masked to a byte. At x = y = 512 that is
                // 524288 / 512 = 1024, and 1024 & 255 = 0. The largest sum, 2 × 1023², still fits
                // in int.
                p[2] = uint8_t(((x * x + y * y) / 512) & 255);
            }
        tga = core.folder.Join("picture.tga");
        jpg = core.folder.Join("picture.jpg");
        Image_WriteTGA(&messages, &memory, &files, tga.c_str(), &picture);
        Image_WriteJPEG(&messages, &memory, &files, jpg.c_str(), &picture);
    }
    ~SBenchEngine() { picture.Clear(); }
};

// The function-local static builds the engine and the files on first use only.
SBenchEngine& Engine() {
    static SBenchEngine engine;
    return engine;
}

void BM_DecodeTGA(benchmark::State& state) {
    SBenchEngine& e = Engine();
    CImage image;
    for (auto _ : state) {
        // A failed read marks the run as an error.
        if (!Image_ReadTGA(&e.messages, &e.memory, &e.files, e.tga.c_str(), &image)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(image.GetPixels());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_DecodeTGA)->Unit(benchmark::kMillisecond);

void BM_DecodeJPEG(benchmark::State& state) {
    SBenchEngine& e = Engine();
    CImage image;
    for (auto _ : state) {
        if (!Image_ReadJPEG(&e.messages, &e.memory, &e.files, e.jpg.c_str(), &image)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(image.GetPixels());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_DecodeJPEG)->Unit(benchmark::kMillisecond);

void BM_ResizeBilinear(benchmark::State& state) {
    SBenchEngine& e = Engine();
    // The Args 768 and 2048 time one downscale and one upscale of the 1024 picture.
    const int side = int(state.range(0));
    CImage target;
    for (auto _ : state) {
        e.picture.Resize(side, side, CImage::kResizeBilinear, &target);
        benchmark::DoNotOptimize(target.GetPixels());
    }
    // Items are output pixels; for 2048 that is 4,194,304 per iteration.
    state.SetItemsProcessed(state.iterations() * int64_t(side) * side);
}
BENCHMARK(BM_ResizeBilinear)->Arg(768)->Arg(2048)->Unit(benchmark::kMillisecond);

void BM_ResizeHalve(benchmark::State& state) {
    SBenchEngine& e = Engine();
    CImage target;
    for (auto _ : state) {
        // Halving 1024 gives a 512 × 512 target, so 262,144 output pixels are counted below.
        e.picture.Resize(kSide / 2, kSide / 2, CImage::kResizeHalve, &target);
        benchmark::DoNotOptimize(target.GetPixels());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide / 4);
}
BENCHMARK(BM_ResizeHalve)->Unit(benchmark::kMillisecond);

// Upload of a 1000x1000 picture: resize to 1024x1024 and glTexImage2D, with
// mipmaps built by the driver (range 1) or halved here (range 0).
void BM_Upload(benchmark::State& state) {
    SBenchEngine& e = Engine();
    // Static, so the window, context and subsystem are made once and shared by both Arg runs.
    static SDL_Window* window = nullptr;
    static SDL_GLContext context = nullptr;
    static COpenGLSubsystem opengl;
    // Tried only while no context exists and DISPLAY is set; if SDL_Init or any later step fails,
    // context stays null and the run is skipped.
    if (!context && getenv("DISPLAY") && SDL_Init(SDL_INIT_VIDEO) == 0) {
        // A hidden 64 × 64 window, needed only to hold the GL context.
        window = SDL_CreateWindow("image_bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window) context = SDL_GL_CreateContext(window);
        if (context) opengl.Initialize(&e.messages, &e.memory, nullptr);
    }
    if (!context) {
        state.SkipWithError("no X display with OpenGL");
        return;
    }
    CImage source;
    // A 1000 × 1000 source, so each upload must resize it to 1024 × 1024 first.
    e.picture.Resize(1000, 1000, CImage::kResizeBilinear, &source);
    const bool driverMipmaps = state.range(0) != 0;
    CTexture texture{};
    texture.free = 1;
    for (auto _ : state) {
        texture.Create(&e.messages, &e.memory, &opengl, source, true, driverMipmaps);
        // Waits for the driver to finish, so the timing covers the whole upload and not just its
        // queuing.
        glFinish();
    }
    // Deleted once after the loop.
    texture.Delete();
    state.SetItemsProcessed(state.iterations() * 1000 * 1000);
}
BENCHMARK(BM_Upload)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
