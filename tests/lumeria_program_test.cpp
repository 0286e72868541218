// The screensaver program end to end: the catalogue look-up and error 91, the
// files a run leaves behind, the frame limit and its statistics line, the
// exit notice, and a fatal error during start-up.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <X11/Xlib.h>

#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"

namespace {

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

const std::vector<std::string> kWindowed = {"+v_fullscreen", "0"};

TEST(LumeriaProgramTest, BoundedRunLeavesItsFilesAndStatistics) {
    CTestInstall install;
    ASSERT_TRUE(install.Install()) << install.Error();
    CProgramRun run;
    // The screenshot format is clamped to 0..2 by its owner: for this run only.
    ASSERT_TRUE(install.Start(run, {"/s", "+v_fullscreen", "0", "+t_max_frames", "100", "+t_max_fps", "0",
                                    "+sc_take_screenshot_format", "7"}));
    ASSERT_TRUE(run.Wait(60)) << run.Stderr();
    ASSERT_TRUE(run.Exited());
    EXPECT_EQ(run.ExitCode(), 0) << run.Stderr();
    EXPECT_TRUE(Exists(install.PathOf("Lumeria.dat")));
    EXPECT_TRUE(Exists(install.PathOf("Lumeria.ini")));
    std::string log = install.LogText();
    EXPECT_EQ(log.rfind("<HTML>", 0), 0u);
    EXPECT_NE(log.find("</FONT></FONT></BODY></HTML>"), std::string::npos);
    EXPECT_EQ(Count(log, "Exiting..."), 1u);
    EXPECT_EQ(Count(log, "First frame drawn"), 1u);
    // One line on standard output with the frame count and the statistics.
    std::string out = run.Stdout();
    EXPECT_EQ(out.rfind("frames 100 wall ", 0), 0u) << out;
    for (const char* field : {" mean ", " median ", " p95 ", " p99 "}) EXPECT_NE(out.find(field), std::string::npos);
    EXPECT_EQ(Count(out, "\n"), 1u);
    // The configuration written at exit holds the archived variables only.
    std::string ini = ReadFileText(install.PathOf("Lumeria.ini"));
    EXPECT_EQ(ini.rfind("v_resolutin 800x600\n", 0), 0u) << ini;
    EXPECT_EQ(ini.find("t_max_frames"), std::string::npos);
    // Command-line lines hold for the run only: the file keeps what they replaced.
    EXPECT_NE(ini.find("\nv_fullscreen 1\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("\nt_max_fps 30\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("\nsc_take_screenshot_format 1\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("g_screensaver_exist_on 3\n"), std::string::npos);
}

// The loop tests "exit" after every window event too, so a run whose
// configuration triggers it may end before its first frame.
TEST(LumeriaProgramTest, ExitInTheConfigurationEndsTheRun) {
    CTestInstall install;
    ASSERT_TRUE(install.Install()) << install.Error();
    CProgramRun run;
    ASSERT_TRUE(install.Start(run, {"/s", "+v_fullscreen", "0", "+exit"}));
    ASSERT_TRUE(run.Wait(60));
    EXPECT_EQ(run.ExitCode(), 0);
    std::string log = install.LogText();
    EXPECT_LE(Count(log, "Exiting..."), 1u);
    EXPECT_NE(log.find("Log end: "), std::string::npos);
    EXPECT_EQ(run.Stdout(), "") << "no statistics unless the frame limit ended the run";
}

TEST(LumeriaProgramTest, MissingRecordIsError91AndWritesNothing) {
    struct Case {
        const char* what;
        std::vector<std::string> catalogue;  // hollin-catalogue arguments, empty for no catalogue
        bool shared;                         // in a system-wide install's shared catalogue, not the user's
        bool found;
    } cases[] = {
        {"no catalogue", {}, false, false},
        {"only a kind-1 record", {"add-product", "1", "7", "100", "Lumeria", "."}, false, false},
        {"another product", {"add-product", "0", "7", "100", "Other", "."}, false, false},
        {"lower-case name", {"add-product", "0", "7", "100", "lumeria", "."}, false, true},
        {"a shared record", {"add-product", "0", "7", "100", "Lumeria", "."}, true, true},
    };
    for (const Case& c : cases) {
        CTestInstall install;
        ASSERT_TRUE(install.Install("lumeria", false)) << install.Error();
        // The shared data folders are the test's own: a package installed on
        // this machine must not answer for the user's catalogue.
        const std::string shared = install.Folder() + "/shared";
        if (!c.catalogue.empty()) {
            std::vector<std::string> args = {"--system", c.shared ? shared : install.DataHome()};
            args.insert(args.end(), c.catalogue.begin(), c.catalogue.end());
            ASSERT_EQ(RunProgram(BinPath("hollin-catalogue"), args).exitCode, 0) << c.what;
            if (c.shared) std::filesystem::rename(shared + "/Hollin", shared + "/hollin");
        }
        CProgramRun run;
        // Without a display the message goes to standard error; with a record
        // found the run then fails at the window instead.
        ASSERT_TRUE(install.Start(run, {"/s", "+v_fullscreen", "0"}, {"-DISPLAY", "XDG_DATA_DIRS=" + shared}));
        ASSERT_TRUE(run.Wait(60)) << c.what;
        bool error91 = run.Stderr().find("Error: Error code: 91! Please, reinstall product.") != std::string::npos;
        EXPECT_EQ(error91, !c.found) << c.what << ": " << run.Stderr();
        EXPECT_EQ(Exists(install.PathOf("Lumeria.html")), c.found) << c.what;
        EXPECT_EQ(Exists(install.PathOf("Lumeria.dat")), c.found) << c.what;
        if (!c.found) {
            EXPECT_EQ(run.ExitCode(), 0) << c.what;
        }
    }
}

TEST(LumeriaProgramTest, FatalErrorInInitClosesTheLogAndShowsTheBox) {
    CTestInstall install;
    ASSERT_TRUE(install.Install()) << install.Error();
    CProgramRun run;
    ASSERT_TRUE(install.Start(run, {"/s", "+v_fullscreen", "0"}, {"-DISPLAY"}));
    ASSERT_TRUE(run.Wait(60));
    ASSERT_TRUE(run.Exited()) << "signal " << run.TermSignal();
    EXPECT_NE(run.ExitCode(), 0);
    EXPECT_EQ(run.Stderr().rfind("Fatal Error: ", 0), 0u) << run.Stderr();
    std::string log = install.LogText();
    EXPECT_NE(log.find("!!! Program Aborting: "), std::string::npos);
    EXPECT_NE(log.find("Log end: "), std::string::npos);
    const std::string closing = "</FONT></FONT></BODY></HTML>";
    ASSERT_GE(log.size(), closing.size());
    EXPECT_EQ(log.substr(log.size() - closing.size()), closing);
    // The configuration is still saved on the way out.
    EXPECT_TRUE(Exists(install.PathOf("Lumeria.ini")));
}

// In a window that belongs to another program nobody may answer a box: errors
// go to standard error and the run ends with 1. The window numbers are beyond
// 32 bits, so they name no window, whatever they would wrap to.
TEST(LumeriaProgramTest, ErrorsInAForeignWindowEndTheRunWithoutABox) {
    ASSERT_TRUE(getenv("DISPLAY")) << "needs an X display";
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
    } cases[] = {
        {{"/p", "4294968589"}, {}},
        {{"/w", "0x100000001"}, {}},
        {{"-window-id", "18446744073709551617"}, {}},
        {{}, {"XSCREENSAVER_WINDOW=4294967297"}},
    };
    for (bool registered : {true, false}) {
        CTestInstall install;
        ASSERT_TRUE(install.Install("lumeria", registered)) << install.Error();
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (c.args.empty() ? c.env[0] : c.args[0] + " " + c.args[1])
                                            << (registered ? "" : ", no record"));
            CProgramRun run;
            std::vector<std::string> env = c.env;
            env.push_back("XDG_DATA_DIRS=" + install.Folder());   // no shared catalogue
            ASSERT_TRUE(install.Start(run, c.args, env));
            ASSERT_TRUE(run.Wait(30)) << "still running: a box waits for an answer";
            ASSERT_TRUE(run.Exited());
            EXPECT_EQ(run.ExitCode(), 1);
            if (registered) {
                EXPECT_EQ(run.Stderr().rfind("Fatal Error: ", 0), 0u) << run.Stderr();
                EXPECT_NE(install.LogText().find("!!! Program Aborting: "), std::string::npos);
            } else {
                EXPECT_EQ(run.Stderr(), "Error: Error code: 91! Please, reinstall product.\n");
            }
        }
    }
}

// Every file the program keeps beside itself must have a path within the
// 255-character name limit; a deeper folder is refused before anything is
// written.
TEST(LumeriaProgramTest, AFolderTooDeepForItsFilesIsRefused) {
    CScratchFolder root;
    std::string base = root.Join("xdg");
    ASSERT_EQ(mkdir(base.c_str(), 0755), 0);
    const size_t longest = strlen("/LumeriaWallpaper.dat");
    for (bool fits : {true, false}) {
        // A folder whose path, with "/LumeriaWallpaper.dat", is 255 or 256 characters.
        std::string folder = root.Join(fits ? "a" : "b");
        const size_t target = (fits ? 255 : 256) - longest;
        while (folder.size() < target) {
            size_t room = target - folder.size();
            folder += "/" + std::string(std::min<size_t>(room - 1, 60), 'd');
            if (room == 1) folder.back() = 'e';
        }
        ASSERT_EQ(folder.size(), target);
        ASSERT_TRUE(std::filesystem::create_directories(folder));
        const std::string program = folder + "/lumeria";
        std::filesystem::copy_file(BinPath("lumeria"), program);
        ASSERT_EQ(RunProgram(BinPath("hollin-catalogue"),
                             {"--system", base, "add-product", "0", "7", "100", "Lumeria", folder})
                      .exitCode,
                  0);
        CProgramRun run;
        ASSERT_TRUE(run.Start(program, {"/s", "+v_fullscreen", "0", "+t_max_frames", "2"},
                              {"XDG_DATA_HOME=" + base, "-DISPLAY"}, folder));
        ASSERT_TRUE(run.Wait(60));
        ASSERT_TRUE(run.Exited());
        std::vector<std::string> written;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root.Join(fits ? "a" : "b")))
            if (entry.is_regular_file() && entry.path() != program) written.push_back(entry.path().filename());
        if (fits) {
            EXPECT_EQ(written.size(), 3u) << "the log, the settings and the configuration";
            continue;
        }
        EXPECT_EQ(run.ExitCode(), 1);
        EXPECT_EQ(run.Stderr().rfind("Fatal Error: The program's folder is too deep", 0), 0u) << run.Stderr();
        EXPECT_TRUE(written.empty()) << written.front();
    }
}

