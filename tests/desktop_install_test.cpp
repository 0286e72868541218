// The user install on a real system: scripts/install.sh into a temporary
// HOME, what it writes (catalogue record, ~/.xscreensaver entry, menu entries
// checked by desktop-file-validate, the command on PATH and the manual page
// found by man), a second run that adds nothing twice, --uninstall that puts
// the HOME back as it was, XScreenSaver files that xscreensaver-settings
// rewrote, and the real XScreenSaver daemon running the installed Lumeria as
// a hack.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/hollin_sandbox.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

const char kDefaults[] = "/etc/X11/app-defaults/XScreenSaver";

// Every entry under folder: its kind and, for files, its bytes.
std::map<std::string, std::string> Listing(const std::string& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::string name = fs::relative(entry.path(), folder).string();
        entries[name] = entry.is_directory() ? "folder" : "file:" + ReadFileText(entry.path().string());
    }
    return entries;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A temporary HOME with the XDG data folder inside it.
class CHome {
public:
    std::string Path() const { return folder.Path(); }
    std::string Data() const { return folder.Join(".local/share"); }
    std::string Suite() const { return Data() + "/Hollin"; }
    std::string Program() const { return Suite() + "/Lumeria/lumeria"; }
    std::vector<std::string> Env() const { return {"HOME=" + Path(), "XDG_DATA_HOME=" + Data()}; }

    SProgramResult Installer(const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> args = {std::string(LUMERIA_SOURCE_DIR) + "/scripts/install.sh", "--build-dir",
                                         fs::path(LUMERIA_BIN_DIR).parent_path().string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunProgram("/bin/bash", args, Env(), 120);
    }
    std::string CatalogueList() const {
        return RunProgram(BinPath("hollin-catalogue"), {"--system", Data(), "list"}).out;
    }
    std::string XScreenSaverFile() const { return ReadFileText(Path() + "/.xscreensaver"); }
    // PATH as Debian's profile makes it once ~/.local/bin exists.
    std::string UserPath() const { return "PATH=" + Path() + "/.local/bin:/usr/bin:/bin"; }

    CScratchFolder folder;
};

// The entry the installer writes; the last in the list, it ends the list.
std::string EntryLine(const CHome& home) { return "  GL: \"Lumeria\" " + home.Program() + " --root \\n"; }

// The text without the lines that hold what.
std::string WithoutLinesHolding(const std::string& text, const std::string& what) {
    std::string out;
    for (const std::string& line : SplitLines(text))
        if (line.find(what) == std::string::npos) out += line + "\n";
    return out;
}

TEST(DesktopInstallTest, FreshHomeInstallsOnceAndUninstallsToWhatItWas) {
    ASSERT_EQ(access(kDefaults, R_OK), 0) << "XScreenSaver is not installed";
    CHome home;
    auto before = Listing(home.Path());

    SProgramResult first = home.Installer();
    ASSERT_EQ(first.exitCode, 0) << first.err << first.out;
    for (const char* file : {"Hollin/Lumeria/lumeria", "Hollin/fennick", "Hollin/tarnwick"})
        EXPECT_EQ(access((home.Data() + "/" + file).c_str(), X_OK), 0) << file;
    std::string list = home.CatalogueList();
    EXPECT_NE(list.find("kind 0, id 1, version 100, name \"Lumeria\", folder \"" + home.Suite() + "/Lumeria\""),
              std::string::npos)
        << list;

    // ~/.xscreensaver: XScreenSaver's own list with Lumeria last, so that no
    // hack changes its place.
    std::string xss = home.XScreenSaverFile();
    std::vector<std::string> lines = SplitLines(xss);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("programs:", 0), 0u);
    EXPECT_NE(lines[1].find("maze --root"), std::string::npos);
    EXPECT_EQ(lines.back(), EntryLine(home));
    EXPECT_EQ(lines[lines.size() - 2].substr(lines[lines.size() - 2].size() - 3), "\\n\\");

    // lumeria on PATH, and its page where man finds it.
    std::string link = home.Path() + "/.local/bin/lumeria";
    std::error_code error;
    EXPECT_EQ(fs::read_symlink(link, error).string(), home.Program());
    SProgramResult version = RunProgram("/bin/sh", {"-c", "lumeria --version"}, {home.UserPath()});
    EXPECT_EQ(version.exitCode, 0) << version.err;

