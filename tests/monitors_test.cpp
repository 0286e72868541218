// Several monitors: how a window is split into one area per monitor, the
// monitors as RandR reports them and their changes, and the program drawing
// one garden per monitor on a real 3840x1080 X server whose two monitors are
// set with xrandr; preview panes so wide that the opening is held.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/render/opengl_api.h"

#include <cstring>
#include <filesystem>
#include <memory>

#include "app/garden_scene.h"
#include "engine/core/config.h"
#include "engine/core/timer.h"
#include "engine/engine.h"
#include "engine/platform/sys_monitors.h"
#include "engine/platform/sys_time.h"
#include "engine/render/opengl_window.h"
#include "engine/scene/camera.h"
#include "engine/scene/lens_flare_manager.h"
#include "engine/scene/renderer.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"

namespace {

// ---------------------------------------------------------------- areas

TEST(ScreenAreaTest, AWindowIsSplitByTheMonitorsItOverlaps) {
    const SSysMonitor sideBySide[] = {{0, 0, 1920, 1080, true}, {1920, 0, 1920, 1080, false}};
    const SSysMonitor stacked[] = {{0, 0, 1280, 1024, true}, {0, 1024, 1920, 1080, false}};
    const SSysMonitor mirrored[] = {{0, 0, 1920, 1080, true}, {0, 0, 1920, 1080, false}};
    const SSysMonitor threeWide[] = {{0, 0, 1024, 768, true}, {1024, 0, 1024, 768, false}, {2048, 0, 1024, 768, false}};
    struct Case {
        const char*              what;
        const SSysMonitor*       monitors;
        int                      count;
        int                      window[4];   // x, y, width, height on the root window
        std::vector<SScreenArea> expected;    // lower-left origin; empty: drawn whole
    } cases[] = {
        {"two side by side", sideBySide, 2, {0, 0, 3840, 1080}, {{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}}},
        // Different heights: the shorter monitor's area sits at the top of the
        // window, which is the upper end of OpenGL's rows.
        {"stacked, different sizes", stacked, 2, {0, 0, 1920, 2104}, {{0, 1080, 1280, 1024}, {0, 0, 1920, 1080}}},
        {"a desktop window that covers part of both", sideBySide, 2, {1000, 100, 2000, 900},
         {{0, 0, 920, 900}, {920, 0, 1080, 900}}},
        {"a window on one monitor only", sideBySide, 2, {1920, 0, 1920, 1080}, {}},
        {"mirrored monitors are one", mirrored, 2, {0, 0, 1920, 1080}, {}},
        {"one monitor", sideBySide, 1, {0, 0, 3840, 1080}, {}},
        {"no monitors", sideBySide, 0, {0, 0, 3840, 1080}, {}},
        {"three in a row", threeWide, 3, {0, 0, 3072, 768},
         {{0, 0, 1024, 768}, {1024, 0, 1024, 768}, {2048, 0, 1024, 768}}},
    };
    for (const Case& c : cases) {
        SScreenArea areas[COpenGLWindow::kMaxAreas];
        const int count = COpenGLWindow::SplitByMonitors(c.monitors, c.count, c.window[0], c.window[1], c.window[2],
                                                         c.window[3], areas, COpenGLWindow::kMaxAreas);
        ASSERT_EQ(count, int(c.expected.size())) << c.what;
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(areas[i].x, c.expected[i].x) << c.what << ", area " << i;
            EXPECT_EQ(areas[i].y, c.expected[i].y) << c.what << ", area " << i;
            EXPECT_EQ(areas[i].width, c.expected[i].width) << c.what << ", area " << i;
            EXPECT_EQ(areas[i].height, c.expected[i].height) << c.what << ", area " << i;
        }
    }
    // More monitors than room: the first ones are kept.
    SScreenArea two[2];
    EXPECT_EQ(COpenGLWindow::SplitByMonitors(threeWide, 3, 0, 0, 3072, 768, two, 2), 2);
}

