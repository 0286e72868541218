// Configuration variables and commands: the line interpreter, defaults and
// resets, commands, the name index, and the configuration file on disk.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include "app/garden_scene.h"
#include "engine/core/config.h"
#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"
#include "engine/files/config_file.h"
#include "engine/files/file_manager.h"
#include "engine/platform/sys_files.h"
#include "tests/support/core_managers.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/run_program.h"

namespace {


// Exercises the configuration store through a fixture that starts the core managers, so each test
// gets a fresh CConfig with the engine's entries already registered and a folder to hold
// Lumeria.ini. Tests push values in through ExecuteLine, Load and SetCommandLines, then read them
// back as text through ValueText, so checks compare formatted strings such as "0.1000" for reals.
// A triggered reset_config takes effect only at the next Frame, and that reset also returns
// triggered commands to idle. What Save writes depends on which entries are archived, which ones
// command-line lines replaced, and which foreign lines Load saw. The hash table and the two
// parsers are also tested on their own, outside the fixture.
class ConfigTest : public ::testing::Test {
protected:
    // The flags select which managers Start brings up; the config comes up with the engine entries
    // already registered, as the first test's count shows.
    void SetUp() override { core.Start("Lumeria", kCoreFiles | kCoreConfig); }
    // Registers the scene's g_ entries after the engine's, so they take the next indices and
    // follow them in saved files; a test must call this before it executes or loads lines that
    // name those entries.
    void AddSceneRows() { scene.AddVariables(&config); }
    // Gives any entry's current value as text; commands and unknown names give an empty string.
    std::string Value(const char* name) { return config.ValueText(name); }
    // Errors whose text contains text (the store keeps the decorated line).
    int CountErrors(const char* text) { return core.CountReports(text, 2); }
    // Tests compare this total before and after a call to count the kind-2 reports that call
    // added.
    int ErrorCount() { return core.CountReports("", 2); }

    // Declared first because the members below are initialized from it in declaration order;
    // moving it lower would read core before it is constructed.
    CCoreManagers     core;
    const std::string folder = core.folder.Path();
    // The file that Load and Save use here; tests write it directly to stage input and read it
    // back to check output.
    const std::string ini = folder + "/Lumeria.ini";
    CMessageManager&  messages = core.messages;
    CMemoryManager&   memory = core.memory;
    CFileManager&     files = core.files;
    CConfig&          config = core.config;
    CGardenScene scene;
};

// Pins the exact registration order, kind, flags and default text of every engine entry, so
// adding, removing or reordering an engine entry fails here.
TEST_F(ConfigTest, EngineEntriesInOrderWithDefaults) {
    struct SRow {
        const char* name;
        int32_t     kind;
        bool        readOnly, archived;
        const char* value;
    };
    const SRow rows[] = {
        {"reset_config", kConfigCommand, false, false, ""},
        {"s_stop_engine", kConfigFlag, true, false, "0"},
        {"v_resolutin", kConfigText, false, true, "800x600"},
        {"v_bpp", kConfigInteger, false, true, "32"},
        {"v_fullscreen", kConfigFlag, false, true, "1"},
        {"v_frequency", kConfigInteger, false, true, "85"},
        {"v_brightness", kConfigReal, false, true, "0.1000"},
        {"v_vsync", kConfigFlag, false, true, "1"},
        {"change_video_mode", kConfigCommand, false, false, ""},
        {"r_cast_shadows", kConfigFlag, false, true, "1"},
        {"r_show_octree_nodes", kConfigFlag, false, true, "0"},
        {"r_show_faces_edges", kConfigFlag, false, true, "0"},
        {"r_show_faces_normals", kConfigFlag, false, true, "0"},
        {"r_texture_anisotropy", kConfigReal, false, true, "1.0000"},
        {"c_invert_mouse", kConfigFlag, false, true, "0"},
        {"c_smooth_mouse", kConfigFlag, false, true, "1"},
        {"c_mouse_sensitivity", kConfigReal, false, true, "0.0100"},
        {"sc_take_screenshot", kConfigCommand, false, false, ""},
        {"sc_take_screenshot_igf", kConfigCommand, false, false, ""},
        {"sc_take_screenshot_tga", kConfigCommand, false, false, ""},
        {"sc_take_screenshot_jpg", kConfigCommand, false, false, ""},
        {"sc_take_screenshot_format", kConfigInteger, false, true, "1"},
        {"sc_start_movie_record", kConfigCommand, false, false, ""},
        {"sc_stop_movie_record", kConfigCommand, false, false, ""},
        {"t_engine_speed", kConfigReal, false, false, "1.0000"},
        {"exit", kConfigCommand, false, false, ""},
        {"t_max_frames", kConfigInteger, false, false, "0"},
        {"t_fixed_frame_time", kConfigReal, false, false, "0.0000"},
        {"s_random_seed", kConfigInteger, false, false, "0"},
        {"t_max_fps", kConfigInteger, false, true, "30"},
        {"sc_movie_codec", kConfigText, false, true, "mjpeg"},
        {"r_log_counters", kConfigFlag, false, false, "0"},
        {"r_static_backdrop", kConfigFlag, false, true, "1"},
    };
    // 33 rows, and GetCount must match exactly, so an extra engine registration stops the test
    // before any row is compared.
    const int n = int(sizeof(rows) / sizeof(rows[0]));
    ASSERT_EQ(config.GetCount(), n);
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(rows[i].name);
        const SConfigCommand* e = config.GetEntry(i);
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->name, rows[i].name);
        EXPECT_EQ(e->kind, rows[i].kind);
        // Compared through != 0, so any nonzero flag value counts as set.
        EXPECT_EQ(e->readOnly != 0, rows[i].readOnly);
        EXPECT_EQ(e->archived != 0, rows[i].archived);
        // Find resolves a name to its registration index, so each row's position is also its
        // expected index.
        EXPECT_EQ(config.Find(rows[i].name), i);
        EXPECT_EQ(Value(rows[i].name), rows[i].value);
        // An untriggered command counts as idle and a variable never does, so IsIdle is true
        // exactly for the command rows.
        EXPECT_EQ(config.IsIdle(rows[i].name), rows[i].kind == kConfigCommand);
    }
    // The values block is the storage behind the entries.
    const SEngineValues* v = config.GetValues();
    // Entries write through to this block, so these fields hold the same defaults as the texts
    // above.
    EXPECT_STREQ(v->v_resolutin, "800x600");
    EXPECT_EQ(v->v_bpp, 32);
    EXPECT_FLOAT_EQ(v->c_mouse_sensitivity, 0.01f);
    EXPECT_EQ(v->t_max_fps, 30);
    EXPECT_STREQ(v->sc_movie_codec, "mjpeg");
    EXPECT_FALSE(v->s_stop_engine);
}

