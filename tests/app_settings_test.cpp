// The screensaver's settings files and its command line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>

#include "app/command_line.h"
#include "app/settings.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"

namespace {

// Writes a settings block to path as it lies in memory.
template <typename TBlock>
void WriteBlock(const std::string& path, const TBlock& block) {
    // Binary mode writes the block's bytes unchanged, padding included, so the file holds exactly
    // sizeof(block) bytes; the stream closes when the function returns, so the file is complete
    // before the loader opens it.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&block), sizeof(block));
}

// gtest builds a new fixture for every test, so each test gets its own scratch folder and its own
// pair of paths inside it.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The bare folder is kept for paths the tests build themselves: the wallpaper file names
        // and a folder that does not exist.
        folder = scratch.Path();
        dat = scratch.Join("Lumeria.dat");
        ini = scratch.Join("Lumeria.ini");
    }
    CScratchFolder scratch;
    std::string folder, dat, ini;
};

// With neither file present, one load fills the block with defaults and writes both the binary and
// the text file.
TEST_F(SettingsTest, FirstRunWritesDefaultsToBothFiles) {
    SScreensaverSettings s;
    LoadScreensaverSettings(dat.c_str(), ini.c_str(), &s);
    std::string bytes = ReadFileText(dat);
    ASSERT_EQ(bytes.size(), 280u);
    // The first four words match defaults that other tests show: resolution index 4 (the 800x600
    // line), colour depth 1 (written as 32 bits), mute 0 and original soundtrack 1; byte 16 starts
    // an empty path, and the word at 272 holds the 3 that exitCondition and the text's last line
    // show.
    const int32_t* words = reinterpret_cast<const int32_t*>(bytes.data());
    EXPECT_EQ(words[0], 4);
    EXPECT_EQ(words[1], 1);
    EXPECT_EQ(words[2], 0);
    EXPECT_EQ(words[3], 1);
    EXPECT_EQ(bytes[16], 0);
    EXPECT_EQ(*reinterpret_cast<const int32_t*>(bytes.data() + 272), 3);
    EXPECT_EQ(bytes.substr(276), std::string(4, '\0'));
    // With no text file before, the six lines end without a final newline.
    EXPECT_EQ(ReadFileText(ini),
              "v_resolutin 800x600\nv_bpp 32\ng_mute 0\ng_play_original_soundtrack 1\n"
              "g_user_soundtrack_path \ng_screensaver_exist_on 3");
    EXPECT_EQ(s.exitCondition, 3);
}

// Without the binary file the block's defaults are written, and a save of
// the block writes its lines: either way every line of the configuration
// that the block does not set stays.
TEST_F(SettingsTest, WritingTheBlockKeepsTheRestOfTheConfiguration) {
    // The quoted path holds a space and a doubled slash; the whole line still goes, because the
    // block writes a path line of its own.
    const std::string pathLine = "g_user_soundtrack_path \"/a b//c.mp3\"";
    const std::string before = "v_fullscreen 0\nt_max_fps 60\nV_BPP 16\n\nc_invert_mouse 1\n" + pathLine +
                               "\nmy own line // and its note\ng_mute 1\ng_screensaver_exist_on 0";
    // What survives is every line the block does not set, in its order, after the block's lines;
    // "V_BPP 16" goes although it is upper case, so a name matches whatever its case, and the
    // empty line goes too.
    const std::string kept = "v_fullscreen 0\nt_max_fps 60\nc_invert_mouse 1\nmy own line // and its note\n";
    for (bool missingBinary : {true, false}) {
        SCOPED_TRACE(missingBinary ? "no binary file" : "a save");
        // Each pass starts without the binary file, so the load pass finds none and both passes
        // can check the 280-byte file they write.
        unlink(dat.c_str());
        ASSERT_TRUE(WriteFileText(ini, before));
        SScreensaverSettings s;
        if (missingBinary) {
            EXPECT_TRUE(LoadScreensaverSettings(dat.c_str(), ini.c_str(), &s));
            EXPECT_EQ(s.exitCondition, 3);
        } else {
            // The save pass differs from the defaults only in colour depth 0, written as v_bpp 16;
            // that is how the expected text tells the two passes apart.
            SetDefaultScreensaverSettings(&s);
            s.colorDepthIndex = 0;
            EXPECT_TRUE(SaveScreensaverSettings(dat.c_str(), ini.c_str(), s));
        }
        EXPECT_EQ(ReadFileText(dat).size(), 280u);
        // Here the block's last line ends in a newline because the kept lines follow it.
        EXPECT_EQ(ReadFileText(ini), std::string("v_resolutin 800x600\n") +
                                         (missingBinary ? "v_bpp 32\n" : "v_bpp 16\n") +
                                         "g_mute 0\ng_play_original_soundtrack 1\n"
                                         "g_user_soundtrack_path \ng_screensaver_exist_on 3\n" + kept);
    }
}

