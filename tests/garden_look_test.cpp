// The garden's far land as it is drawn: the real scene with the built
// content, in windows of the common shapes, read back frame by frame. The
// band of the valley below the far ridge must hold no stair steps or dashes
// (thin features finer than the pixels turn into both) and must stay still
// from frame to frame while nothing there moves.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <X11/Xlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/garden_scene.h"
#include "engine/core/config.h"
#include "engine/core/timer.h"
#include "engine/engine.h"
#include "engine/render/opengl_window.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"

namespace {

// A host window of the given size on the test display; the engine draws into
// a child covering it.
class CHostWindow {
public:
    CHostWindow(int width, int height) {
        display = XOpenDisplay(nullptr);
        if (!display) return;
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, unsigned(width), unsigned(height), 0,
                                     0, 0);
        XMapWindow(display, window);
        XSync(display, False);
    }
    ~CHostWindow() {
        if (!display) return;
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    Display* display = nullptr;
    Window   window = 0;
};

// One frame read back, top row first.
struct SPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;

    const uint8_t* At(int x, int y) const { return &rgba[(size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4]; }
    float Luma(int x, int y) const {
        const uint8_t* p = At(x, y);
        return 0.299f * float(p[0]) + 0.587f * float(p[1]) + 0.114f * float(p[2]);
    }
    // Land is green: more green than blue and than red. The sky, its haze
    // and the sun's glow are not.
    bool IsLand(int x, int y) const {
        const uint8_t* p = At(x, y);
        return p[1] > p[2] + 4 && p[0] < p[1];
    }
};

// The valley's band in each column: from just below the first land seen
// from the top (the far ridge, hazed to the sky's colours, lies above it)
// down through 15 % of the picture's height, which stays above the meadow's
// brow at every shape tested.
struct SBand {
    std::vector<int> from, to;   // per column; from < 0: no land in that column
};

SBand ValleyBand(const SPicture& picture) {
    SBand band;
    for (int x = 0; x < picture.width; ++x) {
        int top = -1;
        for (int y = picture.height / 5; y < picture.height && top < 0; ++y)
            if (picture.IsLand(x, y)) top = y;
        band.from.push_back(top < 0 ? -1 : top + std::max(3, picture.height / 100));
        band.to.push_back(top < 0 ? -1 : std::min(picture.height - 1, top + picture.height * 15 / 100));
    }
    return band;
}

// Share of the band's pixels at a corner of light and dark: where the
// picture changes across both axes at once (|a - b - c + d| over a square of
// four pixels). Smooth tones, gradients and smooth lines give little of it;
// a line drawn in stair steps, or broken into dashes, gives it at every step
// and every end.
double StepShare(const SPicture& picture, const SBand& band, float threshold) {
    long counted = 0, steps = 0;
    for (int x = 0; x + 1 < picture.width; ++x) {
        if (band.from[size_t(x)] < 0) continue;
        for (int y = band.from[size_t(x)]; y < band.to[size_t(x)] && y + 1 < picture.height; ++y) {
            const float corner = picture.Luma(x, y) - picture.Luma(x + 1, y) - picture.Luma(x, y + 1) +
                                 picture.Luma(x + 1, y + 1);
            ++counted;
            if (std::fabs(corner) > threshold) ++steps;
        }
    }
    return counted ? double(steps) / double(counted) : 1.0;
}

// Share of the band's pixels that changed visibly between two frames.
double ChangedShare(const SPicture& a, const SPicture& b, const SBand& band) {
    long counted = 0, changed = 0;
    for (int x = 0; x < a.width; ++x) {
        if (band.from[size_t(x)] < 0) continue;
        for (int y = band.from[size_t(x)]; y < band.to[size_t(x)]; ++y) {
            ++counted;
            if (std::fabs(a.Luma(x, y) - b.Luma(x, y)) > 6.0f) ++changed;
        }
    }
    return counted ? double(changed) / double(counted) : 1.0;
}

class GardenLookTest : public ::testing::TestWithParam<std::pair<int, int>> {
protected:
    void SetUp() override {
        const char* display = getenv("DISPLAY");
        ASSERT_TRUE(display && display[0]) << "the garden needs a window: run under an X display";
        if (!std::filesystem::exists(BinPath("pack0.pak")))
            GTEST_SKIP() << "no garden content at " << BinPath("pack0.pak") << " (build the content first)";
        std::filesystem::copy_file(BinPath("pack0.pak"), folder.Join("pack0.pak"));
    }
    void TearDown() override {
        if (scene) scene->Shutdown();
        if (engine) engine->Shutdown();
        scene.reset();
        engine.reset();
    }