// Cases run in order on one config, so a case that changes nothing expects the value the one
// before it left: after "v_bpp 16\r", both missing-value lines leave 16.
TEST_F(ConfigTest, ExecuteLineResultsAndValues) {
    AddSceneRows();
    struct SCase {
        const char* line;
        int         result;
        const char* name;    // entry to inspect afterwards
        const char* value;   // its value text afterwards
    };
    // Integers stop at the first non-digit ("12abc" gives 12, "x" gives 0); a flag becomes 1 only
    // for a positive number, so -1 and "yes" give 0 and 2 gives 1; the value is the first word, so
    // a path with a space keeps "/home/me/My"; a doubled backslash after the value ends it, while
    // one in front of the name is passed over.
    const SCase cases[] = {
        {"v_bpp 16", kConfigApplied, "v_bpp", "16"},
        {"  V_BPP\t\t24   ", kConfigApplied, "v_bpp", "24"},
        {"v_bpp 16\r", kConfigApplied, "v_bpp", "16"},
        {"v_bpp", kConfigMissingValue, "v_bpp", "16"},
        {"v_bpp   ", kConfigMissingValue, "v_bpp", "16"},
        {"v_bpp 12abc", kConfigApplied, "v_bpp", "12"},
        {"v_bpp x", kConfigApplied, "v_bpp", "0"},
        {"\\\\v_bpp 8", kConfigApplied, "v_bpp", "8"},
        {"v_fullscreen -1", kConfigApplied, "v_fullscreen", "0"},
        {"v_fullscreen 2", kConfigApplied, "v_fullscreen", "1"},
        {"v_fullscreen yes", kConfigApplied, "v_fullscreen", "0"},
        {"s_stop_engine 1", kConfigReadOnly, "s_stop_engine", "0"},
        {"s_stop_engine", kConfigMissingValue, "s_stop_engine", "0"},
        {"no_such_entry 1", kConfigUnknownName, "v_bpp", "8"},
        {"", kConfigEmptyLine, "v_bpp", "8"},
        {" \t \r", kConfigEmptyLine, "v_bpp", "8"},
        {"v_brightness 0.25", kConfigApplied, "v_brightness", "0.2500"},
        {"v_brightness -1.5e-1", kConfigApplied, "v_brightness", "-0.1500"},
        {"v_resolutin 1024x768 trailing words", kConfigApplied, "v_resolutin", "1024x768"},
        {"v_resolutin 640x480\\\\rest", kConfigApplied, "v_resolutin", "640x480"},
        {"g_user_soundtrack_path C:\\Music\\My.mp3", kConfigApplied, "g_user_soundtrack_path", "C:\\Music\\My.mp3"},
        {"g_user_soundtrack_path /home/me/My Music/a.mp3", kConfigApplied, "g_user_soundtrack_path",
         "/home/me/My"},
        {"g_user_soundtrack_path dir\\", kConfigApplied, "g_user_soundtrack_path", "dir\\"},
        {"g_user_soundtrack_path 100%s%n.mp3", kConfigApplied, "g_user_soundtrack_path", "100%s%n.mp3"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.line);
        // ExecuteLine returns a status instead of reporting, and the read-only, missing-value and
        // unknown-name cases leave the stored value untouched.
        EXPECT_EQ(config.ExecuteLine(c.line), c.result);
        EXPECT_EQ(Value(c.name), c.value);
    }
    // Percent signs reach the owner's field unchanged, so the value is stored as plain text, never
    // used as a format.
    EXPECT_EQ(scene.g_user_soundtrack_path, std::string("100%s%n.mp3"));
    EXPECT_EQ(ErrorCount(), 0) << "bad lines are never reported";
}

