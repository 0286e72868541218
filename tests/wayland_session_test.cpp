// The garden in a Wayland session: a headless sway (as an unprivileged user,
// with a runtime folder of its own) runs the wallpaper on its background
// layer and the screensaver on its overlay layer; grim takes the outputs'
// pictures and wtype types through a virtual keyboard. Without sway, grim or
// wtype the tests are skipped and say which one is missing.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"

namespace {

const char* kSway = "/usr/bin/sway";
const char* kGrim = "/usr/bin/grim";
const char* kWtype = "/usr/bin/wtype";
const char* kSetpriv = "/usr/bin/setpriv";
const char* kConvert = "/usr/bin/convert";
const char* kWeston = "/usr/bin/weston";
constexpr int kNobody = 65534;

struct SPicture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;   // a 32 x 18 reduction
    // Mean colour of rows [from, to) of the reduction.
    void Mean(int from, int to, double out[3]) const {
        out[0] = out[1] = out[2] = 0;
        int n = 0;
        for (int y = from; y < to; ++y)
            for (int x = 0; x < 32; ++x, ++n)
                for (int c = 0; c < 3; ++c) out[c] += rgb[size_t((y * 32 + x) * 3 + c)];
        for (int c = 0; c < 3; ++c) out[c] /= n;
    }
    bool HasSkyAndMeadow() const {
        double top[3], bottom[3];
        Mean(0, 3, top);
        Mean(17, 18, bottom);   // the last row: a surface smaller than its output leaves it bare
        return top[2] > 120 && top[2] > top[0] && bottom[1] > bottom[0] && bottom[1] > bottom[2];
    }
    // The top and bottom bands' mean colours, for failure messages.
    std::string Describe() const {
        if (rgb.empty()) return "no picture";
        double top[3], bottom[3];
        Mean(0, 3, top);
        Mean(17, 18, bottom);
        char text[160];
        snprintf(text, sizeof(text), "%dx%d, top %.0f %.0f %.0f, last row %.0f %.0f %.0f", width, height, top[0],
                 top[1], top[2], bottom[0], bottom[1], bottom[2]);
        return text;
    }
    bool IsBlack() const {
        for (unsigned char v : rgb)
            if (v > 8) return false;
        return true;
    }
};

// A headless sway with outputs of the given sizes, for the length of a test.
// Its outputs ("HEADLESS-n") cannot be taken away; a sway nested in another
// one (host) has windows of the host as outputs ("WL-n", of the size the
// host gives them, modes ignored), which go when the host closes them.
class CSway {
public:
    // Empty when it runs; else why not.
    std::string Start(const std::vector<std::string>& modes, const CSway* host = nullptr,
                      const std::string& moreConfig = "") {
        for (const char* tool : {kSway, kGrim, kWtype, kSetpriv, kConvert})
            if (access(tool, X_OK) != 0) return std::string(tool) + " is not installed";
        std::string config;
        for (size_t i = 0; i < modes.size(); ++i)
            if (!modes[i].empty())   // a nested sway's outputs take the host's sizes
                config += "output HEADLESS-" + std::to_string(i + 1) + " mode " + modes[i] + " position " +
                          std::to_string(i * 4000) + " 0\n";
        if (!MakeRuntime(config + moreConfig)) return "cannot make a runtime folder for sway";
        const std::string count = std::to_string(modes.size());
        std::vector<std::string> env{"XDG_RUNTIME_DIR=" + runtime, "HOME=" + runtime, "WLR_RENDERER=pixman",
                                     "WLR_LIBINPUT_NO_DEVICES=1", "-DISPLAY", "-SWAYSOCK",
                                     "-DBUS_SESSION_BUS_ADDRESS"};
        if (host) {
            outputPrefix = "WL-";
            env.insert(env.end(), {"WLR_BACKENDS=wayland", "WLR_WL_OUTPUTS=" + count,
                                   "WAYLAND_DISPLAY=" + host->runtime + "/wayland-1"});
        } else {
            env.insert(env.end(), {"WLR_BACKENDS=headless", "WLR_HEADLESS_OUTPUTS=" + count, "-WAYLAND_DISPLAY"});
        }
        if (!StartAsNobody(kSway, {"-c", runtime + "/config"}, env)) return "sway did not start";
        if (!WaitUntil([&] { return access((runtime + "/wayland-1").c_str(), F_OK) == 0; }, 20))
            return "sway made no socket: " + sway.Stderr();
        // Outputs are configured once the socket is there; grim sees them.
        if (!WaitUntil([&] { return Picture(outputPrefix + count).width > 0; }, 20))
            return "sway's outputs do not answer grim";
        return "";
    }