    for (const char* entry : {"lumeria-settings.desktop", "lumeria-wallpaper.desktop"}) {
        std::string path = home.Data() + "/applications/" + entry;
        SProgramResult valid = RunProgram("/usr/bin/desktop-file-validate", {path});
        EXPECT_EQ(valid.exitCode, 0) << entry << ": " << valid.out << valid.err;
        EXPECT_EQ(valid.out + valid.err, "") << entry;
        std::string text = ReadFileText(path);
        EXPECT_NE(text.find("Exec=" + home.Program() + (text.find("settings") != std::string::npos ? " /c" : " /w")),
                  std::string::npos)
            << text;
        EXPECT_EQ(access(home.Suite().append("/Lumeria/lumeria.svg").c_str(), R_OK), 0);
    }
    EXPECT_NE(ReadFileText(home.Data() + "/applications/lumeria-settings.desktop").find("Name=Lumeria settings\n"),
              std::string::npos);
    EXPECT_NE(
        ReadFileText(home.Data() + "/applications/lumeria-wallpaper.desktop").find("Name=Lumeria live wallpaper\n"),
        std::string::npos);

    SProgramResult manual = RunProgram("/usr/bin/man", {"lumeria"},
                                       {home.UserPath(), "HOME=" + home.Path(), "MANPAGER=cat", "PAGER=cat", "MANWIDTH=80"});
    EXPECT_EQ(manual.exitCode, 0) << manual.err;
    EXPECT_EQ(RunProgram("/usr/bin/man", {"-w", "lumeria"}, {home.UserPath(), "HOME=" + home.Path()}).out,
              home.Path() + "/.local/share/man/man6/lumeria.6\n");
    EXPECT_NE(manual.out.find("a 3D garden screensaver and animated wallpaper"), std::string::npos) << manual.out;

    // Twice: one of everything.
    auto once = Listing(home.Path());
    SProgramResult second = home.Installer();
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(home.XScreenSaverFile(), xss);
    EXPECT_EQ(Count(home.CatalogueList(), "\"Lumeria\""), 1u);
    EXPECT_EQ(Listing(home.Path()), once);

    SProgramResult removed = home.Installer({"--uninstall"});
    ASSERT_EQ(removed.exitCode, 0) << removed.err;
    EXPECT_EQ(Listing(home.Path()), before);
}

TEST(DesktopInstallTest, WhatWasThereBeforeStays) {
    CHome home;
    // A user's own XScreenSaver file, another product in the catalogue, and
    // the suite's programs from an earlier install.
    const std::string ownFile =
        "timeout:\t0:05:00\n"
        "programs:\t\t\\\n"
        "\t\tmaze --root \\n\\\n"
        "-\t\tqix --root \\n\n"
        "\n"
        "mode:\t\tone\n"
        "selected:\t1\n";
    home.folder.Write(".xscreensaver", ownFile);
    ASSERT_EQ(RunProgram(BinPath("hollin-catalogue"), {"--system", home.Data(), "add-product", "0", "9", "300",
                                                       "Other", "/opt/other"})
                  .exitCode,
              0);
    home.folder.Write(".local/share/Hollin/fennick", "#!/bin/sh\n");
    auto before = Listing(home.Path());

    SProgramResult install = home.Installer();
    ASSERT_EQ(install.exitCode, 0) << install.err;
    // Lumeria's entry ends the list; qix, still second, stays the one selected.
    EXPECT_EQ(home.XScreenSaverFile(), "timeout:\t0:05:00\n"
                                       "programs:\t\t\\\n"
                                       "\t\tmaze --root \\n\\\n"
                                       "-\t\tqix --root \\n\\\n" +
                                           EntryLine(home) + "\n"
                                       "\n"
                                       "mode:\t\tone\n"
                                       "selected:\t1\n");
    std::string list = home.CatalogueList();
    EXPECT_NE(list.find("name \"Other\""), std::string::npos);
    EXPECT_NE(list.find("name \"Lumeria\""), std::string::npos);

    // The installed program finds its record and runs; what it writes is its own.
    SProgramResult run = RunProgram(home.Program(), {"/s", "+v_fullscreen", "0", "+t_max_frames", "5"},
                                    home.Env(), 60);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.rfind("frames 5 ", 0), 0u) << run.out;

    SProgramResult removed = home.Installer({"--uninstall"});
    ASSERT_EQ(removed.exitCode, 0) << removed.err;
    auto after = Listing(home.Path());
    // The suite program that was there before stays (in its newer version);
    // Lumeria's log, settings and configuration stay in its folder.
    EXPECT_EQ(access((home.Suite() + "/fennick").c_str(), X_OK), 0);
    after.erase(".local/share/Hollin/fennick");
    before.erase(".local/share/Hollin/fennick");
    for (const char* own : {"", "/Lumeria.html", "/Lumeria.dat", "/Lumeria.ini"})
        EXPECT_EQ(after.erase(std::string(".local/share/Hollin/Lumeria") + own), 1u) << own;
    EXPECT_EQ(after, before);
    list = home.CatalogueList();
    EXPECT_NE(list.find("name \"Other\""), std::string::npos);
    EXPECT_EQ(list.find("Lumeria"), std::string::npos) << list;
}