TEST_F(ConfigTest, ExecuteLineReportsTheNameItRead) {
    // Pre-filled so the checks prove ExecuteLine overwrites the buffer on every result, clearing
    // it for an empty line.
    char name[kMaxText] = "stale";
    // The name comes back as read, in its original case and cut at the tab, even when no entry
    // matches.
    EXPECT_EQ(config.ExecuteLine("  No_Such\tvalue", name, sizeof(name)), kConfigUnknownName);
    EXPECT_STREQ(name, "No_Such");
    EXPECT_EQ(config.ExecuteLine("V_Bpp 16", name, sizeof(name)), kConfigApplied);
    EXPECT_STREQ(name, "V_Bpp");
    EXPECT_EQ(config.ExecuteLine("   ", name, sizeof(name)), kConfigEmptyLine);
    EXPECT_STREQ(name, "");
    // A value longer than the text size is cut, not overrun.
    std::string longLine = "v_resolutin " + std::string(600, 'x');
    EXPECT_EQ(config.ExecuteLine(longLine.c_str()), kConfigApplied);
    EXPECT_EQ(Value("v_resolutin"), std::string(kMaxText - 1, 'x'));
}

TEST_F(ConfigTest, CommandsTriggerAndBecomeIdle) {
    EXPECT_TRUE(config.IsIdle("exit"));
    // Names match in any case, and anything after a command name is ignored; executing a command
    // triggers it instead of storing a value.
    EXPECT_EQ(config.ExecuteLine("EXIT with words after"), kConfigApplied);
    EXPECT_FALSE(config.IsIdle("exit"));
    // ClearTrigger returns the command to idle at once, without waiting for a Frame.
    config.ClearTrigger("exit");
    EXPECT_TRUE(config.IsIdle("exit"));
    config.Trigger("sc_take_screenshot");
    EXPECT_FALSE(config.IsIdle("sc_take_screenshot"));
    // Names are matched whole, so triggering sc_take_screenshot leaves the longer names sharing
    // its prefix idle.
    EXPECT_TRUE(config.IsIdle("sc_take_screenshot_tga"));

    // Unknown names: Trigger does nothing, IsIdle answers 0, ValueText is empty.
    config.Trigger("no_such_command");
    // An unknown name answers false, the same as a triggered command, so a false answer alone does
    // not prove the name exists.
    EXPECT_FALSE(config.IsIdle("no_such_command"));
    EXPECT_STREQ(config.ValueText("no_such_command"), "");
    EXPECT_STREQ(config.ValueText("exit"), "");
    // Indices outside [0, GetCount()) give an empty string.
    EXPECT_STREQ(config.ValueText(-1), "");
    EXPECT_STREQ(config.ValueText(config.GetCount()), "");
    EXPECT_EQ(config.Find("no_such_command"), -1);
}