// The settings dialogs need a display: without one a line says so and
// nothing is written, not even a first run's settings.
TEST(LumeriaProgramTest, SettingsModesWithoutADisplayWriteNothing) {
    CTestInstall install;
    ASSERT_TRUE(install.Install()) << install.Error();
    for (std::vector<std::string> args : {std::vector<std::string>{}, {"/c"}, {"/o"}}) {
        CProgramRun run;
        ASSERT_TRUE(install.Start(run, args, {"-DISPLAY"}));
        ASSERT_TRUE(run.Wait(30));
        EXPECT_EQ(run.ExitCode(), 0);
        EXPECT_EQ(run.Stderr(), "Lumeria: the settings dialogs need a display (neither WAYLAND_DISPLAY nor DISPLAY is set, or it cannot be opened).\n");
        for (const char* name : {"Lumeria.html", "Lumeria.dat", "Lumeria.ini", "LumeriaWallpaper.dat"})
            EXPECT_FALSE(Exists(install.PathOf(name))) << name;
    }
}

TEST(LumeriaProgramTest, AFailedStartLeavesTheUsersConfigurationAsItWas) {
    CTestInstall install;
    ASSERT_TRUE(install.Install()) << install.Error();
    {
        // A first run leaves the settings file, so the next start reads it instead of writing defaults.
        CProgramRun first;
        ASSERT_TRUE(install.Start(first, {"/s", "+v_fullscreen", "0", "+t_max_frames", "1"}));
        ASSERT_TRUE(first.Wait(60));
        ASSERT_TRUE(Exists(install.PathOf("Lumeria.dat")));
    }
    const std::string ini = "v_resolutin 640x480\ng_mute 1\ng_screensaver_exist_on 2\nmy_own_note 7\n";
    ASSERT_TRUE(WriteFileText(install.PathOf("Lumeria.ini"), ini));
    CProgramRun run;
    // No display: the engine fails before the scene has added its entries.
    ASSERT_TRUE(install.Start(run, {"/s", "+v_fullscreen", "0"}, {"-DISPLAY"}));
    ASSERT_TRUE(run.Wait(60));
    ASSERT_TRUE(run.Exited());
    EXPECT_NE(run.ExitCode(), 0);
    EXPECT_EQ(ReadFileText(install.PathOf("Lumeria.ini")), ini);
}

}  // namespace