    void Start(unsigned long host) {
        engine = std::make_unique<CEngine>();
        scene = std::make_unique<CGardenScene>();
        static const char* const kLines[] = {"g_mute 1", "s_random_seed 11", "t_max_fps 0"};
        engine->SetOverrideLines(kLines, 3);
        const char* path = folder.Path().c_str();
        SEngineStartInfo info{"Lumeria", 100, path, path, path, 0, 0, host, 0};
        engine->Init(info);
        scene->Init(engine.get(), false, false);
        engine->GetTimer()->SetFixedStep(1.0f / 30.0f);
    }

    // One engine frame and the scene's, the picture read back before the swap.
    SPicture Frame() {
        engine->DrawScene();
        SPicture picture;
        picture.width = engine->GetWindow()->GetResolution().width;
        picture.height = engine->GetWindow()->GetResolution().height;
        picture.rgba.resize(size_t(picture.width) * size_t(picture.height) * 4);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, picture.width, picture.height, GL_RGBA, GL_UNSIGNED_BYTE, picture.rgba.data());
        engine->GetWindow()->SwapBuffers();
        engine->GetTimer()->Update(&engine->GetConfig()->GetValues()->t_engine_speed);
        scene->Frame();
        return picture;
    }

    CScratchFolder                folder;
    std::unique_ptr<CEngine>      engine;
    std::unique_ptr<CGardenScene> scene;
};

TEST_P(GardenLookTest, ValleyBelowTheRidgeHasNoStairStepsAndStaysStill) {
    const int width = GetParam().first, height = GetParam().second;
    CHostWindow host(width, height);
    ASSERT_NE(host.display, nullptr);
    Start(host.window);
    std::vector<SPicture> frames;
    for (int i = 0; i < 4; ++i) frames.push_back(Frame());
    const SPicture& last = frames.back();
    ASSERT_EQ(last.width, width);
    const SBand band = ValleyBand(last);
    int columns = 0;
    for (int from : band.from) columns += from >= 0;
    ASSERT_GT(columns, width * 9 / 10) << "the land should show below the sky across the picture";

    // Hedgerows and field edges painted finer than the pixels give steps at
    // 4 to 7 % of the band's pixels at 800x600 and 1920x1080; the calm
    // picture under 2 %.
    const double steps = StepShare(last, band, 8.0f);
    EXPECT_LT(steps, 0.025) << width << "x" << height << ": stair steps and dashes in the valley";
    // Only a butterfly crossing the band may change it.
    for (size_t f = 2; f < frames.size(); ++f)
        EXPECT_LT(ChangedShare(frames[f - 1], frames[f], band), 0.01) << "frame " << f << " at " << width << "x" << height;

    const char* keep = getenv("LUMERIA_SCREENSHOTS");
    if (keep && keep[0]) {
        printf("%dx%d: stair steps at %.4f of the valley band\n", width, height, steps);
        const std::string name = std::string(keep) + "/look_" + std::to_string(width) + "x" + std::to_string(height);
        if (FILE* out = fopen((name + ".ppm").c_str(), "wb")) {
            fprintf(out, "P6\n%d %d\n255\n", width, height);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) fwrite(last.At(x, y), 1, 3, out);
            fclose(out);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, GardenLookTest,
                         ::testing::Values(std::make_pair(800, 600), std::make_pair(1920, 1080),
                                           std::make_pair(2560, 1080)),
                         [](const ::testing::TestParamInfo<std::pair<int, int>>& shape) {
                             return std::to_string(shape.param.first) + "x" + std::to_string(shape.param.second);
                         });

}  // namespace
