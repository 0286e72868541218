// CFile on real files in a scratch folder: the in-memory limit, exact reads,
// name resolution, the complement, seeking, the line reader and writing.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstring>
#include <filesystem>
#include <string>

#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"
#include "engine/files/file.h"
#include "tests/support/core_managers.h"
#include "tests/support/file_size_limit.h"

namespace {

class FileTest : public ::testing::Test {
protected:
    void SetUp() override { core.Start("FileTest", 0); }
    // The stored report texts from index `from` on, joined.
    std::string Reports(int from = 0) const {
        std::string all;
        for (int i = from; i < messages.GetStoreCount(); ++i) all += messages.GetStoredText(i);
        return all;
    }
    static std::string Pattern(size_t size) {
        std::string bytes(size, 0);
        for (size_t i = 0; i < size; ++i) bytes[i] = char((i * 7919 + i / 251) & 0xFF);
        return bytes;
    }

    CCoreManagers         core;
    const CScratchFolder& folder = core.folder;
    CMessageManager&      messages = core.messages;
    CMemoryManager&       memory = core.memory;
};

TEST_F(FileTest, FilesUpToFourMebibytesAreHeldInMemoryLargerOnesStreamAndReadTheSame) {
    struct Case {
        int32_t size;
        bool inMemory;
    } cases[] = {{4194304, true}, {4194305, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::string bytes = Pattern(size_t(c.size));
        folder.Write("big.bin", bytes);
        CFile file;
        ASSERT_TRUE(file.Open(&messages, &memory, "big.bin", kFileReadBytes, true));
        EXPECT_EQ(file.IsInMemory(), c.inMemory);
        EXPECT_EQ(file.GetSize(), c.size);

        // Read in uneven pieces, then check a seek back and a read at the very end.
        std::string got(bytes.size(), 0);
        int32_t at = 0;
        while (at < c.size) {
            int32_t piece = std::min<int32_t>(c.size - at, 100003);
            ASSERT_TRUE(file.Read(&got[size_t(at)], piece));
            at += piece;
        }
        EXPECT_TRUE(got == bytes);
        EXPECT_TRUE(file.AtEnd());
        char past = 0;
        EXPECT_THROW(file.Read(&past, 1), SFileErrorExceptionStruct);
        EXPECT_EQ(file.GetPosition(), c.size);

        file.Seek(kSeekStart, c.size - 2);
        char tail[2];
        ASSERT_TRUE(file.Read(tail, 2));
        EXPECT_EQ(std::string(tail, 2), bytes.substr(bytes.size() - 2));
        file.Seek(kSeekStart, 1000);
        char middle[16];
        ASSERT_TRUE(file.Read(middle, 16));
        EXPECT_EQ(std::string(middle, 16), bytes.substr(1000, 16));
    }
}

TEST_F(FileTest, ReadingPastTheEndFailsExactlyAndKeepsThePosition) {
    folder.Write("five.bin", "ABCDE");
    for (bool throwing : {true, false}) {
        SCOPED_TRACE(throwing);
        CFile file;
        ASSERT_TRUE(file.Open(&messages, &memory, "five.bin", kFileReadBytes, throwing));
        char buffer[8] = {};
        ASSERT_TRUE(file.Read(buffer, 2));
        int before = messages.GetStoreCount();
        if (throwing) {
            try {
                file.Read(buffer, 4);
                ADD_FAILURE() << "no exception";
            } catch (const SFileErrorExceptionStruct& error) {
                EXPECT_STREQ(error.message, "Failed to read 4 bytes from \"five.bin\" file");
            }
            EXPECT_EQ(messages.GetStoreCount(), before) << "a thrown failure is not reported by the file";
        } else {
            EXPECT_FALSE(file.Read(buffer, 4));
            EXPECT_NE(Reports(before).find("Failed to read 4 bytes from \"five.bin\" file"), std::string::npos);
        }
        EXPECT_EQ(file.GetPosition(), 2);
        ASSERT_TRUE(file.Read(buffer, 3));
        EXPECT_EQ(std::string(buffer, 3), "CDE");
        EXPECT_TRUE(file.Read(buffer, 0)) << "reading nothing at the end succeeds";
    }
}

TEST_F(FileTest, OpenFailureNamesTheFileAsGivenAndLeavesItClosed) {
    CFile file;
    try {
        file.Open(&messages, &memory, "Data\\missing.dat", kFileReadBytes, true);
        ADD_FAILURE() << "no exception";
    } catch (const SFileErrorExceptionStruct& error) {
        EXPECT_STREQ(error.message, "Failed to open Data\\missing.dat file");
    }
    EXPECT_FALSE(file.IsOpen());

    int before = messages.GetStoreCount();
    EXPECT_FALSE(file.Open(&messages, &memory, "missing.dat", kFileReadText, false));
    EXPECT_NE(Reports(before).find("Failed to open missing.dat file"), std::string::npos);
    EXPECT_FALSE(file.IsOpen());

    // A folder is not a file, and a writer cannot create a file inside a missing folder.
    folder.Write("Sub/x", "x");
    EXPECT_FALSE(file.Open(&messages, &memory, "Sub", kFileReadBytes, false));
    EXPECT_FALSE(file.Open(&messages, &memory, "NoSuchFolder\\out.txt", kFileWriteBytes, false));
}

TEST_F(FileTest, NamesResolveUnderTheBaseFolderAbsolutePathsAsTheyAreAndCaseIsFoundOnDisk) {
    folder.Write("a", "single");
    folder.Write("Data/Models/Cube.MLF", "cube");
    folder.Write("Data/models/exact.mlf", "exact");
    struct Case {
        std::string name;
        std::string content;
    } cases[] = {
        {"a", "single"},                          // a one-character name is relative too
        {"Data\\Models\\Cube.MLF", "cube"},       // as written
        {"data\\MODELS\\cube.mlf", "cube"},       // found folder by folder without regard to case
        {"\\Data\\Models\\Cube.MLF", "cube"},     // a leading backslash stays under the base folder
        {"Data\\\\Models\\\\Cube.MLF", "cube"},   // doubled separators
        {folder.Join("Data/Models/Cube.MLF"), "cube"},
        {"DATA\\Models\\Exact.mlf", "exact"},     // the matching folder of a different case is used
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFile file;
        ASSERT_TRUE(file.Open(&messages, &memory, c.name.c_str(), kFileReadBytes, false));
        std::string got(size_t(file.GetSize()), 0);
        ASSERT_TRUE(file.Read(got.data(), file.GetSize()));
        EXPECT_EQ(got, c.content);
        EXPECT_STREQ(file.GetName(), c.name.c_str());
    }
    CFile file;
#ifndef _WIN32
    // An absolute path is not looked up without regard to case (on Windows
    // the file system finds every name so).
    EXPECT_FALSE(file.Open(&messages, &memory, folder.Join("data/models/cube.mlf").c_str(), kFileReadBytes, false));
#endif
    // A path that does not fit in 255 characters fails instead of opening a shortened one.
    std::string longName(300, 'n');
    EXPECT_FALSE(file.Open(&messages, &memory, longName.c_str(), kFileReadBytes, false));
}

TEST_F(FileTest, ComplementAppliesToReadsAndWritesUntilClose) {
    {
        CFile out;
        ASSERT_TRUE(out.Open(&messages, &memory, "c.bin", kFileWriteBytes, true));
        out.SetComplement(true);
        const uint8_t data[] = {0x41, 0x00};
        ASSERT_TRUE(out.Write(data, 2));
        EXPECT_EQ(out.GetPosition(), 2);
        out.Close();
    }
    EXPECT_EQ(folder.Read("c.bin"), std::string("\xBE\xFF", 2));

    CFile in;
    ASSERT_TRUE(in.Open(&messages, &memory, "c.bin", kFileReadBytes, true));
    in.SetComplement(true);
    uint8_t got[2];
    ASSERT_TRUE(in.Read(got, 2));
    EXPECT_EQ(got[0], 0x41);
    EXPECT_EQ(got[1], 0x00);
    in.Seek(kSeekStart, 0);
    EXPECT_EQ(in.ReadUpTo(got, 2), 2) << "read up to ignores the complement";
    EXPECT_EQ(got[0], 0xBE);

    // Opening again starts without the complement (close cleared it).
    ASSERT_TRUE(in.Open(&messages, &memory, "c.bin", kFileReadBytes, true));
    ASSERT_TRUE(in.Read(got, 1));
    EXPECT_EQ(got[0], 0xBE);
}

TEST_F(FileTest, ReadUpToCopiesWhatRemainsAndNothingAtTheEnd) {
    folder.Write("r.bin", "12345");
    CFile file;
    ASSERT_TRUE(file.Open(&messages, &memory, "r.bin", kFileReadBytes, true));
    char buffer[8];
    memset(buffer, '#', sizeof(buffer));
    ASSERT_TRUE(file.Read(buffer, 2));
    EXPECT_EQ(file.ReadUpTo(buffer, 8), 3);
    EXPECT_EQ(std::string(buffer, 3), "345");
    memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(file.ReadUpTo(buffer, 8), 0);
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(file.GetPosition(), 5);
}

TEST_F(FileTest, SeekOriginsAndClamping) {
    folder.Write("s.bin", "0123456789");
    struct Case {
        int origin;
        int32_t start, offset, expected;
    } cases[] = {
        {kSeekStart, 5, 3, 3},     {kSeekStart, 5, -4, 0},   {kSeekStart, 5, 50, 9},
        {kSeekEnd, 0, 4, 6},       {kSeekEnd, 0, 0, 9},      {kSeekEnd, 0, 20, 0},
        {kSeekCurrent, 5, 2, 7},   {kSeekCurrent, 5, -7, 0}, {7, 5, 2, 5},
    };
    CFile file;
    ASSERT_TRUE(file.Open(&messages, &memory, "s.bin", kFileReadBytes, true));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.origin << " " << c.start << " " << c.offset);
        file.Seek(kSeekStart, c.start);
        file.Seek(c.origin, c.offset);
        EXPECT_EQ(file.GetPosition(), c.expected);
        char ch;
        ASSERT_TRUE(file.Read(&ch, 1));
        EXPECT_EQ(ch, char('0' + c.expected));
    }
}