// Only 8 bytes: the first two words, 7 and 0.
TEST_F(SettingsTest, ShortFileFillsOnlyItsFirstBytes) {
    {
        std::ofstream out(dat, std::ios::binary);
        int32_t words[2] = {7, 0};
        out.write(reinterpret_cast<const char*>(words), sizeof(words));
    }
    SScreensaverSettings s;
    LoadScreensaverSettings(dat.c_str(), ini.c_str(), &s);
    // 7 is kept, so it lies in the valid resolution range; the fields the file does not reach come
    // out as 0, not as the defaults, and an exit condition of 0 is kept as valid.
    EXPECT_EQ(s.resolutionIndex, 7);
    EXPECT_EQ(s.colorDepthIndex, 0);
    EXPECT_EQ(s.playOriginalSoundtrack, 0);
    EXPECT_EQ(s.exitCondition, 0);
    // Because the binary file existed, the load wrote no text file.
    EXPECT_FALSE(std::ifstream(ini).good()) << "an existing settings file is not rewritten";
}

TEST_F(SettingsTest, SavedTextFollowsTheSettings) {
    SScreensaverSettings s;
    SetDefaultScreensaverSettings(&s);
    s.colorDepthIndex = 0;
    s.resolutionIndex = 99;  // out of range from a damaged file: the default name
    s.exitCondition = 1;
    snprintf(s.userSoundtrackPath, sizeof(s.userSoundtrackPath), "/home/me/song.mp3");
    ASSERT_TRUE(SaveScreensaverSettings(dat.c_str(), ini.c_str(), s));
    // Index 99 is written as the default line "v_resolutin 800x600" while the block itself keeps
    // 99; a path without spaces is written unquoted.
    EXPECT_EQ(ReadFileText(ini),
              "v_resolutin 800x600\nv_bpp 16\ng_mute 0\ng_play_original_soundtrack 1\n"
              "g_user_soundtrack_path /home/me/song.mp3\ng_screensaver_exist_on 1");

    // The wallpaper block is zero-initialised apart from mute, so its text shows original
    // soundtrack 0 and an empty path.
    SWallpaperSettings w{};
    w.mute = 1;
    ASSERT_TRUE(SaveWallpaperSettings(dat.c_str(), ini.c_str(), w));
    // The wallpaper's binary file is 264 bytes against the screensaver's 280; afterwards the text
    // holds only the three sound lines, none of the screensaver lines written just before.
    EXPECT_EQ(ReadFileText(dat).size(), 264u);
    EXPECT_EQ(ReadFileText(ini), "g_mute 1\ng_play_original_soundtrack 0\ng_user_soundtrack_path \n");
    // A path whose folder does not exist makes the save return false.
    EXPECT_FALSE(SaveScreensaverSettings((folder + "/none/x.dat").c_str(), ini.c_str(), s));
}

