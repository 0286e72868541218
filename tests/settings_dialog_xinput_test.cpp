// The settings dialogs driven with real keyboard input on a real X server:
// what "OK" stores, that "Cancel" stores nothing, what "Buy / Update" and
// "Help" start, and the soundtrack path through the dialog, the
// configuration file and a screensaver run, and the owner window.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/settings.h"
#include "tests/support/read_only_folder.h"
#include "tests/support/run_program.h"

namespace {

bool Xdotool(const std::vector<std::string>& args, std::string* out = nullptr) {
    SProgramResult r = RunProgram("/usr/bin/xdotool", args, {}, 10);
    if (out) *out = r.out;
    return r.finished && r.exitCode == 0;
}

// A program beside the test that writes its arguments, one per line, to log.
void WriteRecorder(const std::string& path, const std::string& log) {
    WriteFileText(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + log + "'\n");
    chmod(path.c_str(), 0755);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

SScreensaverSettings ReadDat(const std::string& path) {
    SScreensaverSettings s{};
    std::string bytes = ReadFileText(path);
    memcpy(&s, bytes.data(), bytes.size() < sizeof(s) ? bytes.size() : sizeof(s));
    return s;
}

// One installed Lumeria with a recording fennick in its suite folder and a
// recording xdg-open first on PATH, and a dialog of it under test.
class SettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(install.Install("lumeria", true, 7, 100)) << install.Error();
        std::string suite = install.DataHome() + "/Hollin";
        mkdir(suite.c_str(), 0755);
        mkdir(install.PathOf("bin").c_str(), 0755);
        fennickLog = install.PathOf("fennick.log");
        openedLog = install.PathOf("xdg-open.log");
        WriteRecorder(suite + "/fennick", fennickLog);
        WriteRecorder(install.PathOf("bin/xdg-open"), openedLog);
        path = "PATH=" + install.PathOf("bin") + ":" + getenv("PATH");
    }

    // Starts the dialog of mode ("/c" or "/o") and waits for its window.
    void Open(const std::string& mode, const std::string& title) {
        run = std::make_unique<CProgramRun>();
        ASSERT_TRUE(install.Start(*run, {mode}, {path, "GSETTINGS_BACKEND=memory"}));
        ASSERT_TRUE(WaitUntil(
            [&] { return Xdotool({"search", "--name", "^" + title + "$"}, &window) && !window.empty(); }, 20))
            << run->Stderr();
        window = Lines(window).at(0);
        ASSERT_TRUE(Xdotool({"windowfocus", "--sync", window}));
    }
    // Types keys into the dialog, one after another.
    void Keys(const std::string& keys) {
        std::vector<std::string> args = {"key", "--delay", "60"};
        size_t start = 0;
        for (size_t end = 0; end != std::string::npos; start = end + 1) {
            end = keys.find(' ', start);
            args.push_back(keys.substr(start, end - start));
        }
        ASSERT_TRUE(Xdotool(args));
    }
    void Type(const std::string& text) { ASSERT_TRUE(Xdotool({"type", "--delay", "20", text})); }
    // The dialog closes and the program ends with 0.
    void ExpectClosed() {
        ASSERT_TRUE(run->Wait(20)) << "the dialog is still open";
        EXPECT_TRUE(run->Exited());
        EXPECT_EQ(run->ExitCode(), 0) << run->Stderr();
    }
    std::string Dat() const { return ReadFileText(install.PathOf("Lumeria.dat")); }
    std::string Ini() const { return ReadFileText(install.PathOf("Lumeria.ini")); }

    CTestInstall install;
    std::unique_ptr<CProgramRun> run;
    std::string  window, fennickLog, openedLog, path;
};

// Focus order of "Screensaver settings", from the resolution list.
constexpr const char* kToColorDepth = "Tab";
constexpr const char* kColorDepthToOk = "Tab Tab Tab Tab Tab Tab Tab";   // path, Browse, radio, Mute, exit list, cursor, OK

