// The garden as it is drawn: the real scene with the built content, in
// windows of the common shapes, read back frame by frame. The band of the
// valley below the far ridge must hold no stair steps or dashes (thin
// features finer than the pixels turn into both) and must stay still from
// frame to frame while nothing there moves; and at 4:3 the flock must come
// near enough, now and then, to show its wings.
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
#include "engine/scene/camera.h"
#include "engine/scene/model_manager.h"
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

    void Start(unsigned long host, const char* seed = "s_random_seed 11") {
        engine = std::make_unique<CEngine>();
        scene = std::make_unique<CGardenScene>();
        const char* const lines[] = {"g_mute 1", seed, "t_max_fps 0"};
        engine->SetOverrideLines(lines, 3);
        const char* path = folder.Path().c_str();
        SEngineStartInfo info{"Lumeria", 100, path, path, path, 0, 0, host, 0};
        engine->Init(info);
        scene->Init(engine.get(), false, false);
        engine->GetTimer()->SetFixedStep(1.0f / 30.0f);
    }

    void Stop() {
        TearDown();
    }

    // One engine frame and the scene's, the picture read back before the swap
    // when asked for.
    SPicture Frame(bool read = true) {
        engine->DrawScene();
        SPicture picture;
        if (!read) {
            engine->GetWindow()->SwapBuffers();
            engine->GetTimer()->Update(&engine->GetConfig()->GetValues()->t_engine_speed);
            scene->Frame();
            return picture;
        }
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
    // The flock taken far below the land, out of sight: what is left in the
    // band does not move.
    for (const CButterfly& butterfly : scene->flock)
        engine->GetModels()->Get(butterfly.model)->AppendTransform(CMatrix::Translation(CVector3(0.0f, -5000.0f, 0.0f)));
    std::vector<SPicture> frames;
    for (int i = 0; i < 4; ++i) frames.push_back(Frame());
    const SPicture& last = frames.back();
    ASSERT_EQ(last.width, width);
    const SBand band = ValleyBand(last);
    int columns = 0;
    for (int from : band.from) columns += from >= 0;
    ASSERT_GT(columns, width * 9 / 10) << "the land should show below the sky across the picture";

    // Hedgerows and field edges painted finer than the pixels give steps at
    // 3.5 to 7 % of the band's pixels at 1920x1080 and 800x600; the calm
    // picture under 2 %.
    const double steps = StepShare(last, band, 8.0f);
    EXPECT_LT(steps, 0.025) << width << "x" << height << ": stair steps and dashes in the valley";
    // Nothing there moves, so nothing there may change.
    for (size_t f = 2; f < frames.size(); ++f)
        EXPECT_LT(ChangedShare(frames[f - 1], frames[f], band), 0.001) << "frame " << f << " at " << width << "x" << height;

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

// The screen area in pixels that a butterfly's faces cover as drawn this
// frame, from its world vertices through the scene's camera: the faces
// wholly inside the picture (none for a butterfly out of view).
float ButterflyArea(CEngine* engine, const CCamera& camera, const CButterfly& butterfly) {
    const CModel* model = engine->GetModels()->Get(butterfly.model);
    if (!model || model->GetVisibleFaceCount() == 0) return 0.0f;
    const CMatrix projection = camera.GetProjection(), view = camera.GetView(CCamera::kFullView);
    auto toScreen = [&](const CVector3& p, float* sx, float* sy) {
        float eye[4], clip[4];
        const float in[4] = {p.x, p.y, p.z, 1.0f};
        for (int r = 0; r < 4; ++r) eye[r] = view.m[r] * in[0] + view.m[4 + r] * in[1] + view.m[8 + r] * in[2] + view.m[12 + r] * in[3];
        for (int r = 0; r < 4; ++r)
            clip[r] = projection.m[r] * eye[0] + projection.m[4 + r] * eye[1] + projection.m[8 + r] * eye[2] +
                      projection.m[12 + r] * eye[3];
        if (clip[3] <= 0.0f) return false;
        *sx = (clip[0] / clip[3] * 0.5f + 0.5f) * float(camera.windowWidth);
        *sy = (clip[1] / clip[3] * 0.5f + 0.5f) * float(camera.windowHeight);
        // Only what lies inside the picture shows.
        return *sx >= 0.0f && *sy >= 0.0f && *sx <= float(camera.windowWidth) && *sy <= float(camera.windowHeight);
    };
    const CVector3* vertices = model->GetWorldVertices();
    float area = 0.0f;
    for (uint32_t f = 0; f < model->GetFaceCount(); ++f) {
        const SModelFace& face = model->GetFaces()[f];
        float x[3], y[3];
        bool front = true;
        for (int k = 0; k < 3; ++k) front = front && toScreen(vertices[face.vertex[k]], &x[k], &y[k]);
        if (front) area += 0.5f * std::fabs((x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]));
    }
    return area;
}

// At 4:3 the flock must not be specks only: within ten seconds some
// butterfly comes near enough, and turns its wings enough to the eye, to
// show its pattern (its wings over 900 pixels, some 45 by 20) a few times.
TEST_F(GardenLookTest, ButterfliesShowTheirWingsAFewTimesInTenSecondsAt4By3) {
    CHostWindow host(800, 600);
    ASSERT_NE(host.display, nullptr);
    for (const char* seed : {"s_random_seed 3", "s_random_seed 11", "s_random_seed 29"}) {
        Start(host.window, seed);
        const CCamera* camera = engine->GetCameras()->Get(scene->camera.GetHandle());
        ASSERT_NE(camera, nullptr);
        int showings = 0, framesShown = 0;
        bool showing = false;
        float largest = 0.0f;
        for (int frame = 0; frame < 300; ++frame) {
            Frame(false);
            float area = 0.0f;
            for (const CButterfly& butterfly : scene->flock) area = std::fmax(area, ButterflyArea(engine.get(), *camera, butterfly));
            largest = std::fmax(largest, area);
            const bool now = area > 2500.0f;
            if (now && !showing) ++showings;
            framesShown += now;
            showing = now;
        }
        if (getenv("LUMERIA_SCREENSHOTS"))
            printf("%s: %d showings, %d frames of 300, largest %.0f pixels\n", seed, showings, framesShown, largest);
        EXPECT_GE(showings, 3) << seed << ": " << framesShown << " frames of 300, the largest " << largest << " pixels";
        Stop();
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, GardenLookTest,
                         ::testing::Values(std::make_pair(800, 600), std::make_pair(1920, 1080),
                                           std::make_pair(2560, 1080)),
                         [](const ::testing::TestParamInfo<std::pair<int, int>>& shape) {
                             return std::to_string(shape.param.first) + "x" + std::to_string(shape.param.second);
                         });

}  // namespace