// ---------------------------------------------------------------- X servers

// An X server of its own for a test, with a screen of the given size. It
// never resets, so monitors set by hand outlive the clients that set them.
class CScreenServer {
public:
    explicit CScreenServer(const std::string& size) {
        server.Start("/usr/bin/Xvfb", {"-displayfd", "1", "-screen", "0", size + "x24", "-nolisten", "tcp",
                                       "-noreset", "+extension", "GLX"});
        std::string number;
        WaitUntil(
            [&] {
                number = server.Stdout();
                return number.find('\n') != std::string::npos || !server.IsRunning();
            },
            30);
        if (number.empty() || number.find('\n') == std::string::npos) return;
        name = ":" + number.substr(0, number.find('\n'));
        display = XOpenDisplay(name.c_str());
    }
    ~CScreenServer() {
        if (display) XCloseDisplay(display);
        server.Signal(SIGTERM);
        if (!server.Wait(10)) server.Kill();
    }
    // The environment entry that points a program at this server.
    std::string Env() const { return "DISPLAY=" + name; }
    // Runs xrandr on this server.
    bool Xrandr(const std::vector<std::string>& args) const {
        return RunProgram("/usr/bin/xrandr", args, {Env()}).exitCode == 0;
    }
    // Two monitors of width x height side by side; the screen's one output
    // belongs to the first, so that no monitor spans both.
    bool SetTwoMonitors(int width = 1920, int height = 1080) const {
        const std::string size = std::to_string(width) + "/" + std::to_string(width * 254 / 960) + "x" +
                                 std::to_string(height) + "/" + std::to_string(height * 254 / 960);
        return Xrandr({"--setmonitor", "LEFT", size + "+0+0", "screen"}) &&
               Xrandr({"--setmonitor", "RIGHT", size + "+" + std::to_string(width) + "+0", "none"});
    }

    std::string name;
    Display*    display = nullptr;

private:
    CProgramRun server;
};

// Points this process's own X calls at server for a scope.
class CDisplayScope {
public:
    explicit CDisplayScope(const CScreenServer& server) {
        const char* old = getenv("DISPLAY");
        saved = old ? old : "";
        setenv("DISPLAY", server.name.c_str(), 1);
    }
    ~CDisplayScope() { setenv("DISPLAY", saved.c_str(), 1); }

private:
    std::string saved;
};

TEST(MonitorTest, MonitorsSetWithXrandrAreReportedAndTheirChangesSeenWithinASecond) {
    CScreenServer x("3840x1080");
    ASSERT_TRUE(x.display) << "no X server";
    CDisplayScope scope(x);
    SSysMonitor monitors[kSysMaxMonitors];
    // The server's own monitor: its one output, the whole screen.
    ASSERT_EQ(Sys_GetMonitors(monitors, kSysMaxMonitors), 1);
    EXPECT_EQ(monitors[0].width, 3840);
    EXPECT_EQ(monitors[0].height, 1080);

    SSysMonitorWatch watch;
    Sys_MonitorWatchClear(&watch);
    ASSERT_TRUE(Sys_MonitorWatchOpen(&watch));
    EXPECT_EQ(watch.count, 1);
    EXPECT_FALSE(Sys_MonitorWatchPoll(&watch));

    ASSERT_TRUE(x.SetTwoMonitors());
    const int64_t changed = Sys_Nanoseconds();
    bool seen = false;
    while (!seen && Sys_Nanoseconds() - changed < 3000000000ll) {
        seen = Sys_MonitorWatchPoll(&watch);
        if (!seen) Sys_Sleep(0.02);
    }
    const double after = double(Sys_Nanoseconds() - changed) / 1e9;
    ASSERT_TRUE(seen);
    EXPECT_LE(after, 1.0) << "the change took " << after << " s to be seen";
    ASSERT_EQ(watch.count, 2);
    EXPECT_EQ(watch.monitors[0].x, 0);
    EXPECT_EQ(watch.monitors[1].x, 1920);
    EXPECT_EQ(watch.monitors[1].width, 1920);
    EXPECT_EQ(watch.monitors[1].height, 1080);
    // Nothing changed since: nothing to report.
    EXPECT_FALSE(Sys_MonitorWatchPoll(&watch));
    Sys_MonitorWatchClose(&watch);

    EXPECT_EQ(Sys_GetMonitors(monitors, kSysMaxMonitors), 2);
}