// A damaged file (or one written by hand) reads, field by field, as the
// defaults wherever a value is out of range; the rest stays as stored.
TEST_F(SettingsTest, ValuesOutOfRangeReadAsTheDefaults) {
    // Zero-initialised so that every byte not set below is 0, then written to the file as it lies
    // in memory.
    SScreensaverSettings damaged{};
    damaged.resolutionIndex = -5;
    damaged.colorDepthIndex = 123;   // any value but 0 means 32 bits
    damaged.mute = 9;
    damaged.playOriginalSoundtrack = 0;
    damaged.exitCondition = 77;
    damaged.showMouseCursor = 5;
    snprintf(damaged.userSoundtrackPath, sizeof(damaged.userSoundtrackPath), "/m/song.ogg");
    WriteBlock(dat, damaged);
    SScreensaverSettings s;
    LoadScreensaverSettings(dat.c_str(), ini.c_str(), &s);
    // Each field falls back on its own default: resolution 4, mute 0, exit condition 3, mouse
    // cursor 0; playOriginalSoundtrack 0 is in range and stays.
    EXPECT_EQ(s.resolutionIndex, 4);
    EXPECT_EQ(s.colorDepthIndex, 123);
    EXPECT_EQ(s.mute, 0);
    EXPECT_EQ(s.playOriginalSoundtrack, 0);
    EXPECT_EQ(s.exitCondition, 3);
    EXPECT_EQ(s.showMouseCursor, 0);
    EXPECT_STREQ(s.userSoundtrackPath, "/m/song.ogg");
    // RepairScreensaverSettings applies the same rule to a block in memory: 9 and 100 are both
    // past the last valid resolution index, and -1 is below every exit condition.
    for (int32_t index : {9, 100}) {
        s.resolutionIndex = index;
        s.exitCondition = -1;
        RepairScreensaverSettings(&s);
        EXPECT_EQ(s.resolutionIndex, 4) << index;
        EXPECT_EQ(s.exitCondition, 3);
    }

    // The wallpaper block has defaults of its own: mute -1 becomes 0, while playOriginalSoundtrack
    // 2 becomes 1.
    SWallpaperSettings wallpaper{};
    wallpaper.mute = -1;
    wallpaper.playOriginalSoundtrack = 2;
    const std::string wallpaperDat = scratch.Join("LumeriaWallpaper.dat");
    WriteBlock(wallpaperDat, wallpaper);
    LoadWallpaperSettings(wallpaperDat.c_str(), &wallpaper);
    EXPECT_EQ(wallpaper.mute, 0);
    EXPECT_EQ(wallpaper.playOriginalSoundtrack, 1);
}

// The wallpaper's files and the lines a wallpaper run applies.
TEST_F(SettingsTest, WallpaperKeepsFilesAndLinesOfItsOwn) {
    char wallpaperDat[256], wallpaperIni[256], screensaverDat[256], screensaverIni[256];
    // Both calls take the folder, the application's name and one buffer size for both outputs; the
    // wallpaper's names add "Wallpaper" to the name, so here its text file differs from the
    // screensaver's.
    GetSettingsPaths(folder.c_str(), "Lumeria", screensaverDat, screensaverIni, 256);
    GetWallpaperSettingsPaths(folder.c_str(), "Lumeria", wallpaperDat, wallpaperIni, 256);
    EXPECT_EQ(std::string(wallpaperDat), folder + "/LumeriaWallpaper.dat");
    EXPECT_EQ(std::string(wallpaperIni), folder + "/LumeriaWallpaper.ini");
    EXPECT_STRNE(wallpaperIni, screensaverIni);

    SWallpaperSettings w{};
    w.mute = 1;
    snprintf(w.userSoundtrackPath, sizeof(w.userSoundtrackPath), "/my music/a.wav");
    // A path holding a space is quoted on its line, unlike the path without spaces that
    // SavedTextFollowsTheSettings writes unquoted.
    char lines[kSoundLineCount][kMaxConfigLine];
    FormatSoundLines(w, lines);
    EXPECT_STREQ(lines[0], "g_mute 1");
    EXPECT_STREQ(lines[1], "g_play_original_soundtrack 0");
    EXPECT_STREQ(lines[2], "g_user_soundtrack_path \"/my music/a.wav\"");
}

