// Text values with white space in the configuration file, and files that are
// replaced only once they are complete.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/settings.h"
#include "engine/core/config.h"
#include "tests/support/core_managers.h"
#include "tests/support/run_program.h"

namespace {

TEST(ConfigQuotingTest, QuotedValuesKeepTheirWhiteSpace) {
    CCoreManagers core;
    core.Start("Quote", kCoreFiles | kCoreConfig);
    char path[kMaxText] = {};
    core.config.Add("g_path", kConfigText, false, true, path, "");
    struct Case {
        const char* line;
        int         result;
        const char* value;
    } cases[] = {
        {"g_path \"/home/me/My  Music/a\tsong.mp3\"", kConfigApplied, "/home/me/My  Music/a\tsong.mp3"},
        {"  G_PATH\t\t\"/a b\"   after", kConfigApplied, "/a b"},
        {"g_path /a b", kConfigApplied, "/a"},              // unquoted: cut at white space, as ever
        {"g_path \"/a b", kConfigApplied, "\"/a"},          // no closing quote: read as unquoted
        {"g_path \"\"", kConfigMissingValue, "\"/a"},
        // Escapes: \" is a quote, backslashes before a quote are doubled, others stand alone.
        {"g_path \"/it's \\\"q\\\" song.mp3\"", kConfigApplied, "/it's \"q\" song.mp3"},
        {"g_path \"/a b\\c\\\\d\\\\\"", kConfigApplied, "/a b\\c\\\\d\\"},
        {"g_path \"/a b//c\" // a comment", kConfigApplied, "/a b//c"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(core.config.ExecuteLine(c.line), c.result) << c.line;
        EXPECT_STREQ(path, c.value) << c.line;
    }
    int32_t bpp = 0;
    core.config.Add("t_bpp", kConfigInteger, false, true, &bpp, "32");
    EXPECT_EQ(core.config.ExecuteLine("t_bpp \"16\""), kConfigApplied);
    EXPECT_EQ(bpp, 16);
}

TEST(ConfigQuotingTest, SaveQuotesOnlyWhatNeedsIt) {
    CCoreManagers core;
    core.Start("Quote", kCoreFiles | kCoreConfig);
    char spaced[kMaxText] = {}, plain[kMaxText] = {};
    core.config.Add("g_spaced", kConfigText, false, true, spaced, "");
    core.config.Add("g_plain", kConfigText, false, true, plain, "");
    snprintf(spaced, sizeof(spaced), "/x/My  Music/a song.mp3");
    snprintf(plain, sizeof(plain), "/x/song.mp3");
    core.config.Save();
    std::string text = core.folder.Read("Quote.ini");
    EXPECT_NE(text.find("\ng_spaced \"/x/My  Music/a song.mp3\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\ng_plain /x/song.mp3\n"), std::string::npos) << text;
    EXPECT_EQ(text.rfind("v_resolutin 800x600\n", 0), 0u) << text;
    spaced[0] = plain[0] = 0;
    core.config.Load();
    EXPECT_STREQ(spaced, "/x/My  Music/a song.mp3");
    EXPECT_STREQ(plain, "/x/song.mp3");
}

// Every path the settings dialog can store comes back from the configuration
// file byte for byte, whatever it holds and however long it is.
TEST(ConfigQuotingTest, SoundtrackPathsSurviveSaveAndReload) {
    const std::string longSpaced = "/home/me/My Music/" + std::string(226, 'x') + " a.mp3";   // 250
    const std::string longest = "/" + std::string(120, ' ') + std::string(134, '"');         // 255
    const std::string cases[] = {
        "/home/me/it's \"q\" song.mp3",
        longSpaced,
        longest,
        "/music//a b.mp3",
        "\\server\\share\\a.mp3",
        "/a\\\\b.mp3",
        "/ends in a backslash\\",
        "/tab\tand  two spaces.mp3",
        "\"quoted\"",
        "/plain.mp3",
    };
    CScratchFolder scratch;
    const std::string dat = scratch.Join("Lumeria.dat"), ini = scratch.Join("Lumeria.ini");
    CCoreManagers core;
    core.Start("Lumeria", kCoreFiles | kCoreConfig);
    char path[kMaxText] = {};
    core.config.Add("g_user_soundtrack_path", kConfigText, false, true, path, "");
    for (const std::string& chosen : cases) {
        ASSERT_LT(chosen.size(), size_t(kMaxText));
        SScreensaverSettings settings;
        SetDefaultScreensaverSettings(&settings);
        snprintf(settings.userSoundtrackPath, sizeof(settings.userSoundtrackPath), "%s", chosen.c_str());
        ASSERT_TRUE(SaveScreensaverSettings(dat.c_str(), ini.c_str(), settings));
        // The settings' file, read as the engine reads it, then saved and read
        // once more by the engine itself.
        core.folder.Write("Lumeria.ini", ReadFileText(ini));
        core.config.Load();
        EXPECT_EQ(std::string(path), chosen) << ReadFileText(ini);
        core.config.Save();
        path[0] = 0;
        core.config.Load();
        EXPECT_EQ(std::string(path), chosen) << core.folder.Read("Lumeria.ini");
    }
}

// Runs body with files limited to limit bytes (writes beyond fail with EFBIG,
// as on a full disk).
template <typename Body>
void WithFileSizeLimit(rlim_t limit, Body body) {
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    sighandler_t oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = limit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    body();
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
}

std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WholeFileWriteTest, AFailedWriteKeepsTheOldFiles) {
    CScratchFolder scratch;
    std::string dat = scratch.Join("Lumeria.dat"), ini = scratch.Join("Lumeria.ini");
    SScreensaverSettings settings;
    SetDefaultScreensaverSettings(&settings);
    ASSERT_TRUE(SaveScreensaverSettings(dat.c_str(), ini.c_str(), settings));
    std::string oldDat = ReadFileText(dat), oldIni = ReadFileText(ini);

    settings.colorDepthIndex = 0;
    snprintf(settings.userSoundtrackPath, sizeof(settings.userSoundtrackPath), "%s", std::string(200, 'x').c_str());
    // The binary file (280 bytes) cannot be completed.
    bool saved = true;
    WithFileSizeLimit(100, [&] { saved = SaveScreensaverSettings(dat.c_str(), ini.c_str(), settings); });
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadFileText(dat), oldDat);
    EXPECT_EQ(ReadFileText(ini), oldIni);
    // The binary file fits, its text (over 300 bytes with the path) does not.
    WithFileSizeLimit(290, [&] { saved = SaveScreensaverSettings(dat.c_str(), ini.c_str(), settings); });
    EXPECT_FALSE(saved);
    EXPECT_NE(ReadFileText(dat), oldDat);
    EXPECT_EQ(ReadFileText(ini), oldIni);
    // The configuration's own save, through the engine's files.
    {
        CCoreManagers core;
        core.Start("Lumeria", kCoreFiles | kCoreConfig);
        core.folder.Write("Lumeria.ini", oldIni);
        WithFileSizeLimit(50, [&] { core.config.Save(); });
        EXPECT_EQ(core.folder.Read("Lumeria.ini"), oldIni);
        EXPECT_EQ(FolderNames(core.folder.Path()), (std::vector<std::string>{"Lumeria.html", "Lumeria.ini"}));
    }
    EXPECT_EQ(FolderNames(scratch.Path()), (std::vector<std::string>{"Lumeria.dat", "Lumeria.ini"}))
        << "no temporary file is left behind";
}

}  // namespace
