// The wallpaper mode on a real X server: which window is the desktop's, a run
// inside a real file manager's desktop window (clicks still reach it), a run
// over the root window that follows the screen's size, one wallpaper per
// screen, and a wallpaper that rests while it is covered.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>

#include <string>
#include <vector>

#include "engine/platform/sys_desktop.h"
#include "tests/support/run_program.h"

namespace {

class CDisplay {
public:
    CDisplay() : display(XOpenDisplay(nullptr)) {}
    ~CDisplay() {
        if (display) XCloseDisplay(display);
    }
    Display* display;
};

// A window of the given size; marked as a desktop when desktop is set.
Window MakeWindow(Display* display, Window parent, int width, int height, bool desktop, bool map) {
    Window w = XCreateSimpleWindow(display, parent, 0, 0, width, height, 0, 0, 0);
    if (desktop) {
        Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
        Atom value = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
        XChangeProperty(display, w, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&value), 1);
    }
    if (map) XMapWindow(display, w);
    return w;
}

// The children of parent whose names begin with "Lumeria" (the engine's windows).
std::vector<Window> LumeriaChildren(Display* display, Window parent) {
    std::vector<Window> found;
    Window root = 0, up = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count)) return found;
    for (unsigned int i = 0; i < count; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            if (std::string(name).rfind("Lumeria", 0) == 0) found.push_back(children[i]);
            XFree(name);
        }
    }
    if (children) XFree(children);
    return found;
}

// The first of them, or 0.
Window FindLumeriaChild(Display* display, Window parent) {
    std::vector<Window> found = LumeriaChildren(display, parent);
    return found.empty() ? 0 : found[0];
}

bool FirstFrameDrawn(const CTestInstall& install) {
    return install.LogText().find("First frame drawn") != std::string::npos;
}

bool SizeIs(Display* display, Window window, int width, int height) {
    XWindowAttributes a;
    return XGetWindowAttributes(display, window, &a) && a.width == width && a.height == height;
}

TEST(WallpaperTest, DesktopWindowIsTheLargestViewableDesktopTypeWindow) {
    CDisplay x;
    ASSERT_TRUE(x.display);
    Display* d = x.display;
    Window root = DefaultRootWindow(d);
    // Each case builds its windows, asks, and tears them down again.
    auto check = [&](const char* what, const std::vector<Window>& made, Window expected) {
        XSync(d, False);
        EXPECT_EQ(Sys_GetDesktopWindow(), expected) << what;
        for (Window w : made) XDestroyWindow(d, w);
        XSync(d, False);
    };
    check("no desktop window", {MakeWindow(d, root, 300, 200, false, true)}, root);
    {
        Window desktop = MakeWindow(d, root, 640, 480, true, true);
        check("a top-level desktop window", {desktop}, desktop);
    }
    check("an unmapped desktop window", {MakeWindow(d, root, 640, 480, true, false)}, root);
    {
        Window frame = MakeWindow(d, root, 700, 500, false, true);
        Window desktop = MakeWindow(d, frame, 640, 480, true, true);
        check("inside a window manager's frame", {frame}, desktop);
    }
    {
        Window small = MakeWindow(d, root, 100, 100, true, true);
        Window large = MakeWindow(d, root, 1280, 1024, true, true);
        check("two desktop windows", {small, large}, large);
    }
}

// A run of "/w" that the test ends; the install and run live as long as the test.
struct SWallpaperRun {
    // Starts the run and waits until it draws in a child of parent that has
    // the parent's size.
    testing::AssertionResult Start(Display* d, Window parent, int width, int height,
                                   const std::vector<std::string>& extra = {}) {
        if (!install.Install()) return testing::AssertionFailure() << install.Error();
        std::vector<std::string> args = {"/w", "+t_max_fps", "10"};
        args.insert(args.end(), extra.begin(), extra.end());
        if (!install.Start(run, args)) return testing::AssertionFailure() << "no start";
        if (!WaitUntil([&] { return (child = FindLumeriaChild(d, parent)) != 0; }, 60))
            return testing::AssertionFailure() << "no window in the parent: " << run.Stderr();
        if (!WaitUntil([&] { return FirstFrameDrawn(install); }, 60))
            return testing::AssertionFailure() << "no frame drawn: " << run.Stderr();
        if (!WaitUntil([&] { return SizeIs(d, child, width, height); }, 10))
            return testing::AssertionFailure() << "the window does not cover its parent";
        return testing::AssertionSuccess();
    }

    CTestInstall install;
    CProgramRun  run;
    Window       child = 0;
};