    // A headless weston instead (a compositor without layer-shell).
    std::string StartWeston() {
        if (access(kWeston, X_OK) != 0 || access(kSetpriv, X_OK) != 0) return "weston or setpriv is not installed";
        if (!MakeRuntime("")) return "cannot make a runtime folder for weston";
        if (!StartAsNobody(kWeston, {"--backend=headless-backend.so", "--socket=wayland-1", "--idle-time=0"},
                           {"XDG_RUNTIME_DIR=" + runtime, "HOME=" + runtime, "-DISPLAY", "-WAYLAND_DISPLAY"}))
            return "weston did not start";
        if (!WaitUntil([&] { return access((runtime + "/wayland-1").c_str(), F_OK) == 0; }, 20))
            return "weston made no socket: " + sway.Stderr();
        return "";
    }

    ~CSway() {
        if (sway.IsRunning()) {
            sway.Signal(SIGTERM);
            if (!sway.Wait(5)) sway.Kill();
        }
        if (!runtime.empty()) RunProgram("/bin/rm", {"-rf", runtime});
    }

    // What a client of this compositor needs in its environment.
    std::vector<std::string> ClientEnv() const {
        return {"XDG_RUNTIME_DIR=" + runtime, "WAYLAND_DISPLAY=wayland-1", "-DISPLAY"};
    }

    // Pictures of the output until one shows the garden or seconds pass; the last one.
    SPicture WaitForGarden(const std::string& output, double seconds) const {
        SPicture picture;
        WaitUntil(
            [&] {
                picture = Picture(output);
                return picture.HasSkyAndMeadow();
            },
            seconds);
        return picture;
    }

    // A picture of one output (width 0 when grim fails).
    SPicture Picture(const std::string& output) const {
        SPicture picture;
        const std::string png = runtime + "/shot.png", raw = runtime + "/shot.rgb";
        std::vector<std::string> env = ClientEnv();
        if (RunProgram(kGrim, {"-o", output, png}, env, 20).exitCode != 0) return picture;
        SProgramResult size = RunProgram("/usr/bin/identify", {"-format", "%w %h", png}, {}, 20);
        if (sscanf(size.out.c_str(), "%d %d", &picture.width, &picture.height) != 2) return SPicture{};
        if (RunProgram(kConvert, {png, "-scale", "32x18!", "-depth", "8", "rgb:" + raw}, {}, 20).exitCode != 0)
            return SPicture{};
        std::string bytes = ReadFileText(raw);
        if (bytes.size() != 32 * 18 * 3) return SPicture{};
        picture.rgb.assign(bytes.begin(), bytes.end());
        return picture;
    }

    // Saves a picture of one output at path, for a person to look at.
    void Keep(const std::string& output, const std::string& path) const {
        RunProgram(kGrim, {"-o", output, path}, ClientEnv(), 20);
    }

    // Runs a sway command through its IPC socket.
    bool Command(const std::string& command) const { return Ask({command}).exitCode == 0; }
    // The compositor's tree of windows, as swaymsg prints it.
    std::string Tree() const { return Ask({"-t", "get_tree"}).out; }
    SProgramResult Ask(std::vector<std::string> args) const {
        SProgramResult found = RunProgram("/bin/sh", {"-c", "ls " + runtime + "/sway-ipc.*.sock"}, {}, 10);
        const std::string socket = found.out.substr(0, found.out.find('\n'));
        if (socket.empty()) return SProgramResult{false, -1, "", "no sway socket"};
        args.insert(args.begin(), {"-s", socket});
        return RunProgram("/usr/bin/swaymsg", args, {}, 20);
    }

    // Holds a key down for a while, as a person does.
    bool Type(const std::string& key) const {
        return RunProgram(kWtype, {"-P", key, "-s", "300", "-p", key}, ClientEnv(), 20).exitCode == 0;
    }