// ExecuteLine only triggers reset_config; the next Frame restores the defaults, the scene's
// entries included, and returns the triggered commands to idle.
TEST_F(ConfigTest, ResetConfigRestoresDefaultsAtFrame) {
    AddSceneRows();
    for (const char* line : {"v_bpp 16", "v_brightness 0.5", "v_resolutin 640x480", "t_engine_speed 3",
                             "g_user_soundtrack_path /a.mp3", "g_screensaver_exist_on 1", "sc_movie_codec ffv1",
                             "sc_start_movie_record", "change_video_mode"})
        ASSERT_EQ(config.ExecuteLine(line), kConfigApplied) << line;

    config.Frame();   // nothing triggered reset_config yet
    EXPECT_EQ(Value("v_bpp"), "16");
    // A Frame with no pending reset leaves triggered commands as they are.
    EXPECT_FALSE(config.IsIdle("change_video_mode"));

    ASSERT_EQ(config.ExecuteLine("reset_config"), kConfigApplied);
    EXPECT_EQ(Value("v_bpp"), "16") << "the reset happens at the frame";
    config.Frame();
    EXPECT_EQ(Value("v_bpp"), "32");
    EXPECT_EQ(Value("v_brightness"), "0.1000");
    EXPECT_EQ(Value("v_resolutin"), "800x600");
    EXPECT_EQ(Value("t_engine_speed"), "1.0000");
    EXPECT_EQ(Value("g_user_soundtrack_path"), "");
    // Scene entries return to the defaults the scene registered them with: 3 here, an empty path
    // above.
    EXPECT_EQ(Value("g_screensaver_exist_on"), "3");
    EXPECT_EQ(Value("sc_movie_codec"), "mjpeg");
    EXPECT_TRUE(config.IsIdle("reset_config"));
    EXPECT_TRUE(config.IsIdle("sc_start_movie_record"));
    EXPECT_TRUE(config.IsIdle("change_video_mode"));
}

TEST_F(ConfigTest, ResetLeavesReadOnlyEntriesAlone) {
    int32_t locked = 0;
    // Arguments are name, kind, read-only flag, archived flag, storage and default text.
    config.Add("t_locked", kConfigInteger, true, true, &locked, "5");
    EXPECT_EQ(locked, 5) << "adding applies the default even to a read-only entry";
    locked = 9;   // its owner changes it
    // ResetAll passes over read-only entries, so the owner's own value survives; ExecuteLine then
    // refuses the entry with kConfigReadOnly and leaves the storage alone.
    config.ResetAll();
    EXPECT_EQ(locked, 9);
    EXPECT_EQ(config.ExecuteLine("t_locked 1"), kConfigReadOnly);
    EXPECT_EQ(locked, 9);
}

TEST_F(ConfigTest, FullEntryTableRefusesTheEntry) {
    // Static because the config keeps the address of each slot and writes through it later, as the
    // X_VAR_0 line shows.
    static int32_t storage[CConfig::kMaxEntries];
    char name[32];
    int i = 0;
    // The engine entries already use part of the table, so the loop stops on GetCount rather than
    // a fixed count; i ends as the number this loop added.
    while (config.GetCount() < CConfig::kMaxEntries) {
        snprintf(name, sizeof(name), "x_var_%d", i);
        config.Add(name, kConfigInteger, false, false, &storage[i], "7");
        ++i;
    }
    EXPECT_EQ(CountErrors("Failed to create config command"), 0);
    int32_t extra = -123;
    config.Add("x_one_too_many", kConfigInteger, false, false, &extra, "7");
    EXPECT_EQ(CountErrors("Failed to create config command"), 1);
    EXPECT_EQ(config.GetCount(), CConfig::kMaxEntries);
    EXPECT_EQ(config.Find("x_one_too_many"), -1);
    EXPECT_EQ(extra, -123) << "the refused entry's storage keeps what it held";
    EXPECT_EQ(config.ExecuteLine("x_one_too_many 1"), kConfigUnknownName);
    // Entries added before the table filled are all reachable.
    EXPECT_EQ(config.ExecuteLine("X_VAR_0 99"), kConfigApplied);
    EXPECT_EQ(storage[0], 99);
    snprintf(name, sizeof(name), "x_var_%d", i - 1);
    // The last entry added sits at the table's final index, kMaxEntries - 1.
    EXPECT_EQ(config.Find(name), CConfig::kMaxEntries - 1);
}

TEST_F(ConfigTest, ShutdownIsSafeAnyTimeAndInertAfterwards) {
    // Shutdown may be repeated and may run on a config whose Init never ran; afterwards lookups
    // fail and Save writes no file.
    config.Shutdown();
    config.Shutdown();
    EXPECT_EQ(config.Find("v_bpp"), -1);
    EXPECT_EQ(config.ExecuteLine("v_bpp 16"), kConfigUnknownName);
    config.Frame();
    config.Save();
    EXPECT_FALSE(std::ifstream(ini).good());

    CConfig never;   // Init never ran
    never.Shutdown();
    EXPECT_FALSE(never.IsIdle("exit"));
}

// ---------------------------------------------------------------------------
// The name index