// ---------------------------------------------------------------- pictures

struct SPixel {
    int r, g, b;
};

// A rectangle of an X window read back.
class CPicture {
public:
    bool Read(Display* display, Window window, int x, int y, int w, int h) {
        XImage* image = XGetImage(display, window, x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
        if (!image) return false;
        width = w;
        height = h;
        pixels.resize(size_t(w) * size_t(h));
        for (int j = 0; j < h; ++j) {
            for (int i = 0; i < w; ++i) {
                const unsigned long p = XGetPixel(image, i, j);
                pixels[size_t(j) * size_t(w) + size_t(i)] =
                    SPixel{int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
            }
        }
        XDestroyImage(image);
        return true;
    }
    const SPixel& At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }

    int                 width = 0;
    int                 height = 0;
    std::vector<SPixel> pixels;
};

bool IsSky(const SPixel& p) { return p.b > p.r + 20 && p.b >= p.g && p.b > 120; }
bool IsMeadow(const SPixel& p) { return p.g > p.r + 10 && p.g > p.b + 20; }

// Sky above meadow in the columns of [left, left + width) around their
// middle: both are there, and the sky's rows lie above the meadow's on average.
testing::AssertionResult SkyAboveMeadow(const CPicture& picture, int left, int width) {
    long long skyRows = 0, meadowRows = 0, sky = 0, meadow = 0;
    const int middle = left + width / 2;
    for (int x = middle - width / 20; x <= middle + width / 20; ++x) {
        for (int y = 0; y < picture.height; ++y) {
            const SPixel& p = picture.At(x, y);
            if (IsSky(p)) {
                ++sky;
                skyRows += y;
            } else if (IsMeadow(p)) {
                ++meadow;
                meadowRows += y;
            }
        }
    }
    const long long column = (2 * (width / 20) + 1) * (long long)picture.height;
    // Each covers a few per cent of the columns at least.
    if (sky * 50 < column || meadow * 50 < column)
        return testing::AssertionFailure() << "sky " << sky << " and meadow " << meadow << " of " << column
                                           << " pixels in the middle columns";
    if (skyRows / sky >= meadowRows / meadow)
        return testing::AssertionFailure() << "the sky (mean row " << skyRows / sky << ") is not above the meadow ("
                                           << meadowRows / meadow << ")";
    return testing::AssertionSuccess();
}

// Where the sun is: the middle of the brightest pixels of a rectangle.
bool SunAt(const CPicture& picture, int left, int width, double* x, double* y) {
    long long sumX = 0, sumY = 0, count = 0;
    for (int j = 0; j < picture.height; ++j) {
        for (int i = left; i < left + width; ++i) {
            const SPixel& p = picture.At(i, j);
            if (p.r >= 254 && p.g >= 250 && p.b >= 200) {
                sumX += i - left;
                sumY += j;
                ++count;
            }
        }
    }
    if (count < 20) return false;
    *x = double(sumX) / double(count);
    *y = double(sumY) / double(count);
    return true;
}

// Saves the picture for a person to look at, when LUMERIA_TEST_SHOTS names a folder.
void SaveShot(const CScreenServer& x, const std::string& name) {
    const char* folder = getenv("LUMERIA_TEST_SHOTS");
    if (!folder || !folder[0]) return;
    RunProgram("/usr/bin/import", {"-window", "root", std::string(folder) + "/" + name + ".png"}, {x.Env()});
}

bool FirstFrameDrawn(const CTestInstall& install) {
    return install.LogText().find("First frame drawn") != std::string::npos;
}

// Runs the program on server x with args and waits for its first frame and
// then a little more, so that the sun's flare has faded in.
testing::AssertionResult StartGarden(CTestInstall& install, CProgramRun& run, const CScreenServer& x,
                                     const std::vector<std::string>& args) {
    if (!install.Install()) return testing::AssertionFailure() << install.Error();
    if (!WriteFileText(install.PathOf("pack0.pak"), ReadFileText(BinPath("pack0.pak"))))
        return testing::AssertionFailure() << "no garden content to install";
    if (!install.Start(run, args, {x.Env()})) return testing::AssertionFailure() << "no start";
    if (!WaitUntil([&] { return FirstFrameDrawn(install) || !run.IsRunning(); }, 90) || !run.IsRunning())
        return testing::AssertionFailure() << "no frame drawn: " << run.Stdout() << run.Stderr() << install.LogText();
    // The flare fades in over 1.6 s of frame time (frames step 1/10 s here).
    Sys_Sleep(3.0);
    return testing::AssertionSuccess();
}

// The root window's two halves hold the same garden: sky above meadow in
// each, pixels equal but for a rounding, the sun at the same place.
void ExpectAGardenOnEachHalf(const CScreenServer& x, const char* what) {
    CPicture picture;
    // The flare fades in over 1.6 s of frame time: on a busy machine the
    // frames come slower than asked, so the picture is read until it shows.
    double sunX = 0, sunY = 0;
    WaitUntil(
        [&] {
            return picture.Read(x.display, DefaultRootWindow(x.display), 0, 0, 3840, 1080) &&
                   SunAt(picture, 0, 1920, &sunX, &sunY) && SunAt(picture, 1920, 1920, &sunX, &sunY);
        },
        30);
    ASSERT_TRUE(picture.Read(x.display, DefaultRootWindow(x.display), 0, 0, 3840, 1080));
    EXPECT_TRUE(SkyAboveMeadow(picture, 0, 1920)) << what << ": left monitor";
    EXPECT_TRUE(SkyAboveMeadow(picture, 1920, 1920)) << what << ": right monitor";
    long long different = 0;
    for (int y = 0; y < 1080; ++y) {
        for (int i = 0; i < 1920; ++i) {
            const SPixel& a = picture.At(i, y);
            const SPixel& b = picture.At(1920 + i, y);
            if (std::abs(a.r - b.r) > 12 || std::abs(a.g - b.g) > 12 || std::abs(a.b - b.b) > 12) ++different;
        }
    }
    EXPECT_LT(different, 1920 * 1080 / 200) << what << ": the two monitors show different pictures";
    double leftX = 0, leftY = 0, rightX = 0, rightY = 0;
    ASSERT_TRUE(SunAt(picture, 0, 1920, &leftX, &leftY)) << what << ": no sun on the left monitor";
    ASSERT_TRUE(SunAt(picture, 1920, 1920, &rightX, &rightY)) << what << ": no sun on the right monitor";
    EXPECT_NEAR(leftX, rightX, 2.0) << what;
    EXPECT_NEAR(leftY, rightY, 2.0) << what;
    // The sun sits a little above the middle of each monitor, not of the screen.
    EXPECT_NEAR(leftX, 960.0, 192.0) << what;
    EXPECT_LT(leftY, 540.0) << what;
}

TEST(MonitorTest, TheWallpaperDrawsAGardenOnEachMonitorAndFollowsTheirChanges) {
    CScreenServer x("3840x1080");
    ASSERT_TRUE(x.display) << "no X server";
    ASSERT_TRUE(x.SetTwoMonitors());
    CTestInstall install;
    CProgramRun run;
    ASSERT_TRUE(StartGarden(install, run, x, {"/w", "+t_max_fps", "10", "+t_fixed_frame_time", "0.1"}));
    SaveShot(x, "wallpaper_two_monitors");
    ExpectAGardenOnEachHalf(x, "wallpaper");

    // Back to the output's own monitor over the whole screen: one garden.
    ASSERT_TRUE(x.Xrandr({"--delmonitor", "RIGHT"}));
    ASSERT_TRUE(x.Xrandr({"--delmonitor", "LEFT"}));
    EXPECT_TRUE(WaitUntil([&] { return install.LogText().find("...Monitors changed: 1") != std::string::npos; }, 10))
        << install.LogText();
    Sys_Sleep(1.0);
    SaveShot(x, "wallpaper_one_monitor");
    CPicture picture;
    ASSERT_TRUE(picture.Read(x.display, DefaultRootWindow(x.display), 0, 0, 3840, 1080));
    // Either side of the sun, whose glow fills the middle of so wide a garden.
    EXPECT_TRUE(SkyAboveMeadow(picture, 0, 1920));
    EXPECT_TRUE(SkyAboveMeadow(picture, 1920, 1920));
    double sunX = 0, sunY = 0;
    WaitUntil(
        [&] {
            return picture.Read(x.display, DefaultRootWindow(x.display), 0, 0, 3840, 1080) &&
                   SunAt(picture, 0, 3840, &sunX, &sunY);
        },
        30);
    ASSERT_TRUE(SunAt(picture, 0, 3840, &sunX, &sunY));
    EXPECT_NEAR(sunX, 1920.0, 384.0) << "one garden over the screen has its sun near the screen's middle";
    EXPECT_TRUE(run.IsRunning());
}

TEST(MonitorTest, TheScreensaverCoversEveryMonitor) {
    CScreenServer x("3840x1080");
    ASSERT_TRUE(x.display) << "no X server";
    ASSERT_TRUE(x.SetTwoMonitors());
    CTestInstall install;
    CProgramRun run;
    // No input can reach this server: the run ends with a signal.
    ASSERT_TRUE(StartGarden(install, run, x, {"/s", "+v_fullscreen", "1", "+t_max_fps", "10", "+t_fixed_frame_time", "0.1"}));
    SaveShot(x, "screensaver_two_monitors");
    ExpectAGardenOnEachHalf(x, "screensaver");
    EXPECT_NE(install.LogText().find("......Monitors: 2"), std::string::npos);
    run.Signal(SIGTERM);
    EXPECT_TRUE(run.Wait(30));
}

TEST(MonitorTest, WidePreviewPanesShowSkyAboveMeadow) {
    CScreenServer x("1920x1080");
    ASSERT_TRUE(x.display) << "no X server";
    struct Case {
        int width, height;
    } cases[] = {{1600, 200}, {1000, 300}};
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height);
        Window pane = XCreateSimpleWindow(x.display, DefaultRootWindow(x.display), 0, 0, unsigned(c.width),
                                          unsigned(c.height), 0, 0, 0xFF00FF);
        XMapWindow(x.display, pane);
        XSync(x.display, False);
        CTestInstall install;
        CProgramRun run;
        ASSERT_TRUE(StartGarden(install, run, x, {"/p", std::to_string(pane), "+t_max_fps", "10"})) << what;
        SaveShot(x, "preview_" + what);
        CPicture picture;
        ASSERT_TRUE(picture.Read(x.display, pane, 0, 0, c.width, c.height)) << what;
        // Either side of the sun, whose glow fills the middle of so low a strip.
        EXPECT_TRUE(SkyAboveMeadow(picture, 0, c.width / 2)) << what << ": left half";
        EXPECT_TRUE(SkyAboveMeadow(picture, c.width / 2, c.width / 2)) << what << ": right half";
        // The garden fills the pane to its edges: no black beyond the sky.
        long long dark = 0;
        for (int y = 0; y < c.height; ++y)
            for (int i = 0; i < c.width; ++i) {
                const SPixel& p = picture.At(i, y);
                if (p.r + p.g + p.b < 40) ++dark;
            }
        EXPECT_LT(dark * 100, (long long)c.width * c.height) << what << ": " << dark << " black pixels";
        XDestroyWindow(x.display, pane);
        XSync(x.display, False);
        EXPECT_TRUE(run.Wait(30)) << what << ": the run goes on without its pane";
    }
}