TEST_F(SettingsTest, UnterminatedPathIsCut) {
    {
        // 280 bytes with no zero byte anywhere, so the stored path has no terminator.
        std::ofstream out(dat, std::ios::binary);
        std::string bytes(280, 'x');
        out.write(bytes.data(), bytes.size());
    }
    SScreensaverSettings s;
    LoadScreensaverSettings(dat.c_str(), ini.c_str(), &s);
    // The loaded path ends after 255 characters instead of running on into the bytes that follow
    // it.
    EXPECT_EQ(strlen(s.userSoundtrackPath), 255u);
}

// One parse: the arguments, the host's window variable as a string (null when unset), and the run
// mode, window number and forced cursor expected.
struct CommandCase {
    std::vector<const char*> args;
    const char* xscreensaverWindow;
    int mode;
    unsigned long window;
    bool cursor;
};

TEST(CommandLineTest, RunModes) {
    // Switches match in either case and take a number after a colon or as the next argument, in
    // decimal or hex ("0x2a" is 42); only preview forces the cursor, even without a number, and a
    // number after "/c" is kept while the mode stays Settings.
    const CommandCase cases[] = {
        {{}, nullptr, Settings, 0, false},
        {{"s"}, nullptr, Settings, 0, false},
        {{"/s"}, nullptr, Screensaver, 0, false},
        {{"/S"}, nullptr, Screensaver, 0, false},
        {{"/p", "1234"}, nullptr, Preview, 1234, true},
        {{"/P:1234"}, nullptr, Preview, 1234, true},
        {{"/p"}, nullptr, Preview, 0, true},
        {{"/c"}, nullptr, Settings, 0, false},
        {{"/r"}, nullptr, Settings, 0, false},
        {{"/c:5678"}, nullptr, Settings, 5678, false},
        {{"/w"}, nullptr, Wallpaper, 0, false},
        {{"/W", "0x2a"}, nullptr, Wallpaper, 42, false},
        {{"/o"}, nullptr, WallpaperSettings, 0, false},
        {{"/x"}, nullptr, Unrecognised, 0, false},
        {{"-root"}, nullptr, Wallpaper, 0, false},
        {{"-window-id", "0x400007"}, nullptr, Wallpaper, 0x400007, false},
        {{}, "0x1200005", Wallpaper, 0x1200005, false},
        {{}, "77", Wallpaper, 77, false},
        {{"/s"}, "77", Screensaver, 0, false},
        // XScreenSaver 6 doubles the dash of every option it passes on.
        {{"--root"}, nullptr, Wallpaper, 0, false},
        {{"--window-id", "4660"}, nullptr, Wallpaper, 4660, false},
        // Under the host its window wins over "-root"; an explicit id wins over both.
        {{"--root"}, "0x1200005", Wallpaper, 0x1200005, false},
        {{"-root"}, "77", Wallpaper, 77, false},
        {{"--window-id", "9", "--root"}, "77", Wallpaper, 9, false},
        // Anything else is not the host's convention.
        {{"--root", "--fps"}, "77", Settings, 0, false},
        {{"-root", "x"}, nullptr, Settings, 0, false},
        {{"--window-id"}, "77", Settings, 0, false},
        {{"---root"}, nullptr, Settings, 0, false},
        {{"--help"}, nullptr, Help, 0, false},
        {{"--version"}, "77", Version, 0, false},
    };
    for (const CommandCase& c : cases) {
        SCommandLine line;
        // The argument count is the vector's size, so an empty vector passes no arguments at all.
        ParseCommandLine(int(c.args.size()), c.args.data(), c.xscreensaverWindow, &line);
        // The parsed text names the failing case in each message.
        std::string what = line.text;
        EXPECT_EQ(line.runMode, c.mode) << what;
        EXPECT_EQ(line.window, c.window) << what;
        EXPECT_EQ(line.forceCursor, c.cursor) << what;
    }
}

