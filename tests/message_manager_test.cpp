// The HTML log's exact bytes, the message kinds, the store's overflow and the
// fatal path.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/core/message_manager.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"

namespace {

// Each test gets its own scratch folder, so a log written as "Test" under it lands at logPath and
// never meets another test's file.
class MessageManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = scratch.Path();
        logPath = scratch.Join("Test.html");
    }
    // The text that one report added to the log.
    std::string Added(const std::function<void()>& report) {
        // Added assumes the report only appends: the new text is whatever lies past the old
        // length, and substr throws if the file got shorter.
        std::string before = ReadFileText(logPath);
        report();
        std::string after = ReadFileText(logPath);
        return after.substr(before.size());
    }
    CScratchFolder scratch;
    std::string folder, logPath;
    CMessageManager messages;
};

TEST_F(MessageManagerTest, LogOpensAndClosesAsOnePhysicalLine) {
    messages.Init(folder.c_str(), "Test");
    messages.Message("line one\nline two");
    messages.Shutdown();
    std::string log = ReadFileText(logPath);
    // rfind with position 0 can only match at the very start, so this checks that the log begins
    // with the header and is not just that the header appears somewhere.
    EXPECT_EQ(log.rfind("<HTML><HEAD><TITLE>Test Log</TITLE></HEAD><BODY bgcolor=\"#000000\"><FONT color=\"#FFFFFF\">"
                        "<FONT color=\"#FFFFFF\">======== </FONT><FONT color=\"#00FF00\">Test Log: ",
                        0),
              0u);
    const std::string tail = " ========<BR></FONT></FONT></BODY></HTML>";
    ASSERT_GE(log.size(), tail.size());
    EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
    EXPECT_NE(log.find("<FONT color=\"#00FF00\">Log end: "), std::string::npos);
    EXPECT_NE(log.find("line one<BR>line two<BR>"), std::string::npos);
    // The whole log, including the two-line message, must be one physical line: newlines in
    // reports become "<BR>" and none are written as they are.
    EXPECT_EQ(log.find('\n'), std::string::npos);
    EXPECT_EQ(log.find('\r'), std::string::npos);
}

TEST_F(MessageManagerTest, ReportKindsAndSpacing) {
    messages.Init(folder.c_str(), "Test");
    // An error is red and wrapped as "Error: " + text + "!", with one "<BR>" before and two after
    // while spacing is on.
    EXPECT_EQ(Added([&] { messages.Error("Failed to open %s file", "x.dat"); }),
              "<FONT color=\"#FF0000\"><BR>Error: Failed to open x.dat file!<BR><BR></FONT>");
    EXPECT_EQ(Added([&] { messages.Warning("low %d", 3); }),
              "<FONT color=\"#808080\"><BR>Warning: low 3!<BR><BR></FONT>");
    // With spacing off, the leading "<BR>" and one trailing "<BR>" go, and a plain message gets no
    // "<BR>" at all.
    messages.SetSpacing(false);
    EXPECT_EQ(Added([&] { messages.Error("Failed to open %s file", "x.dat"); }),
              "<FONT color=\"#FF0000\">Error: Failed to open x.dat file!<BR></FONT>");
    EXPECT_EQ(Added([&] { messages.Message("plain"); }), "plain");
    messages.SetSpacing(true);
    // A "%" that reaches the log as text stays as it is.
    EXPECT_EQ(Added([&] { messages.Message("%s", "100%s %d"); }), "100%s %d<BR>");
    // Five reports so far, stored in order: error (kind 2), warning (kind 1), error, plain message
    // (kind 0), and the "%s" message.
    EXPECT_EQ(messages.GetStoreCount(), 5);
    EXPECT_EQ(messages.GetStoredKind(0), 2);
    EXPECT_EQ(messages.GetStoredKind(1), 1);
    EXPECT_EQ(messages.GetStoredKind(3), 0);
    messages.Shutdown();
}

TEST_F(MessageManagerTest, TextsFromDataCannotInjectMarkup) {
    messages.Init(folder.c_str(), "Test");
    EXPECT_EQ(Added([&] { messages.Message("%s", "<script>a&b</script>"); }),
              "&lt;script&gt;a&amp;b&lt;/script&gt;<BR>");
    messages.Shutdown();
}

TEST_F(MessageManagerTest, FatalLogsDecoratedTextAndThrowsThePlainOne) {
    messages.Init(folder.c_str(), "Test");
    std::string added = Added([&] {
        try {
            // FAIL here only returns from the lambda; reaching it means Fatal came back instead of
            // throwing.
            messages.Fatal("Failed to %s", "start");
            FAIL() << "Fatal returned";
        } catch (const SFatalErrorExceptionStruct& e) {
            EXPECT_STREQ(e.message, "Failed to start");
        }
    });
    EXPECT_EQ(added, "<FONT color=\"#FF0000\">!!! Program Aborting: Failed to start !!!</FONT>");
    // The fatal report is written to the log but not kept in the store.
    EXPECT_EQ(messages.GetStoreCount(), 0);
    messages.Shutdown();
}

TEST_F(MessageManagerTest, StoreOverflowsOnceAtLimit) {
    messages.Init(folder.c_str(), "Test");
    // This fills all but one place, so the next message takes the last place and sets off the
    // overflow error in the same report.
    for (int i = 0; i < CMessageManager::kStoreLimit - 1; ++i) messages.Message("m%d", i);
    std::string overflow = Added([&] { messages.Message("last stored"); });
    EXPECT_EQ(overflow,
              "last stored<BR><FONT color=\"#FF0000\"><BR>Error: Message Manager: messages buffer is "
              "overflowed!<BR><BR></FONT>");
    EXPECT_EQ(messages.GetStoreCount(), CMessageManager::kStoreLimit);
    // The store keeps the line break that the log shows as "<BR>".
    EXPECT_STREQ(messages.GetStoredText(CMessageManager::kStoreLimit - 1), "last stored\n");
    // Once full, messages still reach the log, but the overflow error is not written again and the
    // store no longer grows.
    EXPECT_EQ(Added([&] { messages.Message("after"); }), "after<BR>");
    EXPECT_EQ(Added([&] { messages.Message("again"); }), "again<BR>");
    EXPECT_EQ(messages.GetStoreCount(), CMessageManager::kStoreLimit);
    messages.Shutdown();
}