    // The compositor refuses to run as root: it runs as nobody, in a folder
    // of its own (config is sway's configuration there).
    bool MakeRuntime(const std::string& config) {
        char pattern[] = "/tmp/lumeria-wayland-XXXXXX";
        if (!mkdtemp(pattern)) return false;
        runtime = pattern;
        if (!WriteFileText(runtime + "/config", config)) return false;
        return geteuid() != 0 || (chown(runtime.c_str(), kNobody, kNobody) == 0 &&
                                  chown((runtime + "/config").c_str(), kNobody, kNobody) == 0);
    }
    bool StartAsNobody(const char* program, std::vector<std::string> args, const std::vector<std::string>& env) {
        if (geteuid() != 0) return sway.Start(program, args, env);
        args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", program});
        return sway.Start(kSetpriv, args, env);
    }

    CProgramRun sway;   // the compositor
    std::string runtime;
    std::string outputPrefix = "HEADLESS-";
};

bool FirstFrameDrawn(const CTestInstall& install) {
    return install.LogText().find("First frame drawn") != std::string::npos;
}

class WaylandSessionTest : public ::testing::Test {
protected:
    // Starts sway with the outputs and Lumeria with args; skips the test when
    // sway cannot run here.
    void StartBoth(const std::vector<std::string>& modes, std::vector<std::string> args, const CSway* nestedIn = nullptr) {
        std::string why = sway.Start(modes, nestedIn);
        if (!why.empty()) GTEST_SKIP() << "no headless Wayland session: " << why;
        ASSERT_TRUE(install.Install()) << install.Error();
        // The garden's own data, so that there is a sky and a meadow to find.
        std::error_code copied;
        std::filesystem::copy_file(BinPath("pack0.pak"), install.PathOf("pack0.pak"), copied);
        ASSERT_FALSE(copied) << "no built pack0.pak: " << copied.message();
        args.insert(args.end(), {"+t_max_fps", "10"});
        ASSERT_TRUE(install.Start(run, args, sway.ClientEnv()));
        ASSERT_TRUE(WaitUntil([&] { return FirstFrameDrawn(install) || !run.IsRunning(); }, 60))
            << run.Stderr();
        ASSERT_TRUE(run.IsRunning()) << run.Stderr() << install.LogText();
    }

    CSway        host;   // for a nested sway: ended after it
    CSway        sway;
    CTestInstall install;
    CProgramRun  run;
};

TEST_F(WaylandSessionTest, WallpaperDrawsTheGardenAtTheOutputsSizeAndEndsOnSigterm) {
    StartBoth({"1280x720"}, {"/w"});
    if (IsSkipped()) return;
    SPicture picture = sway.WaitForGarden("HEADLESS-1", 20);
    EXPECT_TRUE(picture.HasSkyAndMeadow())
        << "no sky above a meadow on the output: " << picture.Describe();
    EXPECT_EQ(picture.width, 1280);
    EXPECT_EQ(picture.height, 720);
    // EGL's own swap interval is probed, not GLX's extension.
    EXPECT_NE(install.LogText().find("......eglSwapInterval..."), std::string::npos);
    EXPECT_EQ(install.LogText().find("GLX_"), std::string::npos);

    // The output changes its size: the garden follows it.
    ASSERT_TRUE(sway.Command("output HEADLESS-1 mode 1024x768"));
    EXPECT_TRUE(WaitUntil(
        [&] {
            picture = sway.Picture("HEADLESS-1");
            return picture.width == 1024 && picture.height == 768 && picture.HasSkyAndMeadow();
        },
        20))
        << "the garden does not cover the resized output: " << picture.Describe();
    EXPECT_TRUE(run.IsRunning());

    // An orderly end, and then the end by the signal that asked for it.
    ASSERT_TRUE(run.Signal(SIGTERM));
    ASSERT_TRUE(run.Wait(30));
    EXPECT_EQ(run.TermSignal(), SIGTERM) << run.Stderr();
    EXPECT_NE(install.LogText().find("Log end: "), std::string::npos);
    // The background is the compositor's own again.
    EXPECT_TRUE(WaitUntil([&] { return !sway.Picture("HEADLESS-1").HasSkyAndMeadow(); }, 10));
}