// XScreenSaver's runs, once the host's window is known (the screen is 1920x1080).
TEST(CommandLineTest, HostWindowTellsTheDaemonFromThePreviewPane) {
    // ChooseHostedMode gets the parsed line, the window's size, the screen's 1920x1080 and whether
    // the window is top level.
    struct Case {
        std::vector<const char*> args;
        const char* variable;
        int width, height;
        bool topLevel;
        int mode;
    } cases[] = {
        {{"-root"}, "0x1200005", 1920, 1080, true, Screensaver},    // the daemon's full screen
        {{"-root"}, "0x1200005", 1280, 1024, true, Screensaver},    // one monitor of two
        {{"-root"}, "0x1200005", 960, 540, true, Screensaver},      // exactly half is not smaller
        {{"-root"}, "0x1200005", 959, 539, true, Preview},          // smaller both ways
        {{}, "0x1200005", 320, 240, false, Preview},
        {{"-root", "-window-id", "0x40001a"}, "0x40001a", 725, 407, false, Preview},   // the settings app's pane
        {{"-root"}, "0x1200005", 1200, 900, false, Preview},        // a large pane is still inside its window
        {{"-window-id", "77"}, nullptr, 1920, 1080, true, Wallpaper},   // no daemon: a window of the user's
        {{"-window-id", "77"}, nullptr, 1200, 900, false, Wallpaper},
        {{"-window-id", "77"}, nullptr, 320, 240, false, Preview},
        {{"-root"}, nullptr, 320, 240, true, Wallpaper},            // the desktop
        {{"/w", "77"}, nullptr, 320, 240, false, Wallpaper},        // not XScreenSaver's
        {{"/s"}, "77", 320, 240, false, Screensaver},
    };
    // With the variable set, a top-level window is the daemon's unless it is smaller than half the
    // screen both ways (959x539 against 960x540 gives Preview), and a window inside another is
    // Preview; without it, an explicit window gives Wallpaper at 1920x1080 top level and 1200x900
    // inside but Preview at 320x240 inside.
    for (const Case& c : cases) {
        SCommandLine line;
        ParseCommandLine(int(c.args.size()), c.args.data(), c.variable, &line);
        EXPECT_EQ(ChooseHostedMode(line, c.width, c.height, 1920, 1080, c.topLevel), c.mode)
            << line.text << " " << c.width << "x" << c.height << (c.topLevel ? " top-level" : " inside");
    }
}

// "--output" and its name come out of the text in the two-argument or the "=" form; after a "+"
// word it belongs to that configuration line, and without a name it stays in the text with no
// output given.
TEST(CommandLineTest, OutputIsTakenOutOfTheSwitch) {
    struct Case {
        std::vector<const char*> args;
        const char* output;   // null: none given
        const char* text;
        int mode;
    } cases[] = {
        {{"/w", "--output", "HEADLESS-1", "+t_max_fps", "10"}, "HEADLESS-1", "/w", Wallpaper},
        {{"--output=DP-2", "/w"}, "DP-2", "/w", Wallpaper},
        {{"/w", "+g_x", "--output", "DP-1"}, nullptr, "/w", Wallpaper},   // a configuration line's word
        {{"/w", "--output"}, nullptr, "/w --output", Wallpaper},           // no name: left as it was
    };
    for (const Case& c : cases) {
        SCommandLine line;
        ParseCommandLine(int(c.args.size()), c.args.data(), nullptr, &line);
        EXPECT_EQ(line.outputGiven, c.output != nullptr) << c.text;
        if (c.output) {
            EXPECT_STREQ(line.output, c.output);
        }
        EXPECT_STREQ(line.text, c.text);
        EXPECT_EQ(line.runMode, c.mode) << c.text;
        // Every case here is a wallpaper run, and each one reports desktop.
        EXPECT_TRUE(line.desktop) << c.text;
    }
}