TEST_F(FileTest, PresetBytesAreCopiedAndAnEmptyPresetIsAnOpenEmptyFile) {
    char source[] = "preset";
    CFile file;
    ASSERT_TRUE(file.Open(&messages, &memory, "no-such-file-on-disk", kFileReadBytes, true, 6, source));
    source[0] = 'X';
    char got[6];
    ASSERT_TRUE(file.Read(got, 6));
    EXPECT_EQ(std::string(got, 6), "preset");

    ASSERT_TRUE(file.Open(&messages, &memory, "empty", kFileReadBytes, true, 0, source));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(file.GetSize(), 0);
    EXPECT_TRUE(file.AtEnd());
    EXPECT_TRUE(file.Read(got, 0));
    EXPECT_THROW(file.Read(got, 1), SFileErrorExceptionStruct);
}

TEST_F(FileTest, LineReaderCutsCommentsLongLinesAndKeepsCarriageReturns) {
    std::string token(300, 't');
    folder.Write("lines.txt",
                 "name value // comment\n"
                 "crlf line\r\n"
                 "\n"
                 "a//b//c\r\n" +
                     token + "\n" +
                     "//whole line\n"
                     "last");
    CFile file;
    ASSERT_TRUE(file.Open(&messages, &memory, "lines.txt", kFileReadText, true));
    const std::string expected[] = {
        // A line over 255 characters is cut there and the rest of it is dropped.
        "name value ", "crlf line\r", "", "a", token.substr(0, 255), "", "last",
    };
    for (const std::string& line : expected) {
        ASSERT_FALSE(file.AtEnd());
        EXPECT_EQ(std::string(file.ReadLine()), line);
    }
    EXPECT_TRUE(file.AtEnd());
    EXPECT_STREQ(file.ReadLine(), "");
}