namespace {

// A screensaver host, a session or Ctrl+C ends the run in order, and the
// parent sees it ended by its signal.
TEST(LumeriaProgramTest, TerminationSignalsEndTheRunInOrder) {
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        CTestInstall install;
        ASSERT_TRUE(install.Install()) << install.Error();
        CProgramRun run;
        ASSERT_TRUE(install.Start(run, {"/s", "+v_fullscreen", "0", "+t_max_fps", "10"}));
        ASSERT_TRUE(WaitUntil([&] { return install.LogText().find("First frame drawn") != std::string::npos; }, 60))
            << run.Stderr();
        // The configuration was read at start; what the file holds now must be
        // the one written at exit.
        ASSERT_TRUE(WriteFileText(install.PathOf("Lumeria.ini"), "stale\n"));
        ASSERT_TRUE(run.Signal(number));
        ASSERT_TRUE(run.Wait(30)) << strsignal(number);
        // After the orderly end the program ends by the same signal, so that
        // its parent sees why it ended.
        EXPECT_FALSE(run.Exited()) << strsignal(number) << ": exited with " << run.ExitCode();
        EXPECT_EQ(run.TermSignal(), number) << strsignal(number);
        std::string log = install.LogText();
        EXPECT_NE(log.find("Log end: "), std::string::npos) << strsignal(number);
        const std::string closing = "</FONT></FONT></BODY></HTML>";
        ASSERT_GE(log.size(), closing.size());
        EXPECT_EQ(log.substr(log.size() - closing.size()), closing) << strsignal(number);
        EXPECT_NE(ReadFileText(install.PathOf("Lumeria.ini")).find("v_fullscreen 1\n"), std::string::npos)
            << strsignal(number) << ": the configuration was not saved";
    }
}

