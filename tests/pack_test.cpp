// Pack files and the file manager on real files: which pack wins, name
// matching, malformed packs, entries that lie outside their pack, the disk
// fall-back, writing, and a round trip through the zpak tool.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"
#include "engine/files/file_manager.h"
#include "engine/platform/sys_files.h"
#include "tests/support/run_program.h"
#include "tests/support/core_managers.h"

namespace {

// Writes the value as four little-endian bytes, low byte first, so 0x01020304 becomes 04 03 02 01;
// every count, offset, size and version in a pack uses this form.
std::string Le32(uint32_t value) {
    std::string bytes(4, 0);
    for (int i = 0; i < 4; ++i) bytes[size_t(i)] = char(value >> (8 * i));
    return bytes;
}

// One file to pack: a negative offset or size makes Body compute the true value, and a value of
// zero or more is written as given so a test can make an entry point outside its pack.
struct SPackedFile {
    std::string name;
    std::string content;
    int64_t offset = -1;   // forced entry values; -1: the real ones
    int64_t size = -1;
};

// The plain (not yet complemented) body: count, names, entries, contents.
std::string Body(const std::vector<SPackedFile>& files) {
    std::string names, entries, contents;
    // The directory is the 4-byte count, 8 bytes of offset and size per entry, and one length byte
    // plus the name per name; all names come first, then all entries, then all contents.
    size_t directory = 4 + files.size() * 8;
    for (const SPackedFile& f : files) directory += 1 + f.name.size();
    for (const SPackedFile& f : files) {
        names += char(f.name.size()) + f.name;
        // Offsets count from the start of the whole file: the 13-byte header (4 size, 5 magic, 4
        // version) plus the directory plus earlier contents. For one file "a.txt" holding "aaa",
        // the directory is 4+8+6=18 bytes, so its offset is 13+18=31 and the pack is 34 bytes
        // long.
        uint32_t offset = uint32_t(13 + directory + contents.size());
        entries += Le32(f.offset >= 0 ? uint32_t(f.offset) : offset);
        entries += Le32(f.size >= 0 ? uint32_t(f.size) : uint32_t(f.content.size()));
        contents += f.content;
    }
    return Le32(uint32_t(files.size())) + names + entries + contents;
}

// Header and complemented body; sizeDelta, magic and version forge the header.
std::string Seal(std::string body, int sizeDelta = 0, const std::string& magic = "ZPPAK", uint32_t version = 100) {
    // Only the body is complemented; the size field, magic and version stay plain.
    for (char& c : body) c = char(~c);
    // The size field holds the length of the whole pack, header included, shifted by sizeDelta;
    // with the "a.txt" body of 21 bytes it is 34.
    return Le32(uint32_t(int64_t(13 + body.size()) + sizeDelta)) + magic + Le32(version) + body;
}

std::string Pack(const std::vector<SPackedFile>& files) { return Seal(Body(files)); }

class PackTest : public ::testing::Test {
protected:
    void SetUp() override { core.Start("PackTest", 0); }
    // Records the message count first, so Reports only returns what this initialization and the
    // later calls logged.
    void InitFrom(const std::string& packFolder) {
        reportsBefore = messages.GetStoreCount();
        files.Init(&messages, &memory, folder.Join(packFolder).c_str());
    }
    std::string PackPath(const std::string& packFolder, int slot) const {
        // The file manager joins the folder and the pack's name as the system does.
        return folder.Join(packFolder) + Sys_PathSeparator() + "pack" + std::to_string(slot) + ".pak";
    }
    std::vector<std::string> Reports() const {
        std::vector<std::string> all;
        for (int i = reportsBefore; i < messages.GetStoreCount(); ++i) all.push_back(messages.GetStoredText(i));
        return all;
    }
    // Passes false as the last argument, so a failed open returns false and logs an error instead
    // of throwing; the marker strings differ from every content the tests store.
    std::string Contents(const char* name) {
        CFile file;
        if (!files.Open(&file, name, kFileReadBytes, false)) return "<failed>";
        std::string bytes(size_t(file.GetSize()), 0);
        if (!file.Read(bytes.data(), file.GetSize())) return "<read failed>";
        return bytes;
    }

