// The flare writer and the zflare tool: the bytes of a flare file, the text
// list both ways, and what they refuse. Printing goes through the engine's
// own flare reader, so a round trip through the tool checks the two against
// each other.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"
#include "tools/flare/flare_writer.h"

namespace {

// Builds a little-endian unsigned value from the four bytes at `at`, so bytes 04 03 02 01 give
// 0x01020304; each char goes through uint8_t first so a byte of 0xFF adds 0xFF rather than a
// sign-extended value, and at + 3 must lie inside bytes.
uint32_t Get32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= uint32_t(uint8_t(bytes[at + size_t(i)])) << (8 * i);
    return value;
}

// Copies the same four little-endian bytes into a float bit for bit, so stored values are compared
// exactly with no numeric conversion.
float GetFloat(const std::string& bytes, size_t at) {
    uint32_t bits = Get32(bytes, at);
    float value;
    memcpy(&value, &bits, 4);
    return value;
}

TEST(FlareWriterTest, TheFileHoldsTheHeaderTheCountAndOneRecordPerElement) {
    SWriterFlare flare;
    flare.elements = {{0, 1.0f, 0.9f, 0.7f, 0.4f, 1.0f}, {3, 0.25f, 0.5f, 1.0f, 0.05f, -0.5f}};
    const std::string bytes = FlareWriter_Encode(flare);
    // 17 bytes come first: the size field, the five-byte magic and the version (13), then a 4-byte
    // count. Each element takes 24 bytes: a 32-bit frame then five 4-byte floats, so two elements
    // give 17 + 48 = 65.
    ASSERT_EQ(bytes.size(), 17u + 2 * 24);
    EXPECT_EQ(Get32(bytes, 0), bytes.size());
    EXPECT_EQ(bytes.substr(4, 5), "ZPLFF");
    EXPECT_EQ(Get32(bytes, 9), 100u);
    EXPECT_EQ(Get32(bytes, 13), 2u);
    // The second record starts after the 17 leading bytes and one 24-byte record, at 41; its
    // floats follow the frame at 45, 49, 53, 57 and 61.
    const size_t second = 17 + 24;
    EXPECT_EQ(Get32(bytes, second), 3u);
    const float expected[] = {0.25f, 0.5f, 1.0f, 0.05f, -0.5f};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(GetFloat(bytes, second + 4 + 4 * size_t(i)), expected[i]) << i;
}

TEST(FlareWriterTest, TheTextListReadsBackFromItsPrintedForm) {
    SWriterFlare flare;
    std::string error;
    // The list mixes a '#' comment line, a blank line, leading spaces, a tab, a trailing comment
    // and a CRLF ending; still exactly two elements come out.
    ASSERT_TRUE(FlareWriter_Parse("# the sun\n\n0 1 0.9 0.7 0.4 1\n  7\t0.1 0.2 0.3 0.123456789 -2.5  # ring\r\n",
                                  &flare, &error))
        << error;
    ASSERT_EQ(flare.elements.size(), 2u);
    EXPECT_EQ(flare.elements[1].frame, 7u);
    // The nearest float to 0.123456789 must survive printing and parsing again, which the
    // comparison of encoded bytes below checks bit for bit.
    EXPECT_EQ(flare.elements[1].size, 0.123456789f);
    SWriterFlare again;
    ASSERT_TRUE(FlareWriter_Parse(FlareWriter_Format(flare), &again, &error)) << error;
    EXPECT_EQ(FlareWriter_Encode(again), FlareWriter_Encode(flare));
}

TEST(FlareWriterTest, LinesThatAreNotSixNumbersAreRefusedWithTheirNumber) {
    const char* lists[] = {
        "0 1 1 1 0.1\n",                   // five fields
        "0 1 1 1 0.1 1 9\n",               // seven
        "0 1 1 one 0.1 1\n",               // a word
        "-1 1 1 1 0.1 1\n",                // a negative frame
        "4294967296 1 1 1 0.1 1\n",        // a frame past 32 bits
        "0 nan 1 1 0.1 1\n",               // not a number
        "0 1 1 1 inf 1\n",                 // not finite
    };
    for (const char* list : lists) {
        SWriterFlare flare;
        std::string error;
        EXPECT_FALSE(FlareWriter_Parse(std::string("0 1 1 1 0.1 1\n") + list, &flare, &error)) << list;
        EXPECT_EQ(error.rfind("line 2:", 0), 0u) << error;
    }
}

TEST(FlareWriterTest, ValuesTheEngineCannotUseAreNotWritten) {
    CScratchFolder folder;
    SWriterFlare flare;
    // A NaN size makes Write fail naming element 1, leave no file behind, and makes Encode return
    // an empty string.
    flare.elements = {{0, 1.0f, 1.0f, 1.0f, std::nanf(""), 1.0f}};
    std::string error;
    EXPECT_FALSE(FlareWriter_Write(flare, folder.Join("bad.lff"), &error));
    EXPECT_NE(error.find("element 1"), std::string::npos) << error;
    EXPECT_FALSE(folder.Exists("bad.lff"));
    EXPECT_EQ(FlareWriter_Encode(flare), "");
}

TEST(ZflareTest, WritesAListAndPrintsItBackThroughTheEngineReader) {
    CScratchFolder folder;
    folder.Write("sun.txt", "# sun\n0 1 0.9 0.7 0.4 1\n1 0.5 0.5 1 0.1 -0.5\n");
    SProgramResult written = RunProgram(BinPath("zflare"), {"write", folder.Join("sun.txt"), folder.Join("sun.lff")});
    ASSERT_EQ(written.exitCode, 0) << written.err;
    EXPECT_EQ(Get32(folder.Read("sun.lff"), 13), 2u);
    SProgramResult printed = RunProgram(BinPath("zflare"), {"print", folder.Join("sun.lff")});
    ASSERT_EQ(printed.exitCode, 0) << printed.err;
    // Print adds a column heading line, then writes each element back in the short form it was
    // given in, so 0.9 reads as 0.9.
    EXPECT_EQ(printed.out, "# frame red green blue size position\n0 1 0.9 0.7 0.4 1\n1 0.5 0.5 1 0.1 -0.5\n");
}

TEST(ZflareTest, FailuresEndWithAReasonAndStatusOne) {
    CScratchFolder folder;
    std::string flare = FlareWriter_Encode(SWriterFlare{{{0, 1, 1, 1, 0.1f, 1}}});
    // Byte 13 is the low byte of the element count; a count of 9 no longer matches the file's
    // length, which print reports as a wrong format.
    flare[13] = 9;   // nine elements in a file that holds one
    folder.Write("count.lff", flare);
    folder.Write("bad.txt", "0 1 1\n");
    // Status 1 goes with a stated reason; a missing argument ends with status 2 and the usage
    // text.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string reason;
    } cases[] = {
        {{"print", folder.Join("count.lff")}, 1, "Incorrect " + folder.Join("count.lff") + " file format"},
        {{"print", folder.Join("missing.lff")}, 1, "Failed to open " + folder.Join("missing.lff") + " file"},
        {{"write", folder.Join("bad.txt"), folder.Join("bad.lff")}, 1, "line 1:"},
        {{"write", folder.Join("sun.txt")}, 2, "usage"},
    };
    for (const Case& c : cases) {
        SProgramResult run = RunProgram(BinPath("zflare"), c.args);
        EXPECT_EQ(run.exitCode, c.status) << c.args[0];
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        // Failures write nothing to standard output; the reason is looked for in standard error
        // only.
        EXPECT_EQ(run.out, "");
    }
    EXPECT_FALSE(folder.Exists("bad.lff"));
}

}  // namespace