// Whether the picture is mostly the test window's violet.
bool ShowsTheWindow(const SPicture& picture) {
    if (picture.rgb.empty()) return false;
    double all[3];
    picture.Mean(0, 18, all);
    return all[0] > 120 && all[2] > 160 && all[1] < 60;
}

TEST_F(WaylandSessionTest, WallpaperRestsWhileAFullScreenWindowHidesIt) {
    StartBoth({"640x480"}, {"/w"});
    if (IsSkipped()) return;
    ASSERT_TRUE(WaitUntil([&] { return sway.Picture("HEADLESS-1").HasSkyAndMeadow(); }, 20));

    CProgramRun window;
    ASSERT_TRUE(window.Start(BinPath("wayland_window"), {}, sway.ClientEnv()));
    SPicture picture;
    ASSERT_TRUE(WaitUntil(
        [&] {
            picture = sway.Picture("HEADLESS-1");
            return ShowsTheWindow(picture);
        },
        20))
        << "the window does not cover the output: " << picture.Describe() << window.Stderr();
    // The compositor stops asking a hidden background for frames: it rests.
    EXPECT_TRUE(WaitUntil(
        [&] { return install.LogText().find("Window covered: drawing rests") != std::string::npos; }, 20))
        << install.LogText();

    window.Kill();
    EXPECT_TRUE(WaitUntil(
        [&] { return install.LogText().find("Window shows again: drawing resumes") != std::string::npos; }, 20))
        << install.LogText();
    EXPECT_TRUE(WaitUntil([&] { return sway.Picture("HEADLESS-1").HasSkyAndMeadow(); }, 20));
    EXPECT_TRUE(run.IsRunning());
}

// A wallpaper started under a full-screen window (or under another program's
// background, as sway's "output * bg" line starts one) is never shown: it
// rests from the start and its log says once what may be on top of it.
TEST_F(WaylandSessionTest, AWallpaperNeverShownRestsAndSaysWhatMayHideIt) {
    std::string why = sway.Start({"640x480"});
    if (!why.empty()) GTEST_SKIP() << "no headless Wayland session: " << why;
    CProgramRun window;
    ASSERT_TRUE(window.Start(BinPath("wayland_window"), {}, sway.ClientEnv()));
    ASSERT_TRUE(WaitUntil([&] { return ShowsTheWindow(sway.Picture("HEADLESS-1")); }, 20)) << window.Stderr();
    ASSERT_TRUE(install.Install()) << install.Error();
    std::error_code copied;
    std::filesystem::copy_file(BinPath("pack0.pak"), install.PathOf("pack0.pak"), copied);
    ASSERT_FALSE(copied) << copied.message();
    ASSERT_TRUE(install.Start(run, {"/w", "+t_max_fps", "10"}, sway.ClientEnv()));
    EXPECT_TRUE(WaitUntil([&] { return install.LogText().find("may be on top of it") != std::string::npos; }, 30))
        << install.LogText();
    EXPECT_NE(install.LogText().find("Window covered: drawing rests"), std::string::npos);
    // Shown at last, it draws; the line is not said again.
    window.Kill();
    EXPECT_TRUE(WaitUntil([&] { return sway.Picture("HEADLESS-1").HasSkyAndMeadow(); }, 20));
    const std::string log = install.LogText();
    EXPECT_EQ(log.find("may be on top of it"), log.rfind("may be on top of it"));
    EXPECT_TRUE(run.IsRunning());
}

// Runs a further wallpaper beside the test's own until it ends by itself.
SProgramResult RunAnother(const CTestInstall& install, const CSway& sway, const std::vector<std::string>& args) {
    CProgramRun other;
    SProgramResult result{false, -1, "", ""};
    if (!install.Start(other, args, sway.ClientEnv())) return result;
    result.finished = other.Wait(30);
    if (!result.finished) return result;
    result.exitCode = other.Exited() ? other.ExitCode() : -1;
    result.out = other.Stdout();
    result.err = other.Stderr();
    return result;
}

const char* kAlreadyRuns = "Lumeria: a wallpaper already runs on this display.";