TEST(ConfigHashTest, HashWeightsTheFirst32CharactersIgnoringCase) {
    CMessageManager messages;
    CMemoryManager memory;
    memory.Init(&messages);
    CHashTable table;
    // Init takes the message and memory managers and the slot count; Hash is a weighted sum of
    // character codes taken modulo that count.
    table.Init(&messages, &memory, 2048);
    // For "ab": 97 * 1 + 98 * 3 = 391, below 2048, so the slot is 391; "abcde" adds 99 * 5, 100 *
    // 7 and 101 * 11 for 2697, which wraps to 649.
    EXPECT_EQ(table.Hash("ab"), (97 * 1 + 98 * 3) % 2048);
    EXPECT_EQ(table.Hash("AB"), table.Hash("ab"));
    EXPECT_EQ(table.Hash("abcde"), (97 * 1 + 98 * 3 + 99 * 5 + 100 * 7 + 101 * 11) % 2048);
    // Characters after the 32nd do not count.
    std::string base(32, 'q');
    EXPECT_EQ(table.Hash((base + "x").c_str()), table.Hash((base + "yz").c_str()));
    // The 32nd weight is 131: one step in the 32nd character moves the sum by 131.
    std::string a = std::string(31, 'a') + "a", b = std::string(31, 'a') + "b";
    // Adding 2048 before the remainder keeps the difference non-negative when b's sum wrapped past
    // the table size and a's did not.
    EXPECT_EQ((table.Hash(b.c_str()) - table.Hash(a.c_str()) + 2048) % 2048, 131);
    table.Shutdown();
    memory.Shutdown();
}

TEST(ConfigHashTest, NonAsciiKeysStayInsideTheTable) {
    CMessageManager messages;
    CMemoryManager memory;
    memory.Init(&messages);
    CHashTable table;
    // One table object is reinitialized for each size, so Shutdown has to end every pass before
    // the next Init.
    for (int slots : {2048, 7, 1}) {
        SCOPED_TRACE(slots);
        table.Init(&messages, &memory, slots);
        const char* keys[] = {"\xff", "\x80\x80\x80\x80\x80\x80\x80\x80", "\xc3\xa9t\xc3\xa9"};
        for (const char* key : keys) {
            // Bytes above 127 can make the sum negative, and a one-slot table allows only slot 0,
            // so Hash must fold every result into [0, slots).
            int h = table.Hash(key);
            EXPECT_GE(h, 0);
            EXPECT_LT(h, slots);
        }
        if (slots == 2048) {
            EXPECT_EQ(table.Hash("\xff"), 2047) << "-1 taken as a non-negative remainder";
        }
        // Insert and Find must agree on the slot of such a key, or the stored value would not be
        // found.
        table.Insert(keys[0], 41);
        EXPECT_EQ(table.Find(keys[0]), 41);
        table.Shutdown();
    }
    memory.Shutdown();
}

