// CFile on real files in a scratch folder: the in-memory limit, exact reads,
// name resolution, the complement, seeking, the line reader and writing.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"
#include "engine/files/file.h"
#include "tests/support/core_managers.h"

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
    // An absolute path is not looked up without regard to case.
    CFile file;
    EXPECT_FALSE(file.Open(&messages, &memory, folder.Join("data/models/cube.mlf").c_str(), kFileReadBytes, false));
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
        "name value ", "crlf line\r", "", "a", token.substr(0, 255), token.substr(255), "", "last",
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

}  // namespace