TEST_F(WaylandSessionTest, OneWallpaperPerOutputAndTheOutputCanBeNamed) {
    StartBoth({"640x480", "800x600"}, {"/w", "--output", "HEADLESS-2"});
    if (IsSkipped()) return;
    SPicture second = sway.WaitForGarden("HEADLESS-2", 20);
    EXPECT_TRUE(second.HasSkyAndMeadow()) << second.Describe();
    EXPECT_EQ(second.width, 800);
    EXPECT_FALSE(sway.Picture("HEADLESS-1").HasSkyAndMeadow());

    // A name the compositor does not know: one line with the names it does.
    SProgramResult unknown = RunAnother(install, sway, {"/w", "--output", "HDMI-A-9"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_NE(unknown.err.find("HDMI-A-9"), std::string::npos) << unknown.err;
    EXPECT_NE(unknown.err.find("HEADLESS-1 HEADLESS-2"), std::string::npos) << unknown.err;

    // The taken output refuses a second wallpaper; an unnamed one takes the
    // free output, after which none is left.
    SProgramResult taken = RunAnother(install, sway, {"/w", "--output", "HEADLESS-2"});
    EXPECT_EQ(taken.exitCode, 0);
    EXPECT_NE(taken.out.find(kAlreadyRuns), std::string::npos) << taken.out << taken.err;
    CProgramRun first;
    ASSERT_TRUE(install.Start(first, {"/w", "+t_max_fps", "10"}, sway.ClientEnv()));
    EXPECT_TRUE(WaitUntil([&] { return sway.Picture("HEADLESS-1").HasSkyAndMeadow(); }, 30)) << first.Stderr();
    SProgramResult none = RunAnother(install, sway, {"/w"});
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_NE(none.out.find(kAlreadyRuns), std::string::npos) << none.out << none.err;
    EXPECT_TRUE(first.IsRunning());
    EXPECT_TRUE(run.IsRunning());
    // Each wallpaper keeps its own log, named after its output.
    for (const char* output : {"HEADLESS-1", "HEADLESS-2"}) {
        const std::string log = install.LogText(std::string("LumeriaWallpaper-") + output);
        EXPECT_EQ(log.rfind("<HTML>", 0), 0u) << output;
        EXPECT_NE(log.find("First frame drawn"), std::string::npos) << output;
    }
    EXPECT_EQ(install.LogText("Lumeria"), "") << "a wallpaper wrote the screensaver's log";
}

TEST_F(WaylandSessionTest, WallpapersFollowTheirOutputsAway) {
    // Outputs that can go: windows of a host, each alone on an output there
    // (closing one leaves the others' sizes alone).
    std::string placing;
    for (const char* n : {"1", "2", "3"})
        placing += std::string("workspace ") + n + " output HEADLESS-" + n + "\nassign [title=\"wlroots - WL-" + n +
                   "\"] workspace " + n + "\n";
    std::string why = host.Start({"1280x720", "1280x720", "1280x720"}, nullptr, placing);
    if (!why.empty()) GTEST_SKIP() << "no headless Wayland session: " << why;
    StartBoth({"", "", ""}, {"/w"}, &host);
    if (IsSkipped()) return;
    CProgramRun named;
    ASSERT_TRUE(install.Start(named, {"/w", "--output", "WL-2", "+t_max_fps", "10"}, sway.ClientEnv()));
    ASSERT_TRUE(WaitUntil(
        [&] { return sway.Picture("WL-1").HasSkyAndMeadow() && sway.Picture("WL-2").HasSkyAndMeadow(); }, 30))
        << sway.Picture("WL-1").Describe() << " / " << sway.Picture("WL-2").Describe() << named.Stderr();
    EXPECT_FALSE(sway.Picture("WL-3").HasSkyAndMeadow());

    // WL-1 goes: its wallpaper moves to the output that has none (not to the
    // named one's).
    ASSERT_TRUE(host.Command("[title=\"wlroots - WL-1\"] kill"));
    SPicture picture = sway.WaitForGarden("WL-3", 20);
    EXPECT_TRUE(picture.HasSkyAndMeadow())
        << "the wallpaper did not move: " << picture.Describe() << run.Stderr();
    EXPECT_TRUE(run.IsRunning()) << run.Stderr();

    // WL-2 goes: the wallpaper named for it waits for it, at rest.
    ASSERT_TRUE(host.Command("[title=\"wlroots - WL-2\"] kill"));
    EXPECT_FALSE(named.Wait(3)) << "the named wallpaper ended with its output: " << named.Stderr();
    EXPECT_TRUE(sway.Picture("WL-3").HasSkyAndMeadow());
}

TEST_F(WaylandSessionTest, WallpaperOnAScaledOutputDrawsAtItsPixelSize) {
    // The client's requests (WAYLAND_DEBUG) show the buffers it hands over.
    std::string why = sway.Start({"640x480 scale 2"});
    if (!why.empty()) GTEST_SKIP() << "no headless Wayland session: " << why;
    ASSERT_TRUE(install.Install()) << install.Error();
    std::error_code copied;
    std::filesystem::copy_file(BinPath("pack0.pak"), install.PathOf("pack0.pak"), copied);
    ASSERT_FALSE(copied) << copied.message();
    std::vector<std::string> env = sway.ClientEnv();
    env.push_back("WAYLAND_DEBUG=client");
    ASSERT_TRUE(install.Start(run, {"/w", "+t_max_fps", "10"}, env));
    SPicture picture = sway.WaitForGarden("HEADLESS-1", 60);
    EXPECT_TRUE(picture.HasSkyAndMeadow()) << picture.Describe();
    EXPECT_EQ(picture.width, 640);
    EXPECT_EQ(picture.height, 480);
    // The garden is drawn at the output's pixels, not at half of them.
    const std::string requests = run.Stderr();
    EXPECT_NE(requests.find("set_buffer_scale(2)"), std::string::npos);
    EXPECT_NE(requests.find(", 0, 640, 480, 2560,"), std::string::npos) << "no buffer of 640 x 480 pixels";
    EXPECT_EQ(requests.find(", 0, 320, 240, 1280,"), std::string::npos) << "a buffer of the output's units";
}

// An output turned a quarter shows a tall picture: the garden fills it, with
// no band left black and the sky at the top of the turned picture.
TEST_F(WaylandSessionTest, WallpaperOnARotatedOutputFillsItsTallPicture) {
    StartBoth({"640x360 transform 90"}, {"/w"});
    if (IsSkipped()) return;
    SPicture picture = sway.WaitForGarden("HEADLESS-1", 20);
    EXPECT_TRUE(picture.HasSkyAndMeadow()) << picture.Describe();
    EXPECT_EQ(picture.width, 360);
    EXPECT_EQ(picture.height, 640);
    for (int row = 0; row < 18; ++row) {
        double mean[3];
        picture.Mean(row, row + 1, mean);
        EXPECT_GT(mean[0] + mean[1] + mean[2], 60.0) << "row " << row << " of 18 is black: " << picture.Describe();
    }
    const char* folder = getenv("LUMERIA_TEST_SHOTS");
    if (folder && folder[0]) sway.Keep("HEADLESS-1", std::string(folder) + "/wayland_rotated.png");
}

TEST_F(WaylandSessionTest, ScreensaverCoversEveryOutputAndAnyKeyEndsIt) {
    StartBoth({"1280x720", "640x480"}, {"/s", "+g_screensaver_exist_on", "3"});
    if (IsSkipped()) return;
    SPicture garden, other;
    garden = sway.WaitForGarden("HEADLESS-1", 20);
    EXPECT_TRUE(garden.HasSkyAndMeadow()) << garden.Describe();
    EXPECT_EQ(garden.width, 1280);
    other = sway.Picture("HEADLESS-2");
    EXPECT_EQ(other.width, 640);
    EXPECT_TRUE(other.IsBlack()) << "the second output is not covered in black: " << other.Describe();
    // An output that comes while it runs is covered too.
    ASSERT_TRUE(sway.Command("create_output"));
    EXPECT_TRUE(WaitUntil(
        [&] {
            other = sway.Picture("HEADLESS-3");
            return other.width > 0 && other.IsBlack();
        },
        20))
        << "the added output is not covered in black: " << other.Describe();
    EXPECT_TRUE(run.IsRunning());

    ASSERT_TRUE(sway.Type("a"));
    ASSERT_TRUE(run.Wait(30)) << "a key did not end the screensaver";
    EXPECT_TRUE(run.Exited());
    EXPECT_EQ(run.ExitCode(), 0) << run.Stderr();
    EXPECT_NE(install.LogText().find("Log end: "), std::string::npos);
}

TEST_F(WaylandSessionTest, ASecondScreensaverSaysOneRunsAndEnds) {
    StartBoth({"640x480"}, {"/s"});
    if (IsSkipped()) return;
    SProgramResult second = RunAnother(install, sway, {"/s"});
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_NE(second.out.find("a screensaver already runs"), std::string::npos) << second.out << second.err;
    EXPECT_TRUE(run.IsRunning());
}

TEST_F(WaylandSessionTest, WithTheEscapeConditionOnlyEscapeEndsTheScreensaver) {
    StartBoth({"800x600"}, {"/s", "+g_screensaver_exist_on", "2"});
    if (IsSkipped()) return;
    for (const char* key : {"a", "space", "Return", "F1"}) {
        ASSERT_TRUE(sway.Type(key));
        EXPECT_FALSE(run.Wait(1.5)) << key << " ended the screensaver";
    }
    ASSERT_TRUE(sway.Type("Escape"));
    ASSERT_TRUE(run.Wait(30)) << "Escape did not end the screensaver";
    EXPECT_EQ(run.ExitCode(), 0) << run.Stderr();
}

TEST_F(WaylandSessionTest, ACompositorWithoutLayerShellGetsOneLine) {
    std::string why = sway.StartWeston();
    if (!why.empty()) GTEST_SKIP() << "no headless weston: " << why;
    ASSERT_TRUE(install.Install()) << install.Error();
    for (const char* mode : {"/w", "/s"}) {
        CProgramRun refused;
        ASSERT_TRUE(install.Start(refused, {mode}, sway.ClientEnv()));
        ASSERT_TRUE(refused.Wait(30)) << mode;
        EXPECT_EQ(refused.ExitCode(), 1) << mode;
        EXPECT_NE(refused.Stderr().find("no layer-shell protocol"), std::string::npos) << refused.Stderr();
        EXPECT_NE(refused.Stderr().find("--x11"), std::string::npos) << refused.Stderr();
    }
}

// Without an X server the settings dialogs open on the compositor itself,
// and closing the window ends them as it does on X11.
TEST_F(WaylandSessionTest, TheSettingsDialogsOpenWithoutAnXServer) {
    std::string why = sway.Start({"1024x768"});
    if (!why.empty()) GTEST_SKIP() << "no headless Wayland session: " << why;
    ASSERT_TRUE(install.Install()) << install.Error();
    struct Case {
        std::vector<std::string> args;
        const char*              title;
    } cases[] = {{{"/c"}, "Screensaver settings"}, {{}, "Screensaver settings"}, {{"/o"}, "Wallpaper settings"}};
    for (const Case& c : cases) {
        CProgramRun dialog;
        ASSERT_TRUE(install.Start(dialog, c.args, sway.ClientEnv()));
        EXPECT_TRUE(WaitUntil([&] { return sway.Tree().find(c.title) != std::string::npos || !dialog.IsRunning(); }, 30))
            << c.title;
        ASSERT_TRUE(dialog.IsRunning()) << c.title << ": " << dialog.Stderr();
        ASSERT_TRUE(sway.Command(std::string("[title=\"") + c.title + "\"] kill"));
        ASSERT_TRUE(dialog.Wait(30)) << c.title << ": closing the window did not end it";
        EXPECT_EQ(dialog.ExitCode(), 0) << dialog.Stderr();
    }
}

TEST_F(WaylandSessionTest, PreviewAndXScreenSaverHostsSayTheyNeedX11) {
    std::string why = sway.Start({"640x480"});
    if (!why.empty()) GTEST_SKIP() << "no headless Wayland session: " << why;
    ASSERT_TRUE(install.Install()) << install.Error();
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"/p", "1234"}, {"-root"}}) {
        CProgramRun refused;
        ASSERT_TRUE(install.Start(refused, args, sway.ClientEnv()));
        ASSERT_TRUE(refused.Wait(30));
        EXPECT_EQ(refused.ExitCode(), 1) << args[0];
        EXPECT_NE(refused.Stderr().find("needs an X11 session"), std::string::npos) << refused.Stderr();
    }
}

}  // namespace