TEST_F(FileTest, ReadStringListFillsZeroPaddedSlotsAndStopsWhenCutShort) {
    // "abc", an empty string, and "xy" stored with its own terminator.
    folder.Write("list.bin", std::string("\x03" "abc" "\x00" "\x03" "xy\x00", 9) + "\x05" "ab");
    CFile file;
    ASSERT_TRUE(file.Open(&messages, &memory, "list.bin", kFileReadBytes, false));
    char slots[4 * kMaxText];
    memset(slots, '#', sizeof(slots));
    ASSERT_TRUE(file.ReadStringList(slots, 3));
    EXPECT_STREQ(slots, "abc");
    EXPECT_STREQ(slots + kMaxText, "");
    EXPECT_STREQ(slots + 2 * kMaxText, "xy");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(slots[i * kMaxText + kMaxText - 1], 0);
    EXPECT_FALSE(file.ReadStringList(slots + 3 * kMaxText, 1)) << "5 bytes announced, 2 present";
}

TEST_F(FileTest, WritingTextBytesAndFailures) {
    CFile out;
    ASSERT_TRUE(out.Open(&messages, &memory, "out.ini", kFileWriteText, true));
    ASSERT_TRUE(out.WriteText("%s %d\n", "v_width", 640));
    std::string longText(2000, 'w');
    ASSERT_TRUE(out.WriteText("%s", longText.c_str()));
    EXPECT_EQ(out.GetPosition(), 12 + CFile::kTextBuffer - 1);
    out.Close();
    EXPECT_EQ(folder.Read("out.ini"), "v_width 640\n" + longText.substr(0, CFile::kTextBuffer - 1));

    // Writing to a file open for reading fails with the write message.
    CFile in;
    ASSERT_TRUE(in.Open(&messages, &memory, "out.ini", kFileReadBytes, true));
    try {
        in.Write("abc", 3);
        ADD_FAILURE() << "no exception";
    } catch (const SFileErrorExceptionStruct& error) {
        EXPECT_STREQ(error.message, "Failed to write 3 bytes to \"out.ini\" file");
    }
    EXPECT_TRUE(in.Write("abc", 0));
}