// A signal during the start-up ends it at the next loading step, in order,
// not after the whole start-up. The test holds the X server (a grab) while
// the program starts its video system, sends the signal there and lets go:
// the steps after it (the window, input, textures, models) never begin.
TEST(LumeriaProgramTest, ASignalDuringStartUpEndsItAtTheNextStep) {
    CTestInstall install;
    ASSERT_TRUE(install.Install()) << install.Error();
    ASSERT_TRUE(WriteFileText(install.PathOf("Lumeria.ini"), "v_fullscreen 0\nmy own line\n"));
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    // The screensaver first claims the session (an X selection, claimed with
    // the server held): the grab follows that claim at once.
    char selectionName[64];
    snprintf(selectionName, sizeof(selectionName), "_LUMERIA_SCREENSAVER_S%d", DefaultScreen(display));
    const Atom selection = XInternAtom(display, selectionName, False);
    CProgramRun run;
    ASSERT_TRUE(install.Start(run, {"/s", "+t_max_fps", "10"}));
    for (int i = 0; i < 20000 && XGetSelectionOwner(display, selection) == None; ++i) usleep(500);
    XGrabServer(display);
    XSync(display, False);
    const bool reached = WaitUntil(
        [&] { return install.LogText().find("...Registering the window class...") != std::string::npos; }, 60);
    if (reached) run.Signal(SIGTERM);
    XUngrabServer(display);
    XCloseDisplay(display);
    ASSERT_TRUE(reached) << run.Stderr();
    ASSERT_TRUE(run.Wait(30));
    EXPECT_EQ(run.TermSignal(), SIGTERM) << run.Stderr();
    const std::string log = install.LogText();
    EXPECT_NE(log.find("Exiting during start-up..."), std::string::npos);
    // The video system was starting when the signal came: the window itself is never made.
    EXPECT_EQ(log.find("...Changing video settings..."), std::string::npos) << "a later step began";
    EXPECT_EQ(log.find("Initialization of DirectInput devices"), std::string::npos) << "a later step began";
    EXPECT_NE(log.find("Log end: "), std::string::npos);
    // The configuration is the one from before the run.
    const std::string ini = ReadFileText(install.PathOf("Lumeria.ini"));
    EXPECT_NE(ini.find("\nv_fullscreen 0\nmy own line\n"), std::string::npos) << ini;
}