TEST_F(SettingsDialogTest, HighColorAndOkStoresBothFiles) {
    Open("/c", "Screensaver settings");
    Keys(std::string(kToColorDepth) + " Up " + kColorDepthToOk + " space");
    ExpectClosed();
    std::string ini = Ini();
    EXPECT_NE(ini.find("\nv_bpp 16\n"), std::string::npos) << ini;
    EXPECT_EQ(ini.rfind("v_resolutin 800x600\n", 0), 0u) << ini;
    SScreensaverSettings dat = ReadDat(install.PathOf("Lumeria.dat"));
    EXPECT_EQ(Dat().size(), 280u);
    EXPECT_EQ(dat.colorDepthIndex, 0);
    EXPECT_EQ(dat.resolutionIndex, 4);
    EXPECT_EQ(dat.exitCondition, 3);
}

// The same changes to every control, then closed three ways: only "OK"
// stores them, and it stores each of them.
TEST_F(SettingsDialogTest, OnlyOkStoresTheChanges) {
    struct Case {
        const char* what;
        const char* close;   // from "Show mouse cursor"
        bool        stored;
    } cases[] = {
        {"Cancel", "Tab Tab Tab Tab space", false},   // past OK, Buy / Update, Help
        {"Escape", "Escape", false},
        {"OK", "Tab space", true},
    };
    for (const Case& c : cases) {
        Open("/c", "Screensaver settings");
        std::string dat = Dat(), ini = Ini();
        ASSERT_EQ(dat.size(), 280u);
        // Resolution, colour depth, path, soundtrack, Mute, exit condition, cursor.
        Keys("Down Tab Up Tab");
        Type(install.PathOf("Lumeria.ini"));
        Keys("Tab Tab Right Tab space Tab Up Tab space");
        Keys(c.close);
        ExpectClosed();
        if (!c.stored) {
            EXPECT_EQ(Dat(), dat) << c.what;
            EXPECT_EQ(Ini(), ini) << c.what;
            continue;
        }
        SScreensaverSettings s = ReadDat(install.PathOf("Lumeria.dat"));
        EXPECT_EQ(s.resolutionIndex, 5);
        EXPECT_EQ(s.colorDepthIndex, 0);
        EXPECT_EQ(s.mute, 1);
        EXPECT_EQ(s.playOriginalSoundtrack, 0);
        EXPECT_EQ(std::string(s.userSoundtrackPath), install.PathOf("Lumeria.ini"));
        EXPECT_EQ(s.exitCondition, 2);
        EXPECT_EQ(s.showMouseCursor, 1);
        EXPECT_EQ(Ini(), "v_resolutin 1024x768\nv_bpp 16\ng_mute 1\ng_play_original_soundtrack 0\n"
                         "g_user_soundtrack_path " + install.PathOf("Lumeria.ini") + "\ng_screensaver_exist_on 2");
    }
}

TEST_F(SettingsDialogTest, BuyUpdateAndHelpLeaveTheDialogOpen) {
    struct Case {
        const char* mode;
        const char* title;
        const char* toBuy;   // from the first focused control to "Buy / Update"
        const char* help;
    } cases[] = {
        {"/c", "Screensaver settings", "Tab Tab Tab Tab Tab Tab Tab Tab Tab", "ss_help.html"},
        {"/o", "Wallpaper settings", "Tab Tab Tab Tab Tab", "aw_help.html"},
    };
    // The numbers as the catalogue tool scrambles them.
    SProgramResult id = RunProgram(BinPath("hollin-catalogue"), {"scramble-id", "7"});
    SProgramResult version = RunProgram(BinPath("hollin-catalogue"), {"scramble-version", "100"});
    ASSERT_EQ(id.exitCode, 0);
    ASSERT_EQ(version.exitCode, 0);
    const std::vector<std::string> expected = {"/u", Lines(id.out).at(0), Lines(version.out).at(0)};
    for (const Case& c : cases) {
        unlink(fennickLog.c_str());
        unlink(openedLog.c_str());
        Open(c.mode, c.title);
        std::string dat = Dat(), ini = Ini();
        Keys(std::string(c.toBuy) + " space Tab space");
        ASSERT_TRUE(WaitUntil([&] { return Lines(ReadFileText(fennickLog)).size() >= 3; }, 10)) << c.mode;
        ASSERT_TRUE(WaitUntil([&] { return !ReadFileText(openedLog).empty(); }, 10)) << c.mode;
        EXPECT_EQ(Lines(ReadFileText(fennickLog)), expected) << c.mode;
        EXPECT_EQ(Lines(ReadFileText(openedLog)),
                  std::vector<std::string>{install.DataHome() + "/Hollin/Help/" + c.help})
            << c.mode;
        // Still open, nothing written.
        EXPECT_TRUE(run->IsRunning()) << c.mode;
        EXPECT_TRUE(Xdotool({"search", "--name", std::string("^") + c.title + "$"})) << c.mode;
        EXPECT_EQ(Dat(), dat) << c.mode;
        EXPECT_EQ(Ini(), ini) << c.mode;
    }
}

}  // namespace