#ifndef _WIN32  // a full disk and a killed writer are made with POSIX calls
// A full disk often shows only when the file is closed: the last buffered
// bytes are written then. That close fails like a write, the old file stays,
// and a write that already failed is not reported a second time.
TEST_F(FileTest, AFileThatCannotBeCompletedFailsAtCloseAndKeepsTheOldFile) {
    folder.Write("out.ini", "old\n");
    const std::string text(1000, 'x');   // well inside the stream's buffer
    const std::string message = "Failed to write 1000 bytes to \"out.ini\" file";
    {
        CFileSizeLimit full(100);
        ASSERT_TRUE(full.Active());
        CFile thrower;
        ASSERT_TRUE(thrower.Open(&messages, &memory, "out.ini", kFileWriteText, true));
        ASSERT_TRUE(thrower.Write(text.data(), 1000));
        try {
            thrower.Close();
            ADD_FAILURE() << "no exception";
        } catch (const SFileErrorExceptionStruct& error) {
            EXPECT_EQ(std::string(error.message), message);
        }
        EXPECT_FALSE(thrower.IsOpen());

        CFile reporter;
        int before = messages.GetStoreCount();
        ASSERT_TRUE(reporter.Open(&messages, &memory, "out.ini", kFileWriteBytes, false));
        ASSERT_TRUE(reporter.Write(text.data(), 1000));
        EXPECT_FALSE(reporter.Close());
        EXPECT_EQ(messages.GetStoreCount(), before + 1);
        EXPECT_NE(Reports(before).find(message), std::string::npos) << Reports(before);

        // A write too large for the buffer fails at once; its close says no more.
        const std::string large(20000, 'y');
        before = messages.GetStoreCount();
        ASSERT_TRUE(reporter.Open(&messages, &memory, "out.ini", kFileWriteBytes, false));
        EXPECT_FALSE(reporter.Write(large.data(), int32_t(large.size())));
        EXPECT_FALSE(reporter.Close());
        EXPECT_EQ(messages.GetStoreCount(), before + 1);
    }
    EXPECT_EQ(folder.Read("out.ini"), "old\n");
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}
#endif

#ifndef _WIN32  // a full disk and a killed writer are made with POSIX calls
// A writer killed before its close leaves its temporary behind; the next
// writer of the same file removes it, and only what such a writer left.
TEST_F(FileTest, WritingAFileRemovesTheTemporariesOfWritersThatNoLongerRun) {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    const std::string dead = std::to_string(child), self = std::to_string(getpid());
    struct Case {
        std::string name;
        bool removed;
    } cases[] = {
        {"out.ini." + dead + "-0.tmp", true},
        {"out.ini." + dead + "-17.tmp", true},
        {"out.ini." + self + "-5.tmp", false},    // this process is still writing it
        {"out.ini.1-0.tmp", false},               // so is process 1
        {"other.ini." + dead + "-0.tmp", false},  // another file's
        {"out.ini." + dead + "-x.tmp", false},
        {"out.ini." + dead + ".tmp", false},
        {"out.ini." + dead + "-0.tmp.keep", false},
        {"xout.ini." + dead + "-0.tmp", false},
    };
    for (const Case& c : cases) folder.Write(c.name, "left");
    CFile out;
    ASSERT_TRUE(out.Open(&messages, &memory, "out.ini", kFileWriteText, true));
    ASSERT_TRUE(out.WriteText("new\n"));
    ASSERT_TRUE(out.Close());
    EXPECT_EQ(folder.Read("out.ini"), "new\n");
    for (const Case& c : cases) EXPECT_EQ(folder.Exists(c.name), !c.removed) << c.name;
}
#endif

