// The screensaver program against what a user or an earlier run may leave
// behind: a speed that would run time backwards, the temporary file of a save
// that was killed, and a folder the program may not write.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/read_only_folder.h"
#include "tests/support/run_program.h"

namespace {

const std::vector<std::string> kShortRun = {"/s", "+v_fullscreen", "0", "+t_max_frames", "60", "+t_max_fps", "0",
                                            "+t_fixed_frame_time", "0.02"};

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// The id of a process that has ended.
pid_t EndedProcess() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    if (child > 0) waitpid(child, nullptr, 0);
    return child;
}

// A negative engine speed, on the command line or in the configuration file,
// holds the animation still instead of running it backwards off its frames.
TEST(LumeriaRecoveryTest, ANegativeEngineSpeedHoldsTheAnimationStill) {
    CTestInstall install;
    ASSERT_TRUE(install.Install()) << install.Error();
    // The garden's own data: its butterflies beat their wings.
    ASSERT_TRUE(WriteFileText(install.PathOf("pack0.pak"), ReadFileText(BinPath("pack0.pak"))));
    for (bool inFile : {false, true}) {
        SCOPED_TRACE(inFile ? "configuration file" : "command line");
        std::vector<std::string> args = kShortRun;
        if (inFile) {
            // The first run left the settings, so this one reads the file as it is.
            const std::string ini = ReadFileText(install.PathOf("Lumeria.ini"));
            ASSERT_FALSE(ini.empty());
            ASSERT_TRUE(WriteFileText(install.PathOf("Lumeria.ini"), ini + "\nt_engine_speed -1\n"));
        } else {
            args.insert(args.end(), {"+t_engine_speed", "-2.5"});
        }
        CProgramRun run;
        ASSERT_TRUE(install.Start(run, args));
        ASSERT_TRUE(run.Wait(60)) << run.Stderr();
        EXPECT_TRUE(run.Exited()) << "signal " << run.TermSignal();
        EXPECT_EQ(run.ExitCode(), 0) << run.Stderr();
        EXPECT_EQ(run.Stdout().rfind("frames 60 ", 0), 0u) << run.Stdout();
    }
}

// A save killed between writing its temporary and renaming it leaves
// "<file>.<pid>-<n>.tmp"; the next run removes those of every file it saves
// whole as it starts (not only when it saves that file again), and leaves the
// temporaries of running processes and every other file alone.
TEST(LumeriaRecoveryTest, TheNextRunRemovesTheTemporariesOfAKilledSaveAtStart) {
    CTestInstall install;
    ASSERT_TRUE(install.Install()) << install.Error();
    ASSERT_EQ(mkdir(install.PathOf("ScreenCaptures").c_str(), 0755), 0);
    const std::string dead = std::to_string(EndedProcess());
    struct Case {
        std::string name;
        bool        removed;
    } cases[] = {
        {"Lumeria.dat." + dead + "-0.tmp", true},
        {"Lumeria.ini." + dead + "-3.tmp", true},
        {"LumeriaWallpaper.dat." + dead + "-0.tmp", true},
        {"LumeriaWallpaper.ini." + dead + "-1.tmp", true},
        {"ScreenCaptures/shot0001.tga." + dead + "-0.tmp", true},
        {"Lumeria.ini.1-0.tmp", false},                        // process 1 is still writing it
        {"Lumeria.ini." + dead + "-0.tmp.keep", false},
        {"Other.ini." + dead + "-0.tmp", false},               // not a file of the program's
    };
    for (const Case& c : cases) ASSERT_TRUE(WriteFileText(install.PathOf(c.name), "v_bpp 16\n"));
    std::vector<std::string> args = kShortRun;
    args[4] = "0";   // no frame limit: the run is looked at while it runs
    CProgramRun run;
    ASSERT_TRUE(install.Start(run, args));
    ASSERT_TRUE(WaitUntil([&] { return install.LogText().find("First frame drawn") != std::string::npos; }, 60))
        << run.Stderr();
    for (const Case& c : cases) EXPECT_EQ(Exists(install.PathOf(c.name)), !c.removed) << c.name;
    ASSERT_TRUE(run.Signal(SIGTERM));
    ASSERT_TRUE(run.Wait(60)) << run.Stderr();
    EXPECT_TRUE(Exists(install.PathOf("Lumeria.ini")));
    EXPECT_EQ(run.Stderr().find("cannot be written"), std::string::npos) << run.Stderr();
}