namespace {

// A typed path is stored when it names a file, spaces and all, and a run of
// the screensaver reads it whole from the configuration file and asks the music
// player for it (its own save at exit writes it back unchanged); a path that
// names no file is stored empty.
TEST_F(SettingsDialogTest, TypedSoundtrackPath) {
    const std::string music = install.PathOf("My  Music");
    mkdir(music.c_str(), 0755);
    const std::string song = music + "/summer song.mp3";
    ASSERT_TRUE(WriteFileText(song, "not really music"));
    struct Case {
        std::string typed;
        std::string stored;
    } cases[] = {
        {song, song},
        {music + "/missing.mp3", ""},
    };
    for (const Case& c : cases) {
        Open("/c", "Screensaver settings");
        Keys("Tab Tab ctrl+a");
        Type(c.typed);
        Keys("Tab Tab Right Tab Tab Tab Tab space");   // User Soundtrack, then past Mute, the list, the cursor to OK
        ExpectClosed();
        EXPECT_EQ(std::string(ReadDat(install.PathOf("Lumeria.dat")).userSoundtrackPath), c.stored);
        const std::string line =
            "\ng_user_soundtrack_path " + (c.stored.empty() ? std::string() : "\"" + c.stored + "\"") + "\n";
        EXPECT_NE(Ini().find(line), std::string::npos) << Ini();
    }
    // The first case again, then a short run of the screensaver.
    Open("/c", "Screensaver settings");
    Keys("Tab Tab ctrl+a");
    Type(song);
    Keys("Tab Tab Right Tab Tab Tab Tab space");
    ExpectClosed();
    CProgramRun saver;
    ASSERT_TRUE(install.Start(saver, {"/s", "+v_fullscreen", "0", "+t_max_frames", "5", "+t_max_fps", "0"},
                              {"SDL_AUDIODRIVER=dummy"}));
    ASSERT_TRUE(saver.Wait(60));
    EXPECT_EQ(saver.ExitCode(), 0) << saver.Stderr();
    EXPECT_NE(Ini().find("\ng_user_soundtrack_path \"" + song + "\"\n"), std::string::npos) << Ini();
    EXPECT_NE(Ini().find("\ng_play_original_soundtrack 0\n"), std::string::npos) << Ini();
    // The run asked the music player for that very path (the file is no music).
    const std::string log = ReadFileText(install.PathOf("Lumeria.html"));
    EXPECT_NE(log.find("Failed to load music file " + song + " ("), std::string::npos) << log;
}

}  // namespace