#ifndef _WIN32  // symbolic links and permission bits are POSIX's
// A written file replaces the file a symbolic link leads to, not the link,
// and keeps the permission bits of the file it replaces.
TEST_F(FileTest, WritingThroughLinksKeepsTheLinksAndTheMode) {
    namespace fs = std::filesystem;
    const fs::path root = folder.Path();
    fs::create_directories(root / "real");
    struct Case {
        const char* name;     // written through this name
        const char* target;   // the file that must hold the text
        const char* link;     // the link it goes through (null: none)
        const char* to;       // what the link holds
    } cases[] = {
        {"plain.ini", "plain.ini", nullptr, nullptr},
        {"relative.ini", "real/relative.ini", "relative.ini", "real/relative.ini"},
        {"chain.ini", "real/chain.ini", "chain.ini", "relative-chain.ini"},
        {"dangling.ini", "real/new.ini", "dangling.ini", "real/new.ini"},
    };
    fs::create_symlink("real/chain.ini", root / "relative-chain.ini");
    fs::create_symlink((root / "real/absolute.ini").string(), root / "real/absolute-link.ini");
    for (const Case& c : cases) {
        if (strcmp(c.name, "dangling.ini") != 0) {
            folder.Write(c.target, "old\n");
            ASSERT_EQ(chmod((root / c.target).c_str(), 0600), 0);
        }
        if (c.link) fs::create_symlink(c.to, root / c.link);
        CFile out;
        ASSERT_TRUE(out.Open(&messages, &memory, c.name, kFileWriteText, true)) << c.name;
        ASSERT_TRUE(out.WriteText("new\n"));
        ASSERT_TRUE(out.Close());
        EXPECT_EQ(folder.Read(c.target), "new\n") << c.name;
        if (c.link) {
            EXPECT_TRUE(fs::is_symlink(root / c.link)) << c.name;
            EXPECT_EQ(fs::read_symlink(root / c.link).string(), c.to) << c.name;
        }
        const fs::perms mode = fs::status(root / c.target).permissions();
        if (strcmp(c.name, "dangling.ini") != 0) {
            EXPECT_EQ(mode, fs::perms::owner_read | fs::perms::owner_write) << c.name;
        }
    }
    // An absolute link, and a loop, which cannot be written.
    folder.Write("real/absolute.ini", "old\n");
    CFile out;
    ASSERT_TRUE(out.Open(&messages, &memory, "real/absolute-link.ini", kFileWriteText, true));
    ASSERT_TRUE(out.WriteText("new\n"));
    ASSERT_TRUE(out.Close());
    EXPECT_EQ(folder.Read("real/absolute.ini"), "new\n");
    EXPECT_TRUE(fs::is_symlink(root / "real/absolute-link.ini"));
    fs::create_symlink("loop-b.ini", root / "loop-a.ini");
    fs::create_symlink("loop-a.ini", root / "loop-b.ini");
    EXPECT_FALSE(out.Open(&messages, &memory, "loop-a.ini", kFileWriteText, false));
    EXPECT_TRUE(fs::is_symlink(root / "loop-a.ini"));
}
#endif

