// The fuzz harnesses of the file readers, run on their seeds: every input is
// read from memory, and nothing is left in the working folder (which
// libFuzzer often makes the corpus folder) or under $TMPDIR, however many
// inputs they are given.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"

namespace {

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FuzzHarnessTest, HarnessesReadFromMemoryAndLeaveNothingBehind) {
    struct Harness {
        const char* program;
        const char* corpus;
    } harnesses[] = {
        {"igf_fuzz_replay", "igf_fuzz"},   {"jpeg_fuzz_replay", "jpeg_fuzz"},
        {"tga_fuzz_replay", "tga_fuzz"},   {"shader_fuzz_replay", "shader_fuzz"},
        {"lens_flare_fuzz_replay", "lens_flare_fuzz"},
    };
    for (const Harness& h : harnesses) {
        std::vector<std::string> inputs = Names(std::string(LUMERIA_SOURCE_DIR) + "/fuzz/corpus/" + h.corpus);
        ASSERT_FALSE(inputs.empty()) << h.corpus;
        // Each seed three times: nothing may grow from input to input either.
        const std::vector<std::string> once = inputs;
        for (int round = 0; round < 2; ++round) inputs.insert(inputs.end(), once.begin(), once.end());
        CScratchFolder work, tmp;
        CProgramRun run;
        ASSERT_TRUE(run.Start(BinPath(h.program), inputs, {"TMPDIR=" + tmp.Path()}, work.Path()));
        ASSERT_TRUE(run.Wait(120)) << h.program;
        EXPECT_TRUE(run.Exited()) << h.program << ": signal " << run.TermSignal() << "\n" << run.Stderr();
        EXPECT_EQ(run.ExitCode(), 0) << h.program << "\n" << run.Stderr();
        EXPECT_EQ(Names(work.Path()), std::vector<std::string>{}) << h.program;
        EXPECT_EQ(Names(tmp.Path()), std::vector<std::string>{}) << h.program;
    }
}

}  // namespace