namespace {

// "OK" that cannot store the choices says why in an error box and keeps the
// dialog open, the files as they were; after the box, the dialog still takes
// input and leaves without storing.
TEST_F(SettingsDialogTest, OkThatCannotStoreSaysWhyAndStaysOpen) {
    // The first dialog writes the files; the folder is then read-only, or the
    // path typed is one the settings could not keep whole.
    Open("/c", "Screensaver settings");
    Keys("Escape");
    ExpectClosed();
    const std::string dat = Dat(), ini = Ini();
    ASSERT_EQ(dat.size(), 280u);
    const std::string longPath = install.PathOf(std::string(260, 'm') + ".mp3");
    struct Case {
        bool        readOnly;
        std::string typed;   // empty: the path field is left alone
        const char* box;
        std::string said;
    } cases[] = {
        {true, "", "Settings not saved", "could not be saved in the folder " + install.ProgramFolder() + ":"},
        {false, longPath, "Soundtrack path too long",
         "The soundtrack path is " + std::to_string(longPath.size()) + " bytes long"},
    };
    for (const Case& c : cases) {
        // A program folder that cannot be written moves the files to the
        // user's configuration folder: both are read-only here.
        std::unique_ptr<CReadOnlyFolder> readOnly, userReadOnly;
        if (c.readOnly) {
            const char* config = getenv("XDG_CONFIG_HOME");
            ASSERT_TRUE(config && config[0]);
            readOnly = std::make_unique<CReadOnlyFolder>(install.ProgramFolder());
            userReadOnly = std::make_unique<CReadOnlyFolder>(config);
            if (!readOnly->Active() || !userReadOnly->Active())
                GTEST_SKIP() << "the folders cannot be made read-only here";
        }
        Open("/c", "Screensaver settings");
        if (!c.typed.empty()) {
            Keys("Tab Tab ctrl+a");
            Type(c.typed);
            Keys("shift+Tab shift+Tab");
        }
        // Mute, then past the exit list and the cursor to OK.
        Keys("Tab Tab Tab Tab Tab space Tab Tab Tab space");
        std::string box;
        ASSERT_TRUE(WaitUntil([&] { return Xdotool({"search", "--name", std::string("^") + c.box + "$"}, &box); },
                              20))
            << c.box << ": " << run->Stderr();
        EXPECT_TRUE(run->IsRunning()) << c.box;
        EXPECT_NE(run->Stderr().find(c.said), std::string::npos) << run->Stderr();
        EXPECT_EQ(Dat(), dat) << c.box;
        EXPECT_EQ(Ini(), ini) << c.box;
        ASSERT_TRUE(Xdotool({"windowfocus", "--sync", Lines(box).at(0)}));
        Keys("Return");
        ASSERT_TRUE(WaitUntil([&] { return !Xdotool({"search", "--name", std::string("^") + c.box + "$"}); }, 10));
        EXPECT_TRUE(run->IsRunning()) << c.box;
        ASSERT_TRUE(Xdotool({"windowfocus", "--sync", window}));
        Keys("Escape");
        ExpectClosed();
        EXPECT_EQ(Dat(), dat) << c.box;
        EXPECT_EQ(Ini(), ini) << c.box;
    }
}

// "/c:<window>" keeps the dialog above that window (transient for it).
TEST_F(SettingsDialogTest, OwnerWindowOwnsTheDialog) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    Window owner = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 100, 0, 0, 0);
    XMapWindow(display, owner);
    XSync(display, False);
    Open("/c:" + std::to_string(owner), "Screensaver settings");
    SProgramResult r = RunProgram("/usr/bin/xprop", {"-id", window, "WM_TRANSIENT_FOR"}, {}, 10);
    char expected[64];
    snprintf(expected, sizeof(expected), "window id # 0x%lx", owner);
    EXPECT_NE(r.out.find(expected), std::string::npos) << r.out;
    Keys("Escape");
    ExpectClosed();
    XDestroyWindow(display, owner);
    XCloseDisplay(display);
}

}  // namespace

namespace {

// The wallpaper block keeps its own files: "OK" writes it and its three
// sound lines, leaves both of the screensaver's files alone, and the next
// dialog starts from what was stored.
TEST_F(SettingsDialogTest, WallpaperOkKeepsItsOwnBlock) {
    Open("/o", "Wallpaper settings");
    const std::string screensaver = Dat(), screensaverIni = Ini();
    ASSERT_EQ(screensaver.size(), 280u);
    Keys("Tab Tab Tab space Tab space");   // from the path past Browse and the radio to Mute, then OK
    ExpectClosed();
    const std::string wallpaper = ReadFileText(install.PathOf("LumeriaWallpaper.dat"));
    ASSERT_EQ(wallpaper.size(), 264u);
    EXPECT_EQ(wallpaper.substr(0, 8), std::string("\1\0\0\0\1\0\0\0", 8));   // mute, original soundtrack
    EXPECT_EQ(Dat(), screensaver);
    EXPECT_EQ(Ini(), screensaverIni);
    EXPECT_EQ(ReadFileText(install.PathOf("LumeriaWallpaper.ini")),
              "g_mute 1\ng_play_original_soundtrack 1\ng_user_soundtrack_path \n");
    // Reopened and confirmed at once: the stored values come back.
    Open("/o", "Wallpaper settings");
    Keys("Tab Tab Tab Tab space");
    ExpectClosed();
    EXPECT_EQ(ReadFileText(install.PathOf("LumeriaWallpaper.dat")), wallpaper);
}

}  // namespace