// Files that xscreensaver-settings 6.06 saved itself, for a HOME of
// /home/user: "saved-before-install" after the user chose "Only One Screen
// Saver" and Stairs (place 66, counted from 0); "saved-after-install" that
// file once install.sh had added Lumeria and the user then raised "Blank
// After" to 11 minutes (Lumeria's entry rewritten over three lines, without its
// label); "saved-with-entry-first" with an earlier installer's entry first in
// the list, rewritten, and Stairs chosen (place 67).
std::string SavedBySettings(const std::string& name, const CHome& home) {
    std::string text = ReadFileText(std::string(LUMERIA_SOURCE_DIR) + "/tests/fixtures/xscreensaver/" + name);
    const std::string saved = "/home/user/.local/share/Hollin/Lumeria/lumeria";
    for (size_t at = text.find(saved); at != std::string::npos; at = text.find(saved, at))
        text.replace(at, saved.size(), home.Program());
    return text;
}

// The file without what xscreensaver-settings changes on its own or for the
// user: the time in its header and the one setting the user changed.
std::string WithoutSettingsChanges(const std::string& text) {
    return WithoutLinesHolding(WithoutLinesHolding(text, "# Written by xscreensaver-settings"), "timeout:");
}

TEST(DesktopInstallTest, XScreenSaverSettingsLayoutKeepsOneEntryAndTheUsersHack) {
    CHome home;
    const std::string before = SavedBySettings("saved-before-install", home);
    ASSERT_NE(before.find("selected:\t66\n"), std::string::npos);
    home.folder.Write(".xscreensaver", before);
    ASSERT_EQ(home.Installer().exitCode, 0);
    // One line more, at the end of the list: Stairs stays the 66th.
    std::string installed = home.XScreenSaverFile();
    EXPECT_EQ(Count(installed, home.Program()), 1u);
    EXPECT_EQ(WithoutLinesHolding(installed, home.Program()), before);

    // The same file as xscreensaver-settings saved it: installing again leaves
    // it alone, and uninstalling finds the entry in its new layout.
    const std::string saved = SavedBySettings("saved-after-install", home);
    home.folder.Write(".xscreensaver", saved);
    ASSERT_EQ(home.Installer().exitCode, 0);
    EXPECT_EQ(home.XScreenSaverFile(), saved);
    SProgramResult removed = home.Installer({"--uninstall"});
    ASSERT_EQ(removed.exitCode, 0) << removed.err;
    std::string after = home.XScreenSaverFile();
    EXPECT_EQ(after.find("Lumeria/lumeria"), std::string::npos) << after;
    EXPECT_EQ(WithoutSettingsChanges(after), WithoutSettingsChanges(before));
}

TEST(DesktopInstallTest, AnEarlierEntryFirstInTheListGoesAndTheSelectionFollows) {
    CHome home;
    const std::string saved = SavedBySettings("saved-with-entry-first", home);
    ASSERT_NE(saved.find("selected:\t67\n"), std::string::npos);
    home.folder.Write(".xscreensaver", saved);
    ASSERT_EQ(home.Installer().exitCode, 0);
    EXPECT_EQ(home.XScreenSaverFile(), saved) << "a second entry was added";
    SProgramResult removed = home.Installer({"--uninstall"});
    ASSERT_EQ(removed.exitCode, 0) << removed.err;
    // Without the entry, the file is what xscreensaver-settings writes for
    // the same choice: Stairs, now the 66th.
    EXPECT_EQ(WithoutSettingsChanges(home.XScreenSaverFile()),
              WithoutSettingsChanges(SavedBySettings("saved-before-install", home)));
}

