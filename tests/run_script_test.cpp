// What scripts/run.sh decides before it starts the program: which runs show
// a garden, a dialog or only a text, and that the program it starts in the
// background can be ended with Ctrl+C. The script's own functions
// (scripts/deps.sh) run in a real bash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace {

// Runs body in bash with scripts/deps.sh sourced; the arguments follow as $1...
SProgramResult InScripts(const std::string& body, const std::vector<std::string>& args = {}) {
    std::vector<std::string> all = {"-c", ". '" + std::string(LUMERIA_SOURCE_DIR) + "/scripts/deps.sh'; " + body, "bash"};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram("/bin/bash", all, {}, 60);
}

TEST(RunScriptTest, ArgumentsAreToldApartByWhatTheRunShows) {
    struct Case {
        std::vector<std::string> args;
        const char*              kind;
    } cases[] = {
        {{}, "none"},
        {{"+t_max_frames", "150"}, "none"},
        {{"--x11", "+v_fullscreen", "0"}, "none"},
        {{"/s", "+v_fullscreen", "0"}, "garden"},
        {{"/w", "--output", "DP-1"}, "garden"},
        {{"--output", "DP-1", "/w"}, "garden"},
        {{"/p", "1234"}, "garden"},
        {{"-root"}, "garden"},
        {{"--window-id", "0x400001"}, "garden"},
        {{"/c"}, "dialog"},
        {{"/o", "+g_mute", "1"}, "dialog"},
        {{"settings"}, "dialog"},
        {{"--version"}, "info"},
        {{"--help"}, "info"},
        {{"-h"}, "info"},
    };
    for (const Case& c : cases) {
        std::string what;
        for (const std::string& a : c.args) what += a + " ";
        const SProgramResult result = InScripts("lumeria_run_kind \"$@\"", c.args);
        EXPECT_EQ(result.exitCode, 0) << what << result.err;
        EXPECT_EQ(result.out, std::string(c.kind) + "\n") << what;
    }
}

// A background job of a script has SIGINT and SIGQUIT ignored, and the
// program keeps signals it found ignored: the run must be started so that
// they arrive as a terminal sends them.
TEST(RunScriptTest, AProgramStartedInTheBackgroundEndsOnInterruptAndQuit) {
    for (const char* signal : {"INT", "QUIT"}) {
        const SProgramResult spawned = InScripts(std::string("lumeria_spawn sleep 30; p=$!; sleep 0.3; kill -") + signal +
                                                 " $p; wait $p; echo $?");
        ASSERT_TRUE(spawned.finished) << signal;
        const int expected = 128 + (std::string(signal) == "INT" ? 2 : 3);
        EXPECT_EQ(spawned.out, std::to_string(expected) + "\n") << signal << ": " << spawned.err;
    }
    // What a plain background job gets: the interrupt is lost on it.
    const SProgramResult plain = InScripts("sleep 30 & p=$!; sleep 0.3; kill -INT $p; sleep 0.3; "
                                           "kill -0 $p && echo alive; kill $p");
    EXPECT_EQ(plain.out, "alive\n");
}

}  // namespace
