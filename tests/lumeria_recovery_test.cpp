// The screensaver program against what a user or an earlier run may leave
// behind: a speed that would run time backwards, the temporary file of a save
// that was killed, and a folder the program may not write.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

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
// "Lumeria.ini.<pid>-<n>.tmp"; the next run's save removes it, and leaves the
// temporaries of running processes and every other file alone.
TEST(LumeriaRecoveryTest, TheNextRunRemovesTheTemporaryOfAKilledSave) {
    CTestInstall install;
    ASSERT_TRUE(install.Install()) << install.Error();
    const std::string dead = std::to_string(EndedProcess());
    const std::string stale = install.PathOf("Lumeria.ini." + dead + "-0.tmp");
    const std::string live = install.PathOf("Lumeria.ini.1-0.tmp");
    const std::string other = install.PathOf("Lumeria.ini." + dead + "-0.tmp.keep");
    for (const std::string& path : {stale, live, other}) ASSERT_TRUE(WriteFileText(path, "v_bpp 16\n"));
    CProgramRun run;
    ASSERT_TRUE(install.Start(run, kShortRun));
    ASSERT_TRUE(run.Wait(60)) << run.Stderr();
    EXPECT_EQ(run.ExitCode(), 0) << run.Stderr();
    EXPECT_TRUE(Exists(install.PathOf("Lumeria.ini")));
    EXPECT_FALSE(Exists(stale));
    EXPECT_TRUE(Exists(live));
    EXPECT_TRUE(Exists(other));
    EXPECT_EQ(run.Stderr().find("cannot be written"), std::string::npos) << run.Stderr();
}

// Makes a folder read-only for this process: a read-only bind mount for root
// (whom permissions do not stop), the permission bits for anyone else. Undone
// at destruction.
class CReadOnlyFolder {
public:
    explicit CReadOnlyFolder(const std::string& folder) : path(folder) {
        if (geteuid() != 0) {
            active = chmod(path.c_str(), 0555) == 0;
            return;
        }
        mounted = mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) == 0;
        active = mounted &&
                 mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    }
    ~CReadOnlyFolder() {
        if (mounted) umount2(path.c_str(), MNT_DETACH);
        else chmod(path.c_str(), 0755);
    }
    CReadOnlyFolder(const CReadOnlyFolder&) = delete;
    CReadOnlyFolder& operator=(const CReadOnlyFolder&) = delete;
    bool Active() const { return active; }

private:
    std::string path;
    bool        mounted = false;
    bool        active = false;
};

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

}  // namespace