// Portrait pictures keep the 4:3 height of view and lose their sides: sky
// above meadow at a landscape screen's scale, not a magnified sliver of the
// sun's glow. A tall preview pane, and a portrait monitor beside a landscape
// one under one wallpaper.
TEST(MonitorTest, PortraitPicturesShowSkyAboveMeadow) {
    {
        CScreenServer x("1920x1080");
        ASSERT_TRUE(x.display) << "no X server";
        Window pane = XCreateSimpleWindow(x.display, DefaultRootWindow(x.display), 0, 0, 300, 1000, 0, 0, 0xFF00FF);
        XMapWindow(x.display, pane);
        XSync(x.display, False);
        CTestInstall install;
        CProgramRun run;
        ASSERT_TRUE(StartGarden(install, run, x, {"/p", std::to_string(pane), "+t_max_fps", "10"}));
        SaveShot(x, "preview_300x1000");
        CPicture picture;
        ASSERT_TRUE(picture.Read(x.display, pane, 0, 0, 300, 1000));
        EXPECT_TRUE(SkyAboveMeadow(picture, 0, 300)) << "300x1000 preview";
        run.Signal(SIGTERM);
        EXPECT_TRUE(run.Wait(30));
    }
    CScreenServer x("3000x1920");
    ASSERT_TRUE(x.display) << "no X server";
    ASSERT_TRUE(x.Xrandr({"--setmonitor", "TALL", "1080/286x1920/508+0+0", "screen"}));
    ASSERT_TRUE(x.Xrandr({"--setmonitor", "WIDE", "1920/508x1080/286+1080+0", "none"}));
    CTestInstall install;
    CProgramRun run;
    ASSERT_TRUE(StartGarden(install, run, x, {"/w", "+t_max_fps", "10", "+t_fixed_frame_time", "0.1"}));
    CPicture tall, wide;
    double sunX = 0, sunY = 0;
    WaitUntil([&] { return tall.Read(x.display, DefaultRootWindow(x.display), 0, 0, 1080, 1920) &&
                           SunAt(tall, 0, 1080, &sunX, &sunY); }, 30);
    SaveShot(x, "wallpaper_portrait_beside_landscape");
    ASSERT_TRUE(tall.Read(x.display, DefaultRootWindow(x.display), 0, 0, 1080, 1920));
    ASSERT_TRUE(wide.Read(x.display, DefaultRootWindow(x.display), 1080, 0, 1920, 1080));
    EXPECT_TRUE(SkyAboveMeadow(tall, 0, 1080)) << "portrait monitor";
    EXPECT_TRUE(SkyAboveMeadow(wide, 0, 1920)) << "landscape monitor";
    // The sun in the portrait picture's upper half, about as high up its
    // picture as in the 4:3 one (a little above the middle), not filling the top.
    ASSERT_TRUE(SunAt(tall, 0, 1080, &sunX, &sunY)) << "no sun on the portrait monitor";
    EXPECT_NEAR(sunX, 540.0, 108.0);
    EXPECT_LT(sunY, 960.0);
    EXPECT_GT(sunY, 480.0);
    run.Signal(SIGTERM);
    EXPECT_TRUE(run.Wait(30));
}