TEST_F(FileTest, ValuesAreLittleEndianWhateverTheirTypeAndTheHeaderCarriesTheFileSize) {
    CFile out;
    ASSERT_TRUE(out.Open(&messages, &memory, "data.bin", kFileWriteBytes, true));
    ASSERT_TRUE(out.WriteHeader("ZPXYZ", 112));
    out.WriteValue(uint8_t(0xAB));
    out.WriteValue(int16_t(-2));
    out.WriteValue(int32_t(0x01020304));
    out.WriteValue(1.5f);
    out.WriteValue(uint64_t(0x1122334455667788ull));
    out.WriteValue(-0.25);
    ASSERT_TRUE(out.FinishHeader());
    EXPECT_EQ(out.GetPosition(), 13 + 1 + 2 + 4 + 4 + 8 + 8) << "back at the end after the size is stored";
    out.Close();

    const std::string bytes = folder.Read("data.bin");
    const std::string expected = std::string("\x28\0\0\0ZPXYZ\x70\0\0\0", 13) + "\xAB" + "\xFE\xFF" +
                                 "\x04\x03\x02\x01" + std::string("\0\0\xC0\x3F", 4) +
                                 "\x88\x77\x66\x55\x44\x33\x22\x11" + std::string("\0\0\0\0\0\0\xD0\xBF", 8);
    EXPECT_EQ(bytes, expected);

    CFile in;
    ASSERT_TRUE(in.Open(&messages, &memory, "data.bin", kFileReadBytes, true));
    ASSERT_TRUE(in.ReadHeader("ZPXYZ", 112));
    EXPECT_EQ(in.ReadValue<uint8_t>(), 0xAB);
    EXPECT_EQ(in.ReadValue<int16_t>(), -2);
    EXPECT_EQ(in.ReadValue<int32_t>(), 0x01020304);
    EXPECT_EQ(in.ReadValue<float>(), 1.5f);
    EXPECT_EQ(in.ReadValue<uint64_t>(), 0x1122334455667788ull);
    EXPECT_EQ(in.ReadValue<double>(), -0.25);

    // A value cut short fails like any read, keeps the position and comes back 0.
    in.Seek(kSeekStart, in.GetSize() - 2);
    int32_t value = 7;
    EXPECT_THROW(in.ReadValue(value), SFileErrorExceptionStruct);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(in.GetPosition(), in.GetSize() - 2);

    // The complement applies to values as to any read.
    folder.Write("complement.bin", std::string("\xFE\xFF\xFF\xFF", 4));
    ASSERT_TRUE(in.Open(&messages, &memory, "complement.bin", kFileReadBytes, true));
    in.SetComplement(true);
    EXPECT_EQ(in.ReadValue<int32_t>(), 1);
}

TEST_F(FileTest, HeaderCheckNamesTheLabelAndTellsFormatFromVersion) {
    auto header = [](uint32_t sizeField, const char* magic, uint32_t version, size_t total) {
        std::string bytes(total, '\0');
        for (int i = 0; i < 4; ++i) {
            bytes[size_t(i)] = char(sizeField >> (8 * i));
            bytes[size_t(9 + i)] = char(version >> (8 * i));
        }
        memcpy(&bytes[4], magic, 5);
        return bytes;
    };
    struct Case {
        const char*  what;
        std::string  bytes;
        EHeaderCheck verdict;
        const char*  message;   // as ReadHeader raises it for the label "Sun.lff"
    } cases[] = {
        {"valid", header(20, "ZPLFF", 100, 20), kHeaderValid, ""},
        {"magic", header(20, "ZPLFX", 100, 20), kHeaderWrongFormat, "Incorrect Sun.lff file format"},
        {"size field one short", header(19, "ZPLFF", 100, 20), kHeaderWrongFormat, "Incorrect Sun.lff file format"},
        {"size field one long", header(21, "ZPLFF", 100, 20), kHeaderWrongFormat, "Incorrect Sun.lff file format"},
        {"version", header(20, "ZPLFF", 101, 20), kHeaderWrongVersion,
         "Incorrect Sun.lff format version, current is 100"},
        {"shorter than a header", header(20, "ZPLFF", 100, 20).substr(0, 12), kHeaderUnread,
         "Failed to read 13 bytes from \"flare.bin\" file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        folder.Write("flare.bin", c.bytes);
        CFile file;
        ASSERT_TRUE(file.Open(&messages, &memory, "flare.bin", kFileReadBytes, false));
        EXPECT_EQ(file.CheckHeader("ZPLFF", 100), c.verdict);

        ASSERT_TRUE(file.Open(&messages, &memory, "flare.bin", kFileReadBytes, true));
        try {
            file.ReadHeader("ZPLFF", 100, "Sun.lff");
            EXPECT_STREQ(c.message, "");
            EXPECT_EQ(file.GetPosition(), CFile::kHeaderSize);
        } catch (const SFileErrorExceptionStruct& error) {
            EXPECT_STREQ(error.message, c.message);
        }
    }

    // Without a label the file's own name is used; without throwing it is reported and false.
    folder.Write("model.mlf", header(13, "ZPMLF", 111, 13));
    CFile file;
    ASSERT_TRUE(file.Open(&messages, &memory, "model.mlf", kFileReadBytes, false));
    const int before = messages.GetStoreCount();
    EXPECT_FALSE(file.ReadHeader("ZPMLF", 112));
    EXPECT_NE(Reports(before).find("Incorrect model.mlf format version, current is 112"), std::string::npos);
}

}  // namespace