TEST(CommandLineTest, ConfigurationLinesFollowTheSwitch) {
    // Each "+name" starts a configuration line and the arguments up to the next "+" join it with
    // single spaces; "+exit" alone is a line of just its name, and the text keeps only the switch.
    const char* args[] = {"/s", "+t_max_frames", "100", "+exit", "+g_user_soundtrack_path", "a", "b"};
    SCommandLine line;
    ParseCommandLine(7, args, nullptr, &line);
    EXPECT_STREQ(line.text, "/s");
    ASSERT_EQ(line.overrideCount, 3);
    EXPECT_STREQ(line.overridePointers[0], "t_max_frames 100");
    EXPECT_STREQ(line.overridePointers[1], "exit");
    EXPECT_STREQ(line.overridePointers[2], "g_user_soundtrack_path a b");
}

// One argument after "+name" is the whole value, as the configuration reads it.
TEST(CommandLineTest, OneArgumentIsTheWholeValue) {
    // 3 + 240 + 6 = 249 characters, with a space near its end.
    const std::string longName = "/m/" + std::string(240, 'y') + " z.mp3";
    struct Case {
        const char* argument;
        std::string value;
    } cases[] = {
        {"/home/me/My Music/song.mp3", "/home/me/My Music/song.mp3"},
        {"\"/home/me/My Music/song.mp3\"", "/home/me/My Music/song.mp3"},   // quoted already, as before
        {"/it's \"q\" song.mp3", "/it's \"q\" song.mp3"},
        {"/a//b c.mp3", "/a//b c.mp3"},
        {longName.c_str(), longName},
        {"0", "0"},
    };
    for (const Case& c : cases) {
        // The "+t_max_fps 0" after the value checks that the value's one argument ends its line
        // and the next "+" starts a new one.
        const char* args[] = {"/s", "+g_user_soundtrack_path", c.argument, "+t_max_fps", "0"};
        SCommandLine line;
        ParseCommandLine(5, args, nullptr, &line);
        ASSERT_EQ(line.overrideCount, 2) << c.argument;
        EXPECT_STREQ(line.overridePointers[1], "t_max_fps 0");
        char name[kMaxConfigLine], value[kMaxConfigLine];
        // SplitLine reads the line as the configuration does, so a value with spaces, quotes, an
        // apostrophe or a doubled slash must come back whole, and an argument already quoted is
        // not quoted twice.
        ASSERT_TRUE(CConfig::SplitLine(line.overridePointers[0], name, value));
        EXPECT_STREQ(name, "g_user_soundtrack_path");
        EXPECT_EQ(std::string(value), c.value) << line.overridePointers[0];
    }
}

TEST(CommandLineTest, WindowNumbers) {
    // Leading spaces and a plus sign are skipped and reading stops at the first non-digit; no
    // digits, a minus sign or a null pointer give 0.
    EXPECT_EQ(ReadWindowNumber("  42abc"), 42u);
    EXPECT_EQ(ReadWindowNumber("+7"), 7u);
    EXPECT_EQ(ReadWindowNumber("abc"), 0u);
    EXPECT_EQ(ReadWindowNumber("-5"), 0u);
    EXPECT_EQ(ReadWindowNumber(nullptr), 0u);
    // X window ids are 32 bits: a larger number names no window, however it would wrap.
    EXPECT_EQ(ReadWindowNumber("4294967294"), 4294967294u);
    EXPECT_EQ(ReadWindowNumber("0xfffffffe"), 0xfffffffeu);
    // Cut to 32 bits, 4294968589 is 2^32 + 1293, window 1293, and 0x100000001 is window 1; each of
    // the four instead gives kNoSuchWindow.
    for (const char* large : {"4294968589", "18446744073709551617", "0x100000001", "0x10000000000000001"})
        EXPECT_EQ(ReadWindowNumber(large), kNoSuchWindow) << large;
}

}  // namespace
