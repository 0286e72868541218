// tarnwick's question answered on a real X display with xdotool.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/support/hollin_sandbox.h"

namespace {

// The id of the first window whose line in the window tree holds title, or "".
std::string FindWindow(const std::string& display, const std::string& title) {
    // Error output is dropped, so a missing display gives an empty result.
    std::string command = "DISPLAY=" + display + " xwininfo -root -tree 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "";
    char line[4096];
    std::string id;
    // Reads to the end even after a match, so the pipe is drained before pclose waits for
    // xwininfo.
    while (fgets(line, sizeof(line), pipe)) {
        std::string text(line);
        // The title is matched in quotes, so it matches the window's name and no other text on the
        // line.
        if (id.empty() && text.find("\"" + title + "\"") != std::string::npos) {
            size_t start = text.find("0x");
            // The id runs from "0x" up to the next space.
            if (start != std::string::npos) id = text.substr(start, text.find(' ', start) - start);
        }
    }
    pclose(pipe);
    return id;
}

// True once the program has ended; it is left for Wait to collect.
bool HasEnded(pid_t pid) {
    siginfo_t info{};
    // WNOWAIT leaves the child waitable for box.Wait. With WNOHANG, si_pid stays 0 in the zeroed
    // info while the child runs. An error return also counts as ended.
    return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid;
}

void Xdotool(const std::string& display, const std::string& arguments) {
    std::string command = "DISPLAY=" + display + " xdotool " + arguments + " >/dev/null 2>&1";
    (void)system(command.c_str());
}

class TarnwickQuestionTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* name = getenv("DISPLAY");
        if (!name || !name[0]) GTEST_SKIP() << "no X display";
        display = name;
        box.Catalogue({"set", "site", "http://site.example"});
        box.Catalogue({"set-manager-version", "4"});
        box.Catalogue({"add-update", "ho", "0", "5", "v5"});
    }

    // Runs tarnwick, presses key in its question box until it ends; its exit status.
    int Answer(const std::string& key) {
        pid_t pid = box.Start("tarnwick", {}, display);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        bool seen = false;
        while (std::chrono::steady_clock::now() < deadline) {
            // Stops as soon as the program ends, so keys go only to a live program.
            if (HasEnded(pid)) break;
            std::string id = FindWindow(display, "Hollin Update System");
            if (!id.empty()) {
                seen = true;
                // The key is sent every 300 ms while the box exists, in case an earlier press came
                // before the box had focus.
                Xdotool(display, "windowfocus " + id);
                Xdotool(display, "key " + key);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        EXPECT_TRUE(seen) << "the question box never appeared";
        // A program still running after 15 s is killed, so the test does not hang on it.
        if (!HasEnded(pid)) kill(pid, SIGKILL);
        return box.Wait(pid);
    }

    CHollinSandbox box;
    std::string    display;
};

TEST_F(TarnwickQuestionTest, YesOpensTheSuiteDownload) {
    // Return answers yes. The expected URL is built from the site set in SetUp.
    EXPECT_EQ(Answer("Return"), 0);
    std::vector<std::string> opened = box.Opened(1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "http://site.example/ho/ho.exe");
}

TEST_F(TarnwickQuestionTest, NoOpensNothing) {
    // Escape declines, and the program still exits with 0.
    EXPECT_EQ(Answer("Escape"), 0);
    EXPECT_TRUE(box.Opened(1, 0.5).empty());
}

}  // namespace