TEST(ConfigHashTest, CollisionsWrapAndAFullTableRefusesTheKey) {
    CCoreManagers core;
    core.Start("HashTest", 0);
    CMessageManager& messages = core.messages;
    CMemoryManager& memory = core.memory;
    CHashTable table;
    // Four slots for four keys: a colliding key moves on, wrapping past the end, until the table
    // is full.
    table.Init(&messages, &memory, 4);
    const char* keys[] = {"alpha", "beta", "gamma", "delta"};
    for (int i = 0; i < 4; ++i) table.Insert(keys[i], i);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(table.Find(keys[i]), i) << keys[i];
    EXPECT_EQ(table.Find("GAMMA"), 2);
    EXPECT_EQ(table.Find("epsilon"), -1) << "a full table is searched once round, not forever";

    // Inserting into a full table stores exactly one kind-2 message, drops the new key and leaves
    // the existing keys findable.
    int before = messages.GetStoreCount();
    table.Insert("epsilon", 4);
    ASSERT_EQ(messages.GetStoreCount(), before + 1);
    EXPECT_EQ(messages.GetStoredKind(before), 2);
    EXPECT_NE(strstr(messages.GetStoredText(before), "Hash Table (size is 4): buffer buffer is overflowed"), nullptr)
        << messages.GetStoredText(before);
    EXPECT_EQ(table.Find("epsilon"), -1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(table.Find(keys[i]), i) << keys[i];
    table.Shutdown();
}

TEST(ConfigParseTest, IntegersAndReals) {
    const struct {
        const char* text;
        int32_t     value;
    } integers[] = {
        {"", 0},      {"abc", 0},          {"-12x", -12},      {"+7", 7},
        {"  42", 42}, {"3.9", 3},          {"- 5", 0},         {"99999999999", INT32_MAX},
        {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN}, {"-99999999999", INT32_MIN},
    };
    // Leading spaces and one sign are accepted, reading stops at the first non-digit, a space
    // after the sign gives 0, and results beyond int32 clamp, so "99999999999" gives INT32_MAX.
    for (const auto& c : integers) EXPECT_EQ(ConfigParseInteger(c.text), c.value) << c.text;

    const struct {
        const char* text;
        float       value;
    } reals[] = {
        {"1.5", 1.5f}, {"-2e3", -2000.0f}, {".5", 0.5f},  {"5.", 5.0f},   {"1e", 1.0f},   {"2.5E+1x", 25.0f},
        {"e5", 0.0f},  {"nan", 0.0f},      {"inf", 0.0f}, {"0x10", 0.0f}, {"-", 0.0f},    {"1e-999", 0.0f},
        {"1e999", FLT_MAX}, {"-1e39", -FLT_MAX},
    };
    // A dangling exponent is dropped ("1e" gives 1), words and hex forms give 0, overflow clamps
    // to FLT_MAX with its sign, and underflow gives 0.
    for (const auto& c : reals) EXPECT_EQ(ConfigParseReal(c.text), c.value) << c.text;
}

// ---------------------------------------------------------------------------
// The configuration file

TEST_F(ConfigTest, LoadAppliesTheFileOverFreshDefaults) {
    AddSceneRows();
    config.ExecuteLine("v_frequency 60");        // not in the file: back to its default
    config.ExecuteLine("sc_start_movie_record");   // a triggered command becomes idle
    // Mixed CRLF and LF endings, a trailing // comment, a blank line, an unknown name, a read-only
    // entry and a command; none of them is reported.
    WriteFileText(ini,
             "// written by hand\r\n"
             "v_bpp 16\r\n"
             "v_brightness 0.3 // brighter\n"
             "   \n"
             "no_such_entry 5\n"
             "g_user_soundtrack_path /music/a.mp3\n"
             "s_stop_engine 1\n"
             "exit\n"
             "g_screensaver_exist_on 2");   // no line feed at the end
    // Load returns entries to their defaults and commands to idle before applying the file, so
    // earlier values survive only if the file names them.
    config.Load();
    EXPECT_EQ(Value("v_bpp"), "16");
    EXPECT_EQ(Value("v_brightness"), "0.3000");
    EXPECT_EQ(Value("v_frequency"), "85");
    EXPECT_EQ(Value("g_user_soundtrack_path"), "/music/a.mp3");
    EXPECT_EQ(Value("g_screensaver_exist_on"), "2");
    // s_stop_engine is read-only, so its file line is skipped without a report.
    EXPECT_EQ(Value("s_stop_engine"), "0");
    EXPECT_FALSE(config.IsIdle("exit")) << "a command named in the file is triggered at load";
    EXPECT_TRUE(config.IsIdle("sc_start_movie_record"));
    EXPECT_EQ(ErrorCount(), 0);

    // The comment-only first line is empty once the line reader has cut it.
    CFile file;
    // Reads the file's first line with CFile::ReadLine and hands it to ExecuteLine to check what
    // that reader passes on.
    ASSERT_TRUE(files.Open(&file, config.GetFilePath(), kFileReadText, false));
    EXPECT_EQ(config.ExecuteLine(file.ReadLine()), kConfigEmptyLine);
}

TEST_F(ConfigTest, MissingFileLoadsSilentlyWithDefaults) {
    config.ExecuteLine("v_bpp 16");
    int before = messages.GetStoreCount();
    // With no Lumeria.ini, Load stores no message but still resets, so v_bpp falls back from 16 to
    // 32.
    config.Load();
    EXPECT_EQ(messages.GetStoreCount(), before);
    EXPECT_EQ(Value("v_bpp"), "32");
}

TEST_F(ConfigTest, SaveWritesArchivedVariablesInOrder) {
    AddSceneRows();
    for (const char* line : {"v_bpp 16", "t_engine_speed 2", "t_max_frames 9", "c_mouse_sensitivity 0.02",
                             "g_user_soundtrack_path /m/100%d.mp3", "g_screensaver_exist_on 1", "exit"})
        ASSERT_EQ(config.ExecuteLine(line), kConfigApplied) << line;
    // One "name value" line per archived variable, in registration order, scene entries after
    // engine ones; commands and non-archived variables such as t_engine_speed and t_max_frames are
    // left out.
    config.Save();
    EXPECT_EQ(ReadFileText(ini),
              "v_resolutin 800x600\n"
              "v_bpp 16\n"
              "v_fullscreen 1\n"
              "v_frequency 85\n"
              "v_brightness 0.1000\n"
              "v_vsync 1\n"
              "r_cast_shadows 1\n"
              "r_show_octree_nodes 0\n"
              "r_show_faces_edges 0\n"
              "r_show_faces_normals 0\n"
              "r_texture_anisotropy 1.0000\n"
              "c_invert_mouse 0\n"
              "c_smooth_mouse 1\n"
              "c_mouse_sensitivity 0.0200\n"
              "sc_take_screenshot_format 1\n"
              "t_max_fps 30\n"
              "sc_movie_codec mjpeg\n"
              "r_static_backdrop 1\n"
              "g_mute 0\n"
              "g_play_original_soundtrack 1\n"
              "g_user_soundtrack_path /m/100%d.mp3\n"
              "g_screensaver_exist_on 1\n");
    EXPECT_EQ(ErrorCount(), 0);

    // What was saved reads back to the same values.
    config.ResetAll();
    config.Load();
    EXPECT_EQ(Value("v_bpp"), "16");
    EXPECT_EQ(Value("c_mouse_sensitivity"), "0.0200");
    EXPECT_EQ(Value("g_user_soundtrack_path"), "/m/100%d.mp3");
    EXPECT_EQ(Value("g_screensaver_exist_on"), "1");
    EXPECT_EQ(Value("t_engine_speed"), "1.0000") << "not archived: keeps its default";
}

TEST_F(ConfigTest, SaveWithoutAFolderAndFailedSave) {
    // Without a configuration folder the file is named after the application alone.
    CConfig bare;
    // Init takes the managers, the file access, the configuration folder or nullptr, and the
    // application name that names the file.
    bare.Init(&messages, &memory, ConfigFileAccess(&files), nullptr, "Bare");
    EXPECT_STREQ(bare.GetFilePath(), "Bare.ini");
    bare.Shutdown();

    // A folder that cannot be created: the file error is reported.
    std::string blocker = folder + "/blocker";
    // A regular file where the folder should be makes opening Lumeria.ini inside it fail.
    WriteFileText(blocker, "a file, not a folder");
    CConfig blocked;
    blocked.Init(&messages, &memory, ConfigFileAccess(&files), blocker.c_str(), "Lumeria");
    int before = ErrorCount();
    blocked.Save();
    EXPECT_EQ(ErrorCount(), before + 1);
    // The reported path joins folder and file name with a backslash, so the expected text is built
    // the same way.
    std::string expected = "Failed to open " + blocker + "\\Lumeria.ini file";
    EXPECT_EQ(CountErrors(expected.c_str()), 1);
    blocked.Shutdown();

#ifndef _WIN32   // no file size limit for a process on Windows
    // A disk that fills up while the file is written: the save is reported
    // and the file keeps what it held.
    WriteFileText(ini, "v_bpp 16\n");
    {
        // Caps the process's file size while full is in scope; the saved text runs well past 64
        // bytes, so the write fails partway.
        CFileSizeLimit full(64);
        ASSERT_TRUE(full.Active());
        before = ErrorCount();
        config.Save();
    }
    EXPECT_EQ(ErrorCount(), before + 1);
    EXPECT_EQ(CountErrors("Failed to write "), 1);
    EXPECT_EQ(CountErrors("Lumeria.ini\" file"), 1);
    // The failed Save leaves the previous file content in place.
    EXPECT_EQ(ReadFileText(ini), "v_bpp 16\n");
#endif
}

// ---------------------------------------------------------------------------
// Command-line lines and keeping the user's settings

TEST_F(ConfigTest, CommandLinesFollowEveryLoadAndResetAndSaveWhatTheyReplaced) {
    AddSceneRows();
    // A path as long as a line can carry: it comes back whole.
    const std::string pathLine = "g_user_soundtrack_path /m/" + std::string(255 - 26, 'a');
    WriteFileText(ini, "v_frequency 70\nv_bpp 24\nt_max_fps 30\n" + pathLine + "\n");
    const char* lines[] = {"v_frequency 60", "t_max_frames 5", "g_user_soundtrack_path /tmp/x.mp3",
                           "v_frequency 75", "t_max_fps 10", "no_such_entry 1"};
    // The lines are kept and applied, in the order given, after the file on every Load and after
    // each reset.
    config.SetCommandLines(lines, 6);
    config.Load();
    EXPECT_EQ(Value("v_frequency"), "75") << "the last of two lines wins";
    EXPECT_EQ(Value("t_max_frames"), "5");
    EXPECT_EQ(Value("g_user_soundtrack_path"), "/tmp/x.mp3");
    config.ExecuteLine("t_max_frames 0");
    config.Load();
    EXPECT_EQ(Value("t_max_frames"), "5") << "a second load applies them again";
    config.ExecuteLine("reset_config");
    config.Frame();
    EXPECT_EQ(Value("t_max_frames"), "5") << "so does a reset";
    config.Load();

    // A value its owner changed after the line (a clamp, a fallback) is the
    // line's all the same: the file keeps what the line replaced.
    config.GetValues()->t_max_fps = 20;
    config.GetValues()->v_frequency = 60;
    config.Save();
    const std::string saved = ReadFileText(ini);
    EXPECT_NE(saved.find("\nv_frequency 70\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\nv_bpp 24\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\nt_max_fps 30\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\n" + pathLine + "\n"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("t_max_frames"), std::string::npos) << "not archived";
    EXPECT_EQ(saved.find("no_such_entry"), std::string::npos) << "a command-line line is never kept";
}

TEST_F(ConfigTest, ResetInTheFileThenACommandLineSavesTheDefaultTheLineReplaced) {
    WriteFileText(ini, "v_bpp 24\nreset_config\n");
    const char* lines[] = {"v_bpp 16", "t_max_frames 3"};
    config.SetCommandLines(lines, 2);
    // Load applies the file's v_bpp 24, triggers reset_config, then applies the command lines,
    // giving 16.
    config.Load();
    EXPECT_EQ(Value("v_bpp"), "16");
    // The reset restores defaults and then reapplies the command lines, so the value the v_bpp
    // line replaces is now the default 32, and that is what Save writes instead of the file's 24.
    config.Frame();   // the file's reset_config
    EXPECT_EQ(Value("v_bpp"), "16");
    EXPECT_EQ(Value("t_max_frames"), "3") << "the reset keeps the command line";
    config.Save();
    std::string saved = ReadFileText(ini);
    EXPECT_NE(saved.find("\nv_bpp 32\n"), std::string::npos) << saved;
}

TEST_F(ConfigTest, SavingKeepsForeignLinesAndNeverWritesALineTheReaderCuts) {
    // The scene has not added its entries yet: its lines are kept as they stand.
    const std::string longPath(kMaxConfigLine + 100, 'p');
    WriteFileText(ini, "v_bpp 16\ng_mute 1\nmy_note keep me  \r\n"
                       "sc_movie_codec " + longPath + " t_max_fps 5\n");
    // Names with no entry yet, g_mute and my_note, are kept as foreign lines so Save can write
    // them back.
    config.Load();
    EXPECT_EQ(Value("t_max_fps"), "30") << "the tail of a long line is no line of its own";
    EXPECT_EQ(Value("sc_movie_codec").size(), size_t(kMaxText - 1));
    config.Save();
    std::string saved = ReadFileText(ini);
    // Foreign lines come back in their file order, without trailing spaces or the CR.
    EXPECT_NE(saved.find("\ng_mute 1\nmy_note keep me\n"), std::string::npos) << saved;
    std::istringstream lines(saved);
    // Every saved line must be shorter than kMaxConfigLine so that loading it back never cuts it.
    for (std::string line; std::getline(lines, line);) EXPECT_LT(line.size(), size_t(kMaxConfigLine)) << line;

    // Once the scene's entries exist, their lines are saved as entries, once.
    AddSceneRows();
    // g_mute is now an entry, so Save must write it as an entry and drop its foreign copy.
    config.Load();
    EXPECT_EQ(Value("g_mute"), "1");
    config.Save();
    saved = ReadFileText(ini);
    // find equals rfind only if "g_mute 1" appears once.
    EXPECT_EQ(saved.find("g_mute 1\n"), saved.rfind("g_mute 1\n")) << saved;
    EXPECT_NE(saved.find("my_note keep me\n"), std::string::npos) << saved;
}

TEST_F(ConfigTest, TheFileMayBeRewrittenOnlyWhenNothingIsLost) {
    struct Case {
        const char* what;
        int         file;   // 0 none, 1 readable, 2 a folder in its place
        bool        load, finish, canSave;
    } cases[] = {
        {"never loaded", 1, false, true, false},
        {"entries still to come", 1, true, false, false},
        {"read", 1, true, true, true},
        {"no file", 0, true, true, true},
        {"there but unreadable", 2, true, true, false},
    };
    // Each case builds its own CConfig over a clean path; across these cases CanSave is true only
    // when Load read the file or found none and FinishRegistration has run.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        // The error_code overload removes a file or folder left by the previous case and does not
        // throw when nothing is there.
        std::filesystem::remove_all(ini, ignored);
        if (c.file == 1) WriteFileText(ini, "v_bpp 16\n");
        // A folder named Lumeria.ini exists but cannot be read as a file, so Load cannot know what
        // it held and saving is refused.
        if (c.file == 2) Sys_CreateFolder(ini.c_str());
        CConfig other;
        other.Init(&messages, &memory, ConfigFileAccess(&files), folder.c_str(), "Lumeria");
        if (c.load) other.Load();
        if (c.finish) other.FinishRegistration();
        EXPECT_EQ(other.CanSave(), c.canSave);
        other.Shutdown();
    }
}

}  // namespace