TEST_F(MessageManagerTest, LongTextsAreCutAt255) {
    messages.Init(folder.c_str(), "Test");
    std::string longText(400, 'a');
    messages.SetSpacing(false);
    // 400 characters go in and exactly 255 come out, with no decoration since spacing is off.
    EXPECT_EQ(Added([&] { messages.Message("%s", longText.c_str()); }), std::string(255, 'a'));
    // The text is cut, its decoration is not: the next report starts on a line of its own.
    messages.SetSpacing(true);
    const std::string cut(255, 'a');
    EXPECT_EQ(Added([&] { messages.Message("%s", longText.c_str()); }), cut + "<BR>");
    EXPECT_EQ(Added([&] { messages.Error("%s", longText.c_str()); }),
              "<FONT color=\"#FF0000\"><BR>Error: " + cut + "!<BR><BR></FONT>");
    EXPECT_EQ(Added([&] { messages.Warning("%s", longText.c_str()); }),
              "<FONT color=\"#808080\"><BR>Warning: " + cut + "!<BR><BR></FONT>");
    messages.Shutdown();
}

TEST_F(MessageManagerTest, MissingFolderLosesReportsSilently) {
    // A folder that does not exist is neither created nor reported; Init and Error still return
    // normally.
    std::string missing = folder + "/no/such";
    messages.Init(missing.c_str(), "Test");
    messages.Error("nowhere");
    messages.Shutdown();
    EXPECT_FALSE(scratch.Exists("no/such/Test.html"));
}

// Runs at the same time never share a log nor empty each other's: a run
// that finds the log held takes the first free numbered one, and the name is
// free again once its run has ended. A run may also be given its own name.
TEST_F(MessageManagerTest, EachRunningManagerHasALogOfItsOwn) {
    messages.Init(folder.c_str(), "Test");
    messages.Message("first run");
    CMessageManager second, third;
    // Test.html is still held by the first manager, so these two take the first free numbered
    // names, Test-2 and then Test-3.
    second.Init(folder.c_str(), "Test");
    third.Init(folder.c_str(), "Test");
    EXPECT_EQ(second.GetLogPath(), scratch.Join("Test-2.html"));
    EXPECT_EQ(third.GetLogPath(), scratch.Join("Test-3.html"));
    second.Message("second run");
    second.Shutdown();
    messages.Message("first run again");
    // The first log holds its own lines, once each, and still no closing lines.
    const std::string first = ReadFileText(logPath);
    EXPECT_NE(first.find("first run<BR>first run again<BR>"), std::string::npos) << first;
    EXPECT_EQ(first.find("second run"), std::string::npos);
    // The first manager has not shut down yet, so its closing line must not be there.
    EXPECT_EQ(first.find("Log end: "), std::string::npos);
    const std::string secondLog = ReadFileText(scratch.Join("Test-2.html"));
    EXPECT_NE(secondLog.find("second run"), std::string::npos);
    EXPECT_EQ(secondLog.find("first run"), std::string::npos);
    // The ended run's name is the next run's, emptied for it.
    CMessageManager fourth;
    // Test-2 is free again after second's shutdown, and it is emptied before reuse.
    fourth.Init(folder.c_str(), "Test");
    EXPECT_EQ(fourth.GetLogPath(), scratch.Join("Test-2.html"));
    EXPECT_EQ(ReadFileText(scratch.Join("Test-2.html")).find("second run"), std::string::npos);
    fourth.Shutdown();
    third.Shutdown();
    messages.Shutdown();
    // The first match equals the last, so the closing line was not written more than once.
    EXPECT_EQ(ReadFileText(logPath).find("Log end: "), ReadFileText(logPath).rfind("Log end: "));

    CMessageManager named;
    // The third argument names the file, while the title still comes from the second.
    named.Init(folder.c_str(), "Test", "TestWallpaper");
    EXPECT_EQ(named.GetLogPath(), scratch.Join("TestWallpaper.html"));
    EXPECT_NE(ReadFileText(scratch.Join("TestWallpaper.html")).find("<TITLE>Test Log</TITLE>"), std::string::npos);
    named.Shutdown();
}

TEST(NamedColorTest, TableValues) {
    struct Row {
        int index;
        const char* html;
        float r, g, b;
    } rows[] = {{0, "#000000", 0, 0, 0}, {1, "#008000", 0, 0.5f, 0}, {2, "#C0C0C0", 0.75f, 0.75f, 0.75f},
                {6, "#FFFFFF", 1, 1, 1}, {10, "#FF0000", 1, 0, 0},   {15, "#00FFFF", 0, 1, 1}};
    for (const Row& row : rows) {
        CNamedColor c(row.index);
        EXPECT_STREQ(c.html, row.html);
        // The exact compare shows the channels come from a table: 0x80 / 255 would give 0.502, not
        // the 0.5 expected for "#008000".
        EXPECT_EQ(c.rgb.x, row.r);
        EXPECT_EQ(c.rgb.y, row.g);
        EXPECT_EQ(c.rgb.z, row.b);
        EXPECT_EQ(c.color.a, 1.0f);
    }
}

}  // namespace