// Processes of uid whose program is path (read from /proc).
std::vector<pid_t> ProcessesOf(uid_t uid, const std::string& path) {
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        struct stat st;
        if (stat(entry.path().c_str(), &st) != 0 || st.st_uid != uid) continue;
        std::error_code error;
        fs::path exe = fs::read_symlink(entry.path() / "exe", error);
        if (path.empty() || (!error && exe.string() == path)) found.push_back(pid_t(std::stoi(name)));
    }
    return found;
}

// One NUL-separated /proc file as its entries.
std::vector<std::string> ProcList(pid_t pid, const char* file) {
    std::string text = ReadFileText("/proc/" + std::to_string(pid) + "/" + file);
    std::vector<std::string> items;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\0', at);
        if (end == std::string::npos) end = text.size();
        items.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return items;
}

// The daemon refuses to run as root, so under root the test makes a user of
// its own (removed at the end) and hands the HOME to it.
class CDaemonUser {
public:
    CDaemonUser() : uid(getuid()) {
        if (geteuid() != 0) return;
        name = "lumxss" + std::to_string(getpid());
        if (RunProgram("/usr/sbin/useradd", {"-M", "-d", "/nonexistent", "-s", "/bin/sh", name}).exitCode != 0) {
            name.clear();
            return;
        }
        uid = uid_t(std::stoul(RunProgram("/usr/bin/id", {"-u", name}).out));
    }
    ~CDaemonUser() {
        if (name.empty()) return;
        // Whatever still runs under the test's own user was started by this test.
        for (pid_t pid : ProcessesOf(uid, "")) kill(pid, SIGKILL);
        // userdel refuses a user whose processes have not gone yet.
        WaitUntil([&] { return ProcessesOf(uid, "").empty(); }, 10);
        RunProgram("/usr/sbin/userdel", {name});
    }
    bool Ready() const { return geteuid() != 0 || !name.empty(); }
    // The command run as the user with exactly env as its environment.
    std::vector<std::string> As(const std::vector<std::string>& env, const std::vector<std::string>& command) const {
        std::vector<std::string> args;
        if (!name.empty()) args = {"-u", name, "--"};
        args.push_back("/usr/bin/env");
        args.push_back("-i");
        args.insert(args.end(), env.begin(), env.end());
        args.insert(args.end(), command.begin(), command.end());
        return args;
    }
    std::string Runner() const { return name.empty() ? "" : "/usr/sbin/runuser"; }
    SProgramResult Run(const std::vector<std::string>& env, const std::vector<std::string>& command) const {
        std::vector<std::string> args = As(env, command);
        if (Runner().empty()) {
            std::string program = args[0];
            args.erase(args.begin());
            return RunProgram(program, args);
        }
        return RunProgram(Runner(), args);
    }

    std::string name;
    uid_t       uid;
};