// Music opens the audio device; a run that plays none (muted, a preview)
// opens no audio stream at all. SDL's disk driver shows it: it creates its
// file when the device is opened.
TEST(LumeriaProgramTest, OnlyARunThatPlaysMusicOpensTheAudioDevice) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window pane = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 320, 240, 0, 0, 0);
    XMapWindow(display, pane);
    XSync(display, False);
    struct Case {
        const char*              what;
        std::vector<std::string> args;
        bool                     opened;
    } cases[] = {
        {"the soundtrack", {"/s", "+v_fullscreen", "0"}, true},
        {"muted", {"/s", "+v_fullscreen", "0", "+g_mute", "1"}, false},
        {"a preview", {"/p", std::to_string(pane)}, false},
    };
    for (const Case& c : cases) {
        CTestInstall install;
        ASSERT_TRUE(install.Install()) << install.Error();
        ASSERT_TRUE(WriteFileText(install.PathOf("pack0.pak"), ReadFileText(BinPath("pack0.pak"))));
        const std::string sink = install.PathOf("audio.raw");
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"+t_max_frames", "20", "+t_max_fps", "0"});
        CProgramRun run;
        ASSERT_TRUE(install.Start(run, args, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + sink}));
        ASSERT_TRUE(run.Wait(60)) << c.what;
        EXPECT_EQ(run.ExitCode(), 0) << c.what << ": " << run.Stderr();
        EXPECT_EQ(Exists(sink), c.opened) << c.what;
    }
    XDestroyWindow(display, pane);
    XCloseDisplay(display);
}

// A signal the parent set to be ignored (nohup) does not end the run.
TEST(LumeriaProgramTest, SignalIgnoredAtStartStaysIgnored) {
    CTestInstall install;
    ASSERT_TRUE(install.Install()) << install.Error();
    CProgramRun run;
    ASSERT_TRUE(run.Start("/usr/bin/nohup", {install.ProgramPath(), "/s", "+v_fullscreen", "0", "+t_max_fps", "10"},
                          {"XDG_DATA_HOME=" + install.DataHome()}));
    ASSERT_TRUE(WaitUntil([&] { return install.LogText().find("First frame drawn") != std::string::npos; }, 60))
        << run.Stderr();
    ASSERT_TRUE(run.Signal(SIGHUP));
    EXPECT_FALSE(run.Wait(2)) << "SIGHUP ended a run started under nohup";
    ASSERT_TRUE(run.Signal(SIGTERM));
    ASSERT_TRUE(run.Wait(30));
    EXPECT_EQ(run.TermSignal(), SIGTERM);
    EXPECT_NE(install.LogText().find("Log end: "), std::string::npos);
}

