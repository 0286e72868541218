// The folders a user's own files go to when the program's folder cannot be
// written, and the shared data folders of a system-wide install.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/platform/sys_paths.h"
#include "tests/support/scratch_folder.h"

namespace {

// Sets (or, with null, removes) a variable for the life of the object.
class CSetEnvironment {
public:
    // Reads the old value before changing it so the destructor can put it back. Objects made
    // inside a loop body restore their variables at the end of each pass, the later-made object
    // first.
    CSetEnvironment(const char* name, const char* value) : variable(name) {
        const char* old = getenv(name);
        had = old != nullptr;
        if (had) saved = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~CSetEnvironment() {
        if (had)
            setenv(variable.c_str(), saved.c_str(), 1);
        else
            unsetenv(variable.c_str());
    }

private:
    std::string variable, saved;
    bool        had;
};

std::string SettingsFolder(const char* application) {
    char out[256];
    // A false return from the query becomes the text (none), so a refusal can be compared like any
    // path. The buffer holds 256 bytes.
    return Sys_GetUserSettingsFolder(application, out, int(sizeof(out))) ? out : "(none)";
}

std::string PicturesFolder() {
    char out[256];
    return Sys_GetUserPicturesFolder("Lumeria", out, int(sizeof(out))) ? out : "(none)";
}

// An absolute config home gets the lowercased name appended. A relative one is passed over for
// HOME plus .config. With the config home empty and HOME removed, no folder is given.
TEST(UserFolders, SettingsFolderFollowsTheConfigHome) {
    const struct {
        const char* configHome;
        const char* home;
        const char* expected;
    } cases[] = {
        {"/cfg", "/home/me", "/cfg/lumeria"},
        {"relative/ignored", "/home/me", "/home/me/.config/lumeria"},
        {nullptr, "/home/me", "/home/me/.config/lumeria"},
        {"", nullptr, "(none)"},
    };
    for (const auto& c : cases) {
        CSetEnvironment config("XDG_CONFIG_HOME", c.configHome);
        CSetEnvironment home("HOME", c.home);
        EXPECT_EQ(SettingsFolder("Lumeria"), c.expected) << (c.configHome ? c.configHome : "(unset)");
    }
    // One slash and 300 letters cannot fit the 256-byte buffer, so the call must fail rather than
    // return a cut path. HOME here is the value the test run started with, since the loop's
    // objects have restored it.
    CSetEnvironment config("XDG_CONFIG_HOME", ("/" + std::string(300, 'c')).c_str());
    EXPECT_EQ(SettingsFolder("Lumeria"), "(none)") << "a path that does not fit is refused, not cut";
}

TEST(UserFolders, PicturesFolderFromTheEnvironmentTheUserDirsFileOrTheHome) {
    CScratchFolder home;
    CSetEnvironment homeVariable("HOME", home.Path().c_str());
    CSetEnvironment config("XDG_CONFIG_HOME", nullptr);
    CSetEnvironment pictures("XDG_PICTURES_DIR", nullptr);
    EXPECT_EQ(PicturesFolder(), home.Join("Pictures/Lumeria")) << "no user-dirs file";

    const struct {
        const char* line;
        std::string expected;
    } cases[] = {
        {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", home.Join("Bilder/Lumeria")},
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_PICTURES_DIR=\"/srv/pics\"\n", "/srv/pics/Lumeria"},
        {"XDG_PICTURES_DIR=\"$HOME\"\n", home.Join("Pictures/Lumeria")},
        {"XDG_PICTURES_DIR=\"relative\"\n", home.Join("Pictures/Lumeria")},
        {"XDG_PICTURES_DIR=\"$HOME/unterminated\n", home.Join("Pictures/Lumeria")},
    };
    // Each pass overwrites the user-dirs file. $HOME is expanded, and comments and other keys are
    // skipped even after leading spaces. A value of $HOME alone, a relative path or an unclosed
    // quote falls back to HOME plus Pictures.
    for (const auto& c : cases) {
        home.Write(".config/user-dirs.dirs", c.line);
        EXPECT_EQ(PicturesFolder(), c.expected) << c.line;
    }
    CSetEnvironment set("XDG_PICTURES_DIR", "/env/pics");
    EXPECT_EQ(PicturesFolder(), "/env/pics/Lumeria") << "the environment wins";
}

TEST(UserFolders, SharedDataFoldersInSearchOrder) {
    const struct {
        const char*              dirs;
        std::vector<std::string> expected;
    } cases[] = {
        {nullptr, {"/usr/local/share", "/usr/share"}},
        {"", {"/usr/local/share", "/usr/share"}},
        {"/opt/share/:rel:/usr/share", {"/opt/share", "/usr/share"}},
        {"::/a//", {"/a"}},
    };
    for (const auto& c : cases) {
        CSetEnvironment dirs("XDG_DATA_DIRS", c.dirs);
        std::vector<std::string> found;
        char out[256];
        // Indexes count up from 0 until the call returns false. Unset or empty XDG_DATA_DIRS gives
        // the two defaults, and relative or empty entries are dropped, with trailing slashes
        // trimmed.
        for (int i = 0; Sys_GetSharedDataFolder(i, out, int(sizeof(out))); ++i) found.push_back(out);
        EXPECT_EQ(found, c.expected) << (c.dirs ? c.dirs : "(unset)");
    }
}

}  // namespace