TEST(DesktopInstallTest, XScreenSaverRunsTheInstalledLumeria) {
    ASSERT_EQ(access(kDefaults, R_OK), 0) << "XScreenSaver is not installed";
    const char* display = getenv("DISPLAY");
    ASSERT_TRUE(display && display[0]);
    CHome home;
    ASSERT_EQ(home.Installer().exitCode, 0);
    CDaemonUser user;
    ASSERT_TRUE(user.Ready()) << "cannot create a user for the daemon";
    chmod(home.Path().c_str(), 0755);
    if (!user.name.empty()) {
        ASSERT_EQ(RunProgram("/bin/chown", {"-R", user.name, home.Path()}).exitCode, 0);
    }

    std::vector<std::string> env = {"HOME=" + home.Path(), "XDG_DATA_HOME=" + home.Data(),
                                    std::string("DISPLAY=") + display, "PATH=/usr/bin:/bin",
                                    "LIBGL_ALWAYS_SOFTWARE=1", "SDL_AUDIODRIVER=dummy"};
    std::vector<std::string> daemonArgs = user.As(env, {"/usr/bin/xscreensaver", "--no-splash"});
    CProgramRun daemon;
    if (user.Runner().empty()) {
        std::string program = daemonArgs[0];
        daemonArgs.erase(daemonArgs.begin());
        ASSERT_TRUE(daemon.Start(program, daemonArgs));
    } else {
        ASSERT_TRUE(daemon.Start(user.Runner(), daemonArgs));
    }
    ASSERT_TRUE(WaitUntil([&] { return user.Run(env, {"/usr/bin/xscreensaver-command", "-time"}).exitCode == 0; }, 30))
        << daemon.Stderr();

    // Lumeria's number is its place among the entries of "programs:".
    int number = 0;
    bool inList = false;
    for (const std::string& line : SplitLines(home.XScreenSaverFile())) {
        if (line.rfind("programs:", 0) == 0) {
            inList = true;
            continue;
        }
        if (!inList) continue;
        ++number;
        if (line.find("\"Lumeria\"") != std::string::npos) break;
    }
    ASSERT_GT(number, 0);
    ASSERT_EQ(user.Run(env, {"/usr/bin/xscreensaver-command", "-select", std::to_string(number)}).exitCode, 0);

    std::vector<pid_t> hack;
    ASSERT_TRUE(WaitUntil([&] { return !(hack = ProcessesOf(user.uid, home.Program())).empty(); }, 60))
        << daemon.Stderr();
    std::string logPath = home.Suite() + "/Lumeria/Lumeria.html";
    ASSERT_TRUE(WaitUntil([&] { return ReadFileText(logPath).find("First frame drawn") != std::string::npos; }, 60))
        << ReadFileText(logPath);

    // The hack was handed "--root" and the daemon's window, and draws in it.
    std::vector<std::string> args = ProcList(hack[0], "cmdline");
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[1], "--root");
    unsigned long hostWindow = 0;
    for (const std::string& variable : ProcList(hack[0], "environ"))
        if (variable.rfind("XSCREENSAVER_WINDOW=", 0) == 0) hostWindow = std::stoul(variable.substr(20), nullptr, 0);
    ASSERT_NE(hostWindow, 0u);
    Display* x = XOpenDisplay(display);
    ASSERT_TRUE(x);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    bool drawsInHost = false;
    if (XQueryTree(x, hostWindow, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            char* title = nullptr;
            if (XFetchName(x, children[i], &title) && title) {
                drawsInHost = drawsInHost || std::string(title).rfind("Lumeria", 0) == 0;
                XFree(title);
            }
        }
        if (children) XFree(children);
    }
    EXPECT_TRUE(drawsInHost);
    // What the daemon's window shows is the garden, not a blank screen: a grid
    // of samples over it holds many different colours.
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(x, hostWindow, &attributes));
    std::set<unsigned long> colours;
    for (int attempt = 0; attempt < 20 && colours.size() < 16; ++attempt) {
        colours.clear();
        XImage* image = XGetImage(x, hostWindow, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                                  AllPlanes, ZPixmap);
        ASSERT_TRUE(image);
        for (int y = 0; y < attributes.height; y += attributes.height / 16 + 1)
            for (int xx = 0; xx < attributes.width; xx += attributes.width / 16 + 1)
                colours.insert(XGetPixel(image, xx, y));
        XDestroyImage(image);
        if (colours.size() < 16) usleep(250000);
    }
    EXPECT_GE(colours.size(), 16u) << "the daemon's window is (nearly) one colour";
    XCloseDisplay(x);

    // Deactivation ends the hack, and its log closes properly.
    ASSERT_EQ(user.Run(env, {"/usr/bin/xscreensaver-command", "-deactivate"}).exitCode, 0);
    EXPECT_TRUE(WaitUntil([&] { return ProcessesOf(user.uid, home.Program()).empty(); }, 30));
    std::string log = ReadFileText(logPath);
    EXPECT_NE(log.find("Log end: "), std::string::npos);
    const std::string closing = "</FONT></FONT></BODY></HTML>";
    ASSERT_GE(log.size(), closing.size());
    EXPECT_EQ(log.substr(log.size() - closing.size()), closing);
    user.Run(env, {"/usr/bin/xscreensaver-command", "-exit"});
    daemon.Wait(10);
}

}  // namespace