// A program folder that cannot be written (a system-wide install) keeps the
// log, settings and configuration in the user's configuration folder and the
// screenshots in the user's pictures folder; the log says where. Without a
// home for them either, the garden still shows and one line says that nothing
// will be saved.
TEST(LumeriaRecoveryTest, AReadOnlyFolderKeepsTheFilesInTheUsersFolders) {
    CTestInstall install;
    ASSERT_TRUE(install.Install()) << install.Error();
    CReadOnlyFolder readOnly(install.ProgramFolder());
    if (!readOnly.Active()) GTEST_SKIP() << "the folder cannot be made read-only here";
    const std::string config = install.Folder() + "/config";
    const std::string own = config + "/lumeria";
    const std::string pictures = install.Folder() + "/pictures";
    const std::vector<std::string> env = {"XDG_CONFIG_HOME=" + config, "XDG_PICTURES_DIR=" + pictures};
    std::vector<std::string> args = kShortRun;
    args.push_back("+sc_take_screenshot_tga");
    for (int runNumber : {1, 2}) {
        SCOPED_TRACE("run " + std::to_string(runNumber));
        CProgramRun run;
        ASSERT_TRUE(install.Start(run, args, env));
        ASSERT_TRUE(run.Wait(60)) << run.Stderr();
        ASSERT_TRUE(run.Exited());
        EXPECT_EQ(run.ExitCode(), 0) << run.Stderr();
        EXPECT_EQ(run.Stderr().find("cannot be written"), std::string::npos) << run.Stderr();
        for (const char* name : {"Lumeria.html", "Lumeria.dat", "Lumeria.ini"}) {
            EXPECT_TRUE(Exists(own + "/" + name)) << name;
            EXPECT_FALSE(Exists(install.PathOf(name))) << name;
        }
        const std::string log = ReadFileText(own + "/Lumeria.html");
        const std::string said = "The program's folder " + install.ProgramFolder() +
                                 " cannot be written: settings, configuration and log are kept in " + own +
                                 ", screenshots in " + pictures + "/Lumeria";
        EXPECT_NE(log.find(said), std::string::npos) << log;
        EXPECT_EQ(log.find(said), log.rfind(said)) << "said once";
        EXPECT_TRUE(Exists(pictures + "/Lumeria/picture00" + std::to_string(runNumber - 1) + ".tga"));
        // The second run reads what the first left there: a value written
        // into the configuration survives the rewrite at exit.
        const std::string ini = ReadFileText(own + "/Lumeria.ini");
        if (runNumber == 1) {
            EXPECT_NE(ini.find("\nc_mouse_sensitivity 0.01"), std::string::npos) << ini;
            ASSERT_TRUE(WriteFileText(own + "/Lumeria.ini", ini + "\nc_mouse_sensitivity 0.5\n"));
        } else {
            EXPECT_NE(ini.find("\nc_mouse_sensitivity 0.5"), std::string::npos) << ini;
        }
    }

    // No home for them: said once on standard error, nothing written anywhere.
    CProgramRun run;
    ASSERT_TRUE(install.Start(run, kShortRun, {"XDG_CONFIG_HOME=", "-HOME"}));
    ASSERT_TRUE(run.Wait(60)) << run.Stderr();
    ASSERT_TRUE(run.Exited());
    EXPECT_EQ(run.ExitCode(), 0) << run.Stderr();
    EXPECT_EQ(run.Stdout().rfind("frames 60 ", 0), 0u) << run.Stdout();
    const std::string said = "Lumeria: the folder " + install.ProgramFolder() +
                             " cannot be written, so nothing will be saved (no log, settings or configuration).\n";
    const std::string err = run.Stderr();
    EXPECT_NE(err.find(said), std::string::npos) << err;
    EXPECT_EQ(err.find("cannot be written"), err.rfind("cannot be written")) << "said once: " << err;
    for (const char* name : {"Lumeria.html", "Lumeria.dat", "Lumeria.ini"})
        EXPECT_FALSE(Exists(install.PathOf(name))) << name;
}

// A disk that is full before the run: the garden still shows, and standard
// error says once for each file the user keeps that it could not be written
// (the log, the settings, the configuration saved at exit).
TEST(LumeriaRecoveryTest, AFullDiskIsSaidOnceForEachFile) {
    CTestInstall install;
    ASSERT_TRUE(install.Install()) << install.Error();
    CFullDiskFolder full(install.ProgramFolder(), {BinPath("lumeria")});
    if (!full.Active()) GTEST_SKIP() << "a full disk needs root here (a tmpfs of its own)";
    CProgramRun run;
    ASSERT_TRUE(install.Start(run, kShortRun));
    ASSERT_TRUE(run.Wait(60)) << run.Stderr();
    ASSERT_TRUE(run.Exited());
    EXPECT_EQ(run.ExitCode(), 0) << run.Stderr();
    EXPECT_EQ(run.Stdout().rfind("frames 60 ", 0), 0u) << run.Stdout();
    const std::string err = run.Stderr();
    const std::string said[] = {
        "Lumeria: the log " + install.PathOf("Lumeria.html") + " cannot be written (No space left on device).\n",
        "Lumeria: the settings " + install.PathOf("Lumeria.dat") + " and " + install.PathOf("Lumeria.ini") +
            " cannot be written",
        "Lumeria: the configuration Lumeria.ini cannot be saved (",
    };
    for (const std::string& line : said) {
        const size_t at = err.find(line);
        EXPECT_NE(at, std::string::npos) << line << "\n" << err;
        EXPECT_EQ(err.find(line, at + 1), std::string::npos) << "said once: " << err;
    }
    EXPECT_EQ(ReadFileText(install.PathOf("Lumeria.html")), "");
    EXPECT_FALSE(Exists(install.PathOf("Lumeria.ini")));
}

}  // namespace