namespace {

// A damaged Lumeria.dat (values out of range) opens with the defaults
// selected, and "OK" stores them, never the damage.
TEST_F(SettingsDialogTest, DamagedSettingsOpenWithTheDefaults) {
    SScreensaverSettings damaged{};
    damaged.resolutionIndex = -5;
    damaged.colorDepthIndex = 1;
    damaged.playOriginalSoundtrack = 1;
    damaged.exitCondition = 77;
    ASSERT_TRUE(WriteFileText(install.PathOf("Lumeria.dat"),
                              std::string(reinterpret_cast<const char*>(&damaged), sizeof(damaged))));
    Open("/c", "Screensaver settings");
    Keys(std::string(kToColorDepth) + " " + kColorDepthToOk + " space");   // straight to OK
    ExpectClosed();
    SScreensaverSettings stored = ReadDat(install.PathOf("Lumeria.dat"));
    EXPECT_EQ(stored.resolutionIndex, 4);
    EXPECT_EQ(stored.exitCondition, 3);
    EXPECT_EQ(Ini(), "v_resolutin 800x600\nv_bpp 32\ng_mute 0\ng_play_original_soundtrack 1\n"
                     "g_user_soundtrack_path \ng_screensaver_exist_on 3");
}

// A loud square wave, 16-bit mono WAV, seconds long.
std::string SquareWave(double seconds) {
    const uint32_t rate = 44100, samples = uint32_t(rate * seconds), bytes = samples * 2;
    std::string wav = "RIFF";
    auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) wav += char((v >> (8 * i)) & 0xFF); };
    auto put16 = [&](uint16_t v) { wav += char(v & 0xFF); wav += char(v >> 8); };
    put32(36 + bytes);
    wav += "WAVEfmt ";
    put32(16);
    put16(1);          // PCM
    put16(1);          // mono
    put32(rate);
    put32(rate * 2);
    put16(2);
    put16(16);
    wav += "data";
    put32(bytes);
    for (uint32_t i = 0; i < samples; ++i) put16(uint16_t((i / 50) % 2 ? 12000 : -12000));
    return wav;
}