TEST(WallpaperTest, DrawsIntoAFileManagersDesktopAndLetsClicksThrough) {
    CDisplay x;
    ASSERT_TRUE(x.display);
    Display* d = x.display;
    CScratchFolder home;
    CProgramRun desktopProgram;
    ASSERT_TRUE(desktopProgram.Start("/usr/bin/pcmanfm", {"--desktop"},
                                     {"HOME=" + home.Path(), "XDG_CONFIG_HOME=" + home.Join("config"),
                                      "XDG_CACHE_HOME=" + home.Join("cache"), "-DBUS_SESSION_BUS_ADDRESS"}));
    Window desktop = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
            desktop = Sys_GetDesktopWindow();
            return desktop != 0 && desktop != DefaultRootWindow(d);
        },
        30))
        << "pcmanfm made no desktop window: " << desktopProgram.Stderr();
    XWindowAttributes desktopSize;
    ASSERT_TRUE(XGetWindowAttributes(d, desktop, &desktopSize));

    SWallpaperRun wallpaper;
    ASSERT_TRUE(wallpaper.Start(d, desktop, desktopSize.width, desktopSize.height));
    Window child = wallpaper.child;

    // The pointer over the garden is still over the desktop window itself, so
    // the icons get their clicks; and the garden never holds the focus.
    XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, desktopSize.width / 2, desktopSize.height / 2);
    XSync(d, False);
    Window rootReturn = 0, childReturn = 0;
    int rx, ry, wx, wy;
    unsigned int mask;
    ASSERT_TRUE(XQueryPointer(d, desktop, &rootReturn, &childReturn, &rx, &ry, &wx, &wy, &mask));
    EXPECT_EQ(childReturn, Window(None)) << "the garden's window takes the pointer";
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    EXPECT_NE(focus, child);
    EXPECT_TRUE(wallpaper.run.IsRunning());

    desktopProgram.Kill();
    // The host window is gone: the run ends by itself, in order.
    ASSERT_TRUE(wallpaper.run.Wait(60)) << wallpaper.install.LogText();
    EXPECT_EQ(wallpaper.run.ExitCode(), 0) << wallpaper.run.Stderr();
    EXPECT_NE(wallpaper.install.LogText().find("Log end: "), std::string::npos);
}

// Starts a wallpaper over the whole root window.
testing::AssertionResult StartOverTheRoot(SWallpaperRun* wallpaper, Display* d,
                                          const std::vector<std::string>& extra = {}) {
    XWindowAttributes screen;
    if (!XGetWindowAttributes(d, DefaultRootWindow(d), &screen)) return testing::AssertionFailure() << "no root";
    return wallpaper->Start(d, DefaultRootWindow(d), screen.width, screen.height, extra);
}

TEST(WallpaperTest, OverTheRootWindowItFollowsTheScreensSize) {
    CDisplay x;
    ASSERT_TRUE(x.display);
    Display* d = x.display;
    Window root = DefaultRootWindow(d);

    SWallpaperRun wallpaper;
    ASSERT_TRUE(StartOverTheRoot(&wallpaper, d));
    Window child = wallpaper.child;

    // A smaller screen (Xvfb takes the new size even though it refuses to
    // move its one output, which xrandr reports as an error).
    RunProgram("/usr/bin/xrandr", {"--fb", "1024x768"});
    XWindowAttributes now;
    ASSERT_TRUE(XGetWindowAttributes(d, root, &now));
    ASSERT_EQ(now.width, 1024) << "this X server cannot change its size";
    EXPECT_TRUE(WaitUntil([&] { return SizeIs(d, child, 1024, 768); }, 10));
    EXPECT_TRUE(wallpaper.run.IsRunning());
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    EXPECT_NE(focus, child);
}