// ---------------------------------------------------------------- backdrop

// The garden run in this process over the root window of a two-monitor
// screen: every frame's picture read back before the swap.
class CSplitGarden {
public:
    // Runs frames frames of a quick cloud turn with the backdrop cache on or
    // off; false when the engine could not start.
    bool Run(const std::string& folder, bool cache, int frames) {
        engine = std::make_unique<CEngine>();
        scene = std::make_unique<CGardenScene>();
        texts = {"g_mute 1", "s_random_seed 11", "t_max_fps 0", "t_engine_speed 500",
                 std::string("r_static_backdrop ") + (cache ? "1" : "0")};
        for (const std::string& t : texts) lines.push_back(t.c_str());
        engine->SetOverrideLines(lines.data(), int(lines.size()));
        Display* display = XOpenDisplay(nullptr);
        if (!display) return false;
        const unsigned long root = DefaultRootWindow(display);
        XCloseDisplay(display);
        const char* path = folder.c_str();
        engine->Init(SEngineStartInfo{"Lumeria", 100, path, path, path, 0, 0, root, 1, nullptr});
        scene->Init(engine.get(), false, false);
        engine->GetTimer()->SetFixedStep(0.1f);
        areas = engine->GetCameras()->GetAreaCount();
        for (int i = 0; i < frames; ++i) {
            engine->GetWindow()->Frame();
            engine->DrawScene();
            if (engine->GetRenderer()->GetLastFramePath() == CRenderer::kPathRestored) ++restored;
            width = engine->GetWindow()->GetResolution().width;
            height = engine->GetWindow()->GetResolution().height;
            std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
            glReadBuffer(GL_BACK);
            glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            pictures.push_back(std::move(pixels));
            engine->GetWindow()->SwapBuffers();
            engine->GetTimer()->Update(&engine->GetConfig()->GetValues()->t_engine_speed);
            scene->Frame();
        }
        scene->Shutdown();
        engine->Shutdown();
        return true;
    }