    // core is declared first, so it is constructed before the references below bind to its
    // members.
    CCoreManagers         core;
    const CScratchFolder& folder = core.folder;
    CMessageManager&      messages = core.messages;
    CMemoryManager&       memory = core.memory;
    CFileManager&         files = core.files;
    int                   reportsBefore = 0;
};

// The one warning comes before anything that then fails to open.
TEST_F(PackTest, WithoutPacksOneWarningSaysSoAndFilesComeFromDisk) {
    folder.Write("Data/Textures/Grass.tga", "grass");
    InitFrom("install");
    EXPECT_EQ(Reports(), (std::vector<std::string>{
                             "Initialization of File Manager...\n",
                             "\nWarning: No pack file could be opened (pack0.pak to pack9.pak in " +
                                 folder.Join("install") + "): every file is read from the disk!\n\n"}));
    // Missing packs leave every slot closed, and files are then read from the disk only.
    for (int i = 0; i < CFileManager::kPackSlots; ++i) EXPECT_TRUE(files.GetPack(i).IsClosed());
    // Finding the disk file ignores case and takes backslashes as folder separators.
    EXPECT_EQ(Contents("data\\textures\\grass.TGA"), "grass");
    // -1 is what LookUp returns for a name that no loaded pack holds.
    EXPECT_EQ(files.LookUp("Data\\Textures\\Grass.tga"), -1);
}

TEST_F(PackTest, EarlierPacksWinOverLaterPacksAndPacksOverTheDisk) {
    // Two names in pack0 differ only in case; the earlier entry is the one found, so
    // "Data\\Same.txt" reads "first".
    folder.Write("install/pack0.pak", Pack({{"Data\\X.txt", "zero"}, {"Data\\Same.txt", "first"},
                                            {"Data\\same.TXT", "second"}}));
    folder.Write("install/pack3.pak", Pack({{"data\\x.txt", "three"}, {"Data\\Only3.txt", "only three"}}));
    folder.Write("Data/X.txt", "disk");
    folder.Write("Data/Disk.txt", "disk only");
    InitFrom("install");

    EXPECT_EQ(Contents("Data\\X.txt"), "zero");
    EXPECT_EQ(Contents("Data\\Same.txt"), "first");
    EXPECT_EQ(Contents("Data\\Only3.txt"), "only three");
    EXPECT_EQ(Contents("Data\\Disk.txt"), "disk only");
    // Identifiers are slot * 65536 + entry index, so X.txt at index 0 of pack0 is 0 and pack3's
    // "data\\x.txt" and the disk copy are never reached.
    EXPECT_EQ(files.LookUp("Data\\X.txt"), 0);
    // Only3.txt is entry 1 of pack3: 3 * 65536 + 1 = 196609.
    EXPECT_EQ(files.LookUp("Data\\Only3.txt"), 3 * 65536 + 1);
    EXPECT_EQ(files.LookUp("Data\\Disk.txt"), -1);

    // Slots whose pack is missing log nothing, and no warning is logged once any pack has opened.
    std::vector<std::string> expected = {
        "Initialization of File Manager...\n",
        "...Pack file " + PackPath("install", 0) + " found...\n",
        "......It contains 3 files...\n",
        "...Pack file " + PackPath("install", 3) + " found...\n",
        "......It contains 2 files...\n",
    };
    EXPECT_EQ(Reports(), expected);
}

TEST_F(PackTest, NamesMatchWithoutRegardToCaseAndWithRunsOfBackslashesAsOne) {
    // The trailing '\0' becomes part of the stored name, and "data\\textures\\zero.tga" still
    // finds it as entry 1.
    std::string stored = std::string("Data\\Textures\\Zero.tga") + '\0';   // a stored name may carry its terminator
    folder.Write("install/pack0.pak", Pack({{"Data\\Textures\\Grass.tga", "grass"}, {stored, "zero"}}));
    InitFrom("install");
    struct Case {
        const char* name;
        int32_t id;
    } cases[] = {
        {"Data\\Textures\\Grass.tga", 0},
        {"DATA\\TEXTURES\\grass.TGA", 0},
        {"Data\\\\Textures\\\\Grass.tga", 0},
        {"Data\\\\\\Textures\\Grass.tga", 0},
        {"data\\textures\\zero.tga", 1},
        {"Data\\Textures\\Grass", -1},
        {"Data\\Textures\\Grass.tga2", -1},
        {"Data/Textures/Grass.tga", -1},
        {"", -1},
    };
    // Names of a different length, forward slashes and the empty name find nothing; repeated
    // backslashes match as one.
    for (const Case& c : cases) EXPECT_EQ(files.LookUp(c.name), c.id) << c.name;
    EXPECT_EQ(Contents("Data\\\\Textures\\\\GRASS.tga"), "grass");
}

TEST_F(PackTest, MalformedPacksAreRejectedOnOneLogLineAndTheOthersStillLoad) {
    std::string good = Body({{"a.txt", "aaa"}});
    // A count of 2 and two 10-character names, with no entries or contents after them.
    std::string namesWithoutEntries = Le32(2) + std::string("\x0a" "abcdefghij" "\x0a" "klmnopqrst");
    struct Case {
        const char* what;
        std::string pack;
        std::string error;
    } cases[] = {
        {"header cut short", Seal(good).substr(0, 8), "Incorrect pack file format"},
        {"wrong magic", Seal(good, 0, "ZPPAC"), "Incorrect pack file format"},
        {"size field one byte small", Seal(good, -1), "Incorrect pack file format"},
        {"size field one byte large", Seal(good, 1), "Incorrect pack file format"},
        {"version 101", Seal(good, 0, "ZPPAK", 101), "Incorrect pack file version, current is 100"},
        {"count far beyond the size", Seal(Le32(0x7FFFFFFF) + good.substr(4)), "Incorrect pack file format"},
        {"negative count", Seal(Le32(0xFFFFFFFF) + good.substr(4)), "Incorrect pack file format"},
        {"count too large for identifiers", Seal(Le32(65537) + std::string(65537 * 9, '\0')),
         "Incorrect pack file format"},
        {"directory cut short", Seal(namesWithoutEntries), "Incorrect pack file format"},
        {"name runs past the end", Seal(Le32(1) + std::string("\xFF" "abc") + std::string(8, '\0')),
         "Incorrect pack file format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string pack = c.pack;
        // Keep a header's size field honest where the case is not about the size.
        if (c.what != std::string("size field one byte small") && c.what != std::string("size field one byte large") &&
            pack.size() >= 13)
            pack.replace(0, 4, Le32(uint32_t(pack.size())));
        // The case's index in the array names a separate folder for each case, so one case's packs
        // are never seen by another.
        std::string sub = std::string("case-") + std::to_string(&c - cases);
        folder.Write(sub + "/pack0.pak", pack);
        folder.Write(sub + "/pack1.pak", Pack({{"b.txt", "bbb"}}));
        // Init is run again for each case, so the manager is shut down before it.
        files.Shutdown();
        InitFrom(sub);

        EXPECT_TRUE(files.GetPack(0).IsClosed());
        EXPECT_FALSE(files.GetPack(1).IsClosed());
        EXPECT_EQ(Contents("b.txt"), "bbb");
        std::vector<std::string> reports = Reports();
        ASSERT_GE(reports.size(), 5u);
        EXPECT_EQ(reports[1], "...Pack file " + PackPath(sub, 0) + " found...\n");
        // The log is: initialization, pack0 found, then sometimes its file count, then the dots,
        // the error, and the line that pack1 was found.
        size_t dots = 2;   // a directory that fails after its count has that count logged first
        if (reports[dots] != "......") ++dots;
        ASSERT_LT(dots + 2, reports.size());
        EXPECT_EQ(reports[dots], "......");
        EXPECT_EQ(reports[dots + 1], "Error: " + c.error + "!\n");
        EXPECT_EQ(reports[dots + 2], "...Pack file " + PackPath(sub, 1) + " found...\n") << "spacing is back on";
    }
    // In the log the dots and the error share a line.
    std::string log = folder.Read("PackTest.html");
    EXPECT_NE(log.find("......<FONT color=\"#FF0000\">Error: Incorrect pack file format!<BR></FONT>"),
              std::string::npos);
}

TEST_F(PackTest, EmptyPacksEmptyEntriesAndEntriesOutsideThePack) {
    // An empty list gives a 17-byte pack with a count of 0, which opens as a valid pack.
    folder.Write("install/pack0.pak", Pack({}));
    // after-end points far past the end of the pack, runs-over claims 400 bytes where only 2
    // follow, and huge claims 0xFFFFFFF0 bytes starting right after the header.
    folder.Write("install/pack1.pak", Pack({{"empty.txt", ""},
                                            {"after-end.txt", "", 5000, 5},
                                            {"runs-over.txt", "xy", -1, 400},
                                            {"huge.txt", "", 13, 0xFFFFFFF0u},
                                            {"fine.txt", "fine"}}));
    InitFrom("install");
    EXPECT_FALSE(files.GetPack(0).IsClosed());
    EXPECT_EQ(files.GetPack(0).GetFileCount(), 0);
    EXPECT_EQ(Reports()[2], "......It contains 0 files...\n");

    CFile file;
    // With true the open throws on failure; here it has to succeed with a size of zero.
    ASSERT_TRUE(files.Open(&file, "EMPTY.txt", kFileReadBytes, true));
    EXPECT_EQ(file.GetSize(), 0);
    EXPECT_TRUE(file.AtEnd());

    std::string pack1 = PackPath("install", 1);
    struct Case {
        const char* name;
        int count;
    } cases[] = {{"after-end.txt", 5}, {"runs-over.txt", 400}, {"huge.txt", int(0xFFFFFFF0u)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string expected = "Failed to read " + std::to_string(c.count) + " bytes from \"" + pack1 + "\" file";
        try {
            // With true the failure has to come as an SFileErrorExceptionStruct carrying the
            // message, and the file has to be left closed.
            files.Open(&file, c.name, kFileReadBytes, true);
            ADD_FAILURE() << "no exception";
        } catch (const SFileErrorExceptionStruct& error) {
            EXPECT_EQ(std::string(error.message), expected);
        }
        EXPECT_FALSE(file.IsOpen());
        int before = messages.GetStoreCount();
        // With false the same failure is logged as "Error: ...!" and the open returns false.
        EXPECT_FALSE(files.Open(&file, c.name, kFileReadBytes, false));
        ASSERT_GT(messages.GetStoreCount(), before);
        EXPECT_NE(std::string(messages.GetStoredText(before)).find("Error: " + expected + "!"), std::string::npos);
        // A reader that reads the entry itself is refused with the same error.
        before = messages.GetStoreCount();
        SFileLocation where;
        EXPECT_FALSE(files.Locate(c.name, false, &where));
        ASSERT_GT(messages.GetStoreCount(), before);
        EXPECT_NE(std::string(messages.GetStoredText(before)).find("Error: " + expected + "!"), std::string::npos);
    }
    // The pack stays usable after the failures.
    EXPECT_EQ(Contents("fine.txt"), "fine");
    // An entry's place: its bytes, complemented, inside the pack file.
    SFileLocation where;
    // Locate gives the pack's path with the entry's offset and size there, and whether the bytes
    // are stored complemented, for code that reads the pack file itself.
    ASSERT_TRUE(files.Locate("FINE.txt", false, &where));
    EXPECT_EQ(std::string(where.path), pack1);
    EXPECT_TRUE(where.complemented);
    ASSERT_EQ(where.size, 4u);
    std::string bytes = ReadFileText(pack1).substr(where.offset, where.size);
    for (char& c : bytes) c = char(~c);
    EXPECT_EQ(bytes, "fine");
}

TEST_F(PackTest, PacksOverFourMebibytesAreReadFromDisk) {
    // The content alone is 4 << 20 = 4194304 bytes, so with its header and directory the pack is
    // larger than 4 MiB; the 'X' at 123 makes a read from the wrong offset show up.
    std::string big(4u << 20, 'b');
    big[123] = 'X';
    folder.Write("install/pack0.pak", Pack({{"big.bin", big}, {"small.txt", "small"}}));
    InitFrom("install");
    EXPECT_FALSE(files.GetPack(0).GetFile().IsInMemory());
    EXPECT_EQ(Contents("small.txt"), "small");
    EXPECT_TRUE(Contents("big.bin") == big);
}

TEST_F(PackTest, WritersCreateFoldersOnDiskAndExistenceIgnoresPacks) {
    folder.Write("install/pack0.pak", Pack({{"Data\\Packed.txt", "packed"}}));
    folder.Write("Data/Music/soundtrack.mp3", "mp3");
    InitFrom("install");

    CFile out;
    // Folders that are missing on the disk are created for a writer.
    ASSERT_TRUE(files.Open(&out, "ScreenCaptures\\Deep\\shot0000.txt", kFileWriteBytes, true));
    ASSERT_TRUE(out.Write("shot", 4));
    out.Close();
    EXPECT_EQ(folder.Read("ScreenCaptures/Deep/shot0000.txt"), "shot");

    // A name a pack holds is still written to the disk.
    ASSERT_TRUE(files.Open(&out, "Data\\Packed.txt", kFileWriteText, true));
    ASSERT_TRUE(out.WriteText("on disk"));
    out.Close();
    EXPECT_EQ(folder.Read("Data/Packed.txt"), "on disk");
    // Reading still goes to the pack, so the disk copy just written is not what Contents returns.
    EXPECT_EQ(Contents("Data\\Packed.txt"), "packed");

    struct Case {
        const char* name;
        bool exists;
    } cases[] = {
        {"Data\\Music\\soundtrack.mp3", true}, {"data\\music\\SOUNDTRACK.mp3", true}, {"Data\\Music", true},
        {"ScreenCaptures\\Deep\\shot0000.txt", true}, {"ScreenCaptures\\Deep\\shot0001.txt", false},
        {"install\\pack0.pak", true}, {"Packed-only.txt", false}, {"", false},
    };
    // pack1 is written after Init and is never loaded; FileExists is expected to look at the disk
    // only.
    folder.Write("install/pack1.pak", Pack({{"Packed-only.txt", "p"}}));
    for (const Case& c : cases) EXPECT_EQ(files.FileExists(c.name), c.exists) << c.name;
}

TEST_F(PackTest, ShutdownReleasesEveryTableAndPackFolderDefaultsToTheBaseFolder) {
    folder.Write("pack2.pak", Pack({{"in-base.txt", "base"}}));
    // Counted before Init, so Shutdown has to free every block the file manager allocated.
    int blocks = memory.GetLiveBlockCount();
    reportsBefore = messages.GetStoreCount();
    // With no pack folder, the packs are looked for in the base folder, and the log shows the bare
    // name "pack2.pak".
    files.Init(&messages, &memory, nullptr);
    EXPECT_EQ(Reports()[1], "...Pack file pack2.pak found...\n");
    EXPECT_EQ(Contents("in-base.txt"), "base");
    EXPECT_GT(memory.GetLiveBlockCount(), blocks);
    files.Shutdown();
    EXPECT_EQ(memory.GetLiveBlockCount(), blocks);
    EXPECT_EQ(files.LookUp("in-base.txt"), -1);
    files.Shutdown();   // twice is harmless
}

// ---------------------------------------------------------------------------
// zpak

const std::string kZpak = std::string(LUMERIA_BIN_DIR) + "/zpak";

TEST_F(PackTest, ZpakPacksATreeThatTheEngineReadsAndExtractsItBack) {
    std::string binary;
    // The char conversion keeps only the low byte of i * 31, so the 3000 bytes cover many byte
    // values, zero included.
    for (int i = 0; i < 3000; ++i) binary += char(i * 31);
    folder.Write("src/Data/Models/Butterfly.mlf", binary);
    folder.Write("src/Data/Lens Flares/sun.lff", "flare");
    folder.Write("src/Data/empty.txt", "");
    folder.Write("src/readme.txt", "read me");
    std::vector<std::string> create = {"create", folder.Join("install/pack0.pak"), "-C", folder.Join("src"),
                                       "Data", "readme.txt"};
    // create fails while the folder for the output does not exist; writing install/.keep creates
    // that folder.
    EXPECT_NE(RunProgram(kZpak, create).exitCode, 0) << "the output's folder does not exist yet";
    folder.Write("install/.keep", "");
    ASSERT_EQ(RunProgram(kZpak, create).exitCode, 0);
    EXPECT_EQ(RunProgram(kZpak, {"list", folder.Join("install/pack0.pak")}).exitCode, 0);

    InitFrom("install");
    ASSERT_FALSE(files.GetPack(0).IsClosed());
    // Four files: folders are walked, and the empty file is packed too.
    EXPECT_EQ(files.GetPack(0).GetFileCount(), 4);
    EXPECT_TRUE(Contents("Data\\Models\\Butterfly.mlf") == binary);
    EXPECT_EQ(Contents("DATA\\Lens Flares\\sun.lff"), "flare");
    EXPECT_EQ(Contents("Data\\empty.txt"), "");
    EXPECT_EQ(Contents("readme.txt"), "read me");

    ASSERT_EQ(RunProgram(kZpak, {"extract", folder.Join("install/pack0.pak"), folder.Join("out")}).exitCode, 0);
    EXPECT_TRUE(folder.Read("out/Data/Models/Butterfly.mlf") == binary);
    EXPECT_EQ(folder.Read("out/Data/Lens Flares/sun.lff"), "flare");
    EXPECT_EQ(folder.Read("out/readme.txt"), "read me");
    bool ok = false;
    // The ok flag separates an empty file that was extracted from one that is missing.
    EXPECT_EQ(folder.Read("out/Data/empty.txt", &ok), "");
    EXPECT_TRUE(ok);
}

TEST_F(PackTest, ZpakRefusesNamesThatLeaveTheFolderAndMalformedPacks) {
    struct Case {
        const char* what;
        std::string pack;
    } cases[] = {
        {"parent folder", Pack({{"ok.txt", "ok"}, {"..\\escaped.txt", "bad"}})},
        {"parent inside", Pack({{"Data\\..\\..\\escaped.txt", "bad"}})},
        {"absolute", Pack({{"/tmp/escaped.txt", "bad"}})},
        {"leading backslash", Pack({{"\\escaped.txt", "bad"}})},
        {"empty name", Pack({{"", "bad"}})},
        {"wrong magic", Seal(Body({{"ok.txt", "ok"}}), 0, "ZPXAK")},
        {"entry past the end", Pack({{"ok.txt", "ok", 9000, 2}})},
        {"count beyond size", Seal(Le32(1000000) + Body({}).substr(4))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        folder.Write("bad.pak", c.pack);
        // Extracting into the nested deep/out lets the checks below see whether a name got out
        // into deep/ or into the scratch folder.
        EXPECT_NE(RunProgram(kZpak, {"extract", folder.Join("bad.pak"), folder.Join("deep/out")}).exitCode, 0);
        EXPECT_FALSE(folder.Exists("deep/escaped.txt"));
        EXPECT_FALSE(folder.Exists("escaped.txt"));
        // In the first case ok.txt comes before the bad name, so nothing may be written before the
        // whole pack has passed its checks.
        EXPECT_FALSE(folder.Exists("deep/out/ok.txt")) << "nothing is written from a refused pack";
    }
    // A missing pack, a missing input, an input outside the -C folder and an unknown command all
    // end with a nonzero exit code.
    EXPECT_NE(RunProgram(kZpak, {"list", folder.Join("missing.pak")}).exitCode, 0);
    EXPECT_NE(RunProgram(kZpak, {"create", folder.Join("x.pak"), "-C", folder.Path(), "no-such-file"}).exitCode, 0);
    EXPECT_NE(RunProgram(kZpak, {"create", folder.Join("x.pak"), "-C", folder.Path(), "../outside"}).exitCode, 0);
    EXPECT_NE(RunProgram(kZpak, {"frobnicate"}).exitCode, 0);
}

}  // namespace