TEST(WallpaperTest, ASecondWallpaperOnTheScreenSaysSoAndEnds) {
    CDisplay x;
    ASSERT_TRUE(x.display);
    Display* d = x.display;
    SWallpaperRun first;
    ASSERT_TRUE(StartOverTheRoot(&first, d));

    CTestInstall install;
    ASSERT_TRUE(install.Install()) << install.Error();
    CProgramRun second;
    ASSERT_TRUE(install.Start(second, {"/w"}));
    ASSERT_TRUE(second.Wait(30)) << "the second wallpaper keeps running";
    EXPECT_TRUE(second.Exited());
    EXPECT_EQ(second.ExitCode(), 0) << second.Stderr();
    EXPECT_NE(second.Stdout().find("a wallpaper already runs"), std::string::npos) << second.Stdout();
    EXPECT_EQ(LumeriaChildren(d, DefaultRootWindow(d)).size(), 1u);
    EXPECT_TRUE(first.run.IsRunning());

    // Once the first has ended, the screen is free again.
    first.run.Signal(SIGTERM);
    ASSERT_TRUE(first.run.Wait(30));
    SWallpaperRun third;
    EXPECT_TRUE(StartOverTheRoot(&third, d));
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The wallpaper, a wallpaper in a window of its own and the screensaver run
// from one folder at once, as in a session that has them all: each keeps a
// log of its own, from its first line to its last, and a second screensaver
// says that one runs and ends.
TEST(WallpaperTest, RunsAtOnceKeepLogsOfTheirOwnAndOneScreensaverRuns) {
    CDisplay x;
    ASSERT_TRUE(x.display);
    Display* d = x.display;
    SWallpaperRun wallpaper;
    ASSERT_TRUE(StartOverTheRoot(&wallpaper, d));
    CTestInstall& install = wallpaper.install;
    EXPECT_TRUE(FirstFrameDrawn(install));

    // A wallpaper in a window: its name is taken, so it writes the next one.
    Window pane = MakeWindow(d, DefaultRootWindow(d), 320, 240, false, true);
    XSync(d, False);
    CProgramRun inPane;
    ASSERT_TRUE(install.Start(inPane, {"/w", std::to_string(pane), "+t_max_fps", "10"}));
    ASSERT_TRUE(WaitUntil([&] { return install.LogText("LumeriaWallpaper-2").find("First frame drawn") != std::string::npos; }, 60))
        << inPane.Stderr();

    CProgramRun saver;
    ASSERT_TRUE(install.Start(saver, {"/s", "+v_fullscreen", "0", "+t_max_fps", "10"}));
    ASSERT_TRUE(WaitUntil([&] { return install.LogText("Lumeria").find("First frame drawn") != std::string::npos; }, 60))
        << saver.Stderr();
    CProgramRun second;
    ASSERT_TRUE(install.Start(second, {"/s", "+v_fullscreen", "0"}));
    ASSERT_TRUE(second.Wait(30)) << "the second screensaver keeps running";
    EXPECT_TRUE(second.Exited());
    EXPECT_EQ(second.ExitCode(), 0) << second.Stderr();
    EXPECT_NE(second.Stdout().find("a screensaver already runs"), std::string::npos) << second.Stdout();
    EXPECT_TRUE(saver.IsRunning());

    // The runs end one after another; each log holds one run, whole.
    for (CProgramRun* run : {&inPane, &saver, &wallpaper.run}) {
        run->Signal(SIGTERM);
        EXPECT_TRUE(run->Wait(30));
    }
    for (const char* name : {"LumeriaWallpaper", "LumeriaWallpaper-2", "Lumeria"}) {
        const std::string log = install.LogText(name);
        EXPECT_EQ(log.rfind("<HTML>", 0), 0u) << name << " lost its first lines";
        EXPECT_EQ(Count(log, "Lumeria Log: "), 1u) << name;
        EXPECT_EQ(Count(log, "First frame drawn"), 1u) << name;
        EXPECT_EQ(Count(log, "Log end: "), 1u) << name;
        EXPECT_EQ(Count(log, "</HTML>"), 1u) << name;
    }
    XDestroyWindow(d, pane);
}

size_t CountFrames(const CTestInstall& install) {
    const std::string log = install.LogText();
    size_t n = 0;
    for (size_t at = log.find("...Frame "); at != std::string::npos; at = log.find("...Frame ", at + 1)) ++n;
    return n;
}

// Covered in part, the garden goes on; covered whole, it draws nothing until
// it shows again, and then it draws within half a second.
TEST(WallpaperTest, CoveredWallpaperRestsAndResumesAtOnce) {
    CDisplay x;
    ASSERT_TRUE(x.display);
    Display* d = x.display;
    Window root = DefaultRootWindow(d);
    XWindowAttributes screen;
    ASSERT_TRUE(XGetWindowAttributes(d, root, &screen));
    SWallpaperRun wallpaper;
    // Every frame leaves a line in the log.
    ASSERT_TRUE(StartOverTheRoot(&wallpaper, d, {"+r_log_counters", "1"}));
    const CTestInstall& install = wallpaper.install;

    Window half = MakeWindow(d, root, screen.width / 2, screen.height, false, true);
    XSync(d, False);
    size_t before = CountFrames(install);
    EXPECT_TRUE(WaitUntil([&] { return CountFrames(install) > before + 3; }, 10)) << "half covered, it stopped";

    Window whole = MakeWindow(d, root, screen.width, screen.height, false, true);
    XSync(d, False);
    ASSERT_TRUE(WaitUntil([&] { return install.LogText().find("Window covered") != std::string::npos; }, 10))
        << "the covered window was not noticed";
    const size_t resting = CountFrames(install);
    WaitUntil([] { return false; }, 1.5);
    EXPECT_EQ(CountFrames(install), resting) << "frames were drawn while nobody could see them";
    EXPECT_TRUE(wallpaper.run.IsRunning());

    XDestroyWindow(d, whole);
    XSync(d, False);
    EXPECT_TRUE(WaitUntil([&] { return CountFrames(install) > resting; }, 0.5)) << "not drawing half a second later";
    XDestroyWindow(d, half);
    XSync(d, False);
}

}  // namespace