    std::unique_ptr<CEngine>          engine;
    std::unique_ptr<CGardenScene>     scene;
    std::vector<std::string>          texts;
    std::vector<const char*>          lines;
    std::vector<std::vector<uint8_t>> pictures;
    int                               areas = 0;
    int                               restored = 0;
    int                               width = 0;
    int                               height = 0;
};

TEST(MonitorTest, EachMonitorsCachedBackdropGivesTheDrawnGarden) {
    if (!std::filesystem::exists(BinPath("pack0.pak"))) GTEST_SKIP() << "no garden content (build it first)";
    CScreenServer x("1920x540");
    ASSERT_TRUE(x.display) << "no X server";
    ASSERT_TRUE(x.SetTwoMonitors(960, 540));
    CDisplayScope scope(x);
    CScratchFolder folder;
    std::filesystem::copy_file(BinPath("pack0.pak"), folder.Join("pack0.pak"));

    // 0.25 radians of cloud turn a frame: a whole turn.
    constexpr int kFrames = 26;
    CSplitGarden drawn, cached;
    ASSERT_TRUE(drawn.Run(folder.Path(), false, kFrames));
    ASSERT_TRUE(cached.Run(folder.Path(), true, kFrames));
    ASSERT_EQ(drawn.areas, 2);
    ASSERT_EQ(cached.areas, 2);
    EXPECT_EQ(drawn.restored, 0);
    EXPECT_GE(cached.restored, kFrames - 3) << "the cache was not used";
    ASSERT_EQ(drawn.width, 1920);
    for (int f = 0; f < kFrames; ++f) {
        const std::vector<uint8_t>& a = drawn.pictures[size_t(f)];
        const std::vector<uint8_t>& b = cached.pictures[size_t(f)];
        ASSERT_EQ(a.size(), b.size());
        int differing[2] = {0, 0};
        for (size_t p = 0; p < a.size(); p += 4)
            if (memcmp(&a[p], &b[p], 3) != 0) ++differing[(p / 4) % size_t(drawn.width) < 960 ? 0 : 1];
        EXPECT_EQ(differing[0], 0) << "left monitor, frame " << f;
        EXPECT_EQ(differing[1], 0) << "right monitor, frame " << f;
    }
    // A garden on each half, not one blank window: the clouds turn.
    EXPECT_NE(drawn.pictures[1], drawn.pictures[kFrames / 2]);
}

}  // namespace