TEST(LumeriaProgramTest, HelpAndVersionNeedNoInstall) {
    for (const char* option : {"--help", "--version"}) {
        SProgramResult result = RunProgram(BinPath("lumeria"), {option}, {"-DISPLAY", "XDG_DATA_HOME=/nonexistent"});
        ASSERT_TRUE(result.finished) << option;
        EXPECT_EQ(result.exitCode, 0) << option;
        EXPECT_EQ(result.err, "") << option;
        EXPECT_NE(result.out.find("Lumeria 1.00"), std::string::npos) << option << ": " << result.out;
    }
    std::string help = RunProgram(BinPath("lumeria"), {"--help"}).out;
    for (const char* mode : {"/s", "/p WINDOW", "/w [WINDOW]", "-root", "-window-id", "/c", "/o", "+name value",
                             "Lumeria.ini", "Lumeria.html", "Hollin/DataBase"})
        EXPECT_NE(help.find(mode), std::string::npos) << mode;
}

}  // namespace

namespace {

// What the manual, the help pages and the usage text promise about ending
// the screensaver and about the runs under XScreenSaver and on the desktop.
TEST(LumeriaProgramTest, DocumentsSayWhatEachHostUses) {
    SProgramResult manual = RunProgram("/usr/bin/man", {"-l", std::string(LUMERIA_SOURCE_DIR) + "/app/lumeria.6"},
                                       {"MANWIDTH=2000", "MANPAGER=cat", "PAGER=cat"});
    ASSERT_EQ(manual.exitCode, 0) << manual.err;
    const std::string help = RunProgram(BinPath("lumeria"), {"--help"}).out;
    const std::string saverPage = ReadFileText(std::string(LUMERIA_SOURCE_DIR) + "/data/help/ss_help.html");
    const std::string wallpaperPage = ReadFileText(std::string(LUMERIA_SOURCE_DIR) + "/data/help/aw_help.html");
    const std::string installer = ReadFileText(std::string(LUMERIA_SOURCE_DIR) + "/scripts/install.sh");
    const std::string readme = ReadFileText(std::string(LUMERIA_SOURCE_DIR) + "/README.md");
    struct Case {
        const char*        what;
        const std::string& text;
        const char*        says;
    } cases[] = {
        {"manual", manual.out, "any key or mouse button ends it"},
        {"manual", manual.out, "resolution, colour depth and what ends the screensaver are the daemon"},
        {"manual", manual.out, "smaller than half the screen"},
        {"manual", manual.out, "the garden hides the desktop"},
        {"usage", help, "any key or mouse button ends it"},
        {"usage", help, "Under XScreenSaver the resolution, colour depth, exit condition"},
        {"screensaver help", saverPage, "Under XScreenSaver"},
        {"screensaver help", saverPage, "Resolution, Color Depth</td><td>Not used"},
        {"wallpaper help", wallpaperPage, "the garden covers them"},
        {"menu entry", installer, "animated wallpaper on the desktop (it hides a file manager"},
        // Which log each run writes, and the setting that ends the screensaver.
        {"manual", manual.out, "LumeriaWallpaper.html"},
        {"manual", manual.out, "Lumeria-2.html"},
        {"manual", manual.out, "g_screensaver_exist_on"},
        {"usage", help, "LumeriaWallpaper.html"},
        {"README", readme, "LumeriaWallpaper-DP-1.html"},
        {"README", readme, "`g_screensaver_exist_on` (so spelled"},
        {"README", readme, "get `/s` put before them"},
    };
    for (const Case& c : cases) EXPECT_NE(c.text.find(c.says), std::string::npos) << c.what << ": " << c.says;
    EXPECT_EQ(manual.out.find("Mouse movement or a key ends it"), std::string::npos);
}

}  // namespace