// Both dialogs' choices, then a short run in each host with SDL's disk audio
// driver: the file it writes holds sound only when music played. Each run
// takes its sound from its own dialog's choices, and no run changes either
// dialog's files.
TEST_F(SettingsDialogTest, EachHostUsesItsOwnDialogsChoices) {
    const std::string tone = install.PathOf("tone.wav");
    ASSERT_TRUE(WriteFileText(tone, SquareWave(4)));
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const int screenWidth = DisplayWidth(display, DefaultScreen(display));
    const int screenHeight = DisplayHeight(display, DefaultScreen(display));
    // The daemon's full-screen window, and the settings app's window with its
    // preview pane as XScreenSaver's settings lay it out (wider than half of
    // this screen, but inside the app's window).
    Window daemon = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, screenWidth, screenHeight, 0, 0, 0);
    Window settingsApp = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1178, 746, 0, 0, 0);
    Window pane = XCreateSimpleWindow(display, settingsApp, 402, 112, 725, 407, 0, 0, 0);
    XMapWindow(display, pane);
    XMapWindow(display, settingsApp);
    XSync(display, False);

    struct SHost {
        const char*              name;
        std::vector<std::string> args;
        std::vector<std::string> env;
        Window                   window;   // mapped for the run only; 0 for none
        bool                     screensaverSound;   // the screensaver's choices, else the wallpaper's; none for a preview
        bool                     preview;
    };
    const std::vector<std::string> bounded = {"+t_max_frames", "45"};
    const std::string daemonId = std::to_string(daemon), paneId = std::to_string(pane);
    const std::vector<SHost> hosts = {
        {"/s", {"/s", "+v_fullscreen", "0"}, {}, 0, true, false},
        {"/p", {"/p", paneId}, {}, 0, false, true},
        {"/w", {"/w"}, {}, 0, false, false},
        {"the daemon", {"-root"}, {"XSCREENSAVER_WINDOW=" + daemonId}, daemon, true, false},
        {"the settings app", {"--root", "--window-id", paneId}, {"XSCREENSAVER_WINDOW=" + paneId}, 0, false, true},
    };
    // Runs every host and says which played.
    auto runHosts = [&](const char* what, bool screensaverPlays, bool wallpaperPlays) {
        const std::string dat = Dat(), ini = Ini();
        const std::string wallpaperDat = ReadFileText(install.PathOf("LumeriaWallpaper.dat"));
        const std::string wallpaperIni = ReadFileText(install.PathOf("LumeriaWallpaper.ini"));
        for (const SHost& host : hosts) {
            const std::string audio = install.PathOf("audio.raw");
            unlink(audio.c_str());
            if (host.window) XMapRaised(display, host.window);
            XSync(display, False);
            std::vector<std::string> args = host.args, env = host.env;
            args.insert(args.end(), bounded.begin(), bounded.end());
            env.push_back("SDL_AUDIODRIVER=disk");
            env.push_back("SDL_DISKAUDIOFILE=" + audio);
            CProgramRun saver;
            ASSERT_TRUE(install.Start(saver, args, env));
            ASSERT_TRUE(saver.Wait(60)) << what << ", " << host.name;
            if (host.window) XUnmapWindow(display, host.window);
            XSync(display, False);
            EXPECT_EQ(saver.ExitCode(), 0) << what << ", " << host.name << ": " << saver.Stderr();
            // A run that plays nothing opens no audio stream: the disk driver writes nothing.
            const std::string written = ReadFileText(audio);
            const bool played = written.find_first_not_of('\0') != std::string::npos;
            const bool expected = !host.preview && (host.screensaverSound ? screensaverPlays : wallpaperPlays);
            EXPECT_EQ(played, expected) << what << ", " << host.name;
            if (!expected) {
                EXPECT_EQ(written.size(), 0u) << what << ", " << host.name;
            }
            // What each run saved: the screensaver's configuration as the dialog
            // wrote it (the run rewrites it with every entry), the rest untouched.
            EXPECT_EQ(Dat(), dat) << what << ", " << host.name;
            EXPECT_EQ(ReadFileText(install.PathOf("LumeriaWallpaper.dat")), wallpaperDat) << host.name;
            EXPECT_EQ(ReadFileText(install.PathOf("LumeriaWallpaper.ini")), wallpaperIni) << host.name;
            for (const std::string& line : Lines(ini + "\n"))
                EXPECT_NE(Ini().find(line + "\n"), std::string::npos) << what << ", " << host.name << ": " << line;
        }
    };

    // The screensaver: 1024x768, High Color, the tone, Mouse Click. The
    // wallpaper: Mute.
    Open("/c", "Screensaver settings");
    Keys("Down Tab Up Tab");
    Type(tone);
    Keys("Tab Tab Right Tab Tab Up Up Tab Tab space");
    ExpectClosed();
    Open("/o", "Wallpaper settings");
    Keys("Tab Tab Tab space Tab space");
    ExpectClosed();
    const std::string screensaverIni = "v_resolutin 1024x768\nv_bpp 16\ng_mute 0\ng_play_original_soundtrack 0\n"
                                       "g_user_soundtrack_path " + tone + "\ng_screensaver_exist_on 1";
    ASSERT_EQ(Ini(), screensaverIni);
    runHosts("screensaver plays", true, false);
    // The other way round: the screensaver muted, the wallpaper plays the tone.
    Open("/c", "Screensaver settings");
    Keys("Tab Tab Tab Tab Tab space Tab Tab Tab space");
    ExpectClosed();
    Open("/o", "Wallpaper settings");
    Keys("ctrl+a");
    Type(tone);
    Keys("Tab Tab Right Tab space Tab space");
    ExpectClosed();
    EXPECT_EQ(ReadFileText(install.PathOf("LumeriaWallpaper.ini")),
              "g_mute 0\ng_play_original_soundtrack 0\ng_user_soundtrack_path " + tone + "\n");
    EXPECT_NE(Ini().find("v_resolutin 1024x768\nv_bpp 16\ng_mute 1\n"), std::string::npos) << Ini();
    runHosts("wallpaper plays", false, true);

    XDestroyWindow(display, daemon);
    XDestroyWindow(display, settingsApp);
    XCloseDisplay(display);
}

}  // namespace
