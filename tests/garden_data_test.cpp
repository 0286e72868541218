// The garden on damaged data: the real program, windowed, run to its frame
// limit with no data at all, and with each file of the garden's pack missing
// or cut to half its size in turn. Every run must reach the limit and end
// normally, with the loaders' fallbacks (the cube, the placeholder texture,
// the empty flare, silence) and an error naming the damaged file for each of
// its loads. The per-file runs need the built content (pack0.pak beside the
// programs) and are skipped without it; they are shared out among a few
// tests, which ctest runs side by side.
#include <gtest/gtest.h>

#include <csignal>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// A small window keeps the many runs quick; the data is loaded all the same.
// Every load is over before the first frame: a few frames show that the
// garden runs on what it got.
const std::vector<std::string> kRun = {"/s", "+v_fullscreen", "0", "+v_resolutin", "320x240",
                                       "+t_max_frames", "10", "+t_max_fps", "0",
                                       "+s_random_seed", "9", "+t_fixed_frame_time", "0.02"};

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// The error lines of an HTML log, tags removed, in lower case.
std::vector<std::string> ErrorLines(const std::string& log) {
    std::vector<std::string> errors;
    size_t at = 0;
    while ((at = log.find("Error: ", at)) != std::string::npos) {
        size_t end = log.find('<', at);
        errors.push_back(Lower(log.substr(at, end - at)));
        at = end;
    }
    return errors;
}

size_t Naming(const std::vector<std::string>& errors, const std::string& name) {
    return size_t(std::count_if(errors.begin(), errors.end(),
                                [&](const std::string& e) { return e.find(Lower(name)) != std::string::npos; }));
}

// An X server of its own for one of the runs that go side by side: one
// screensaver runs per display, so each needs its own.
class CRunServer {
public:
    CRunServer() {
        server.Start("/usr/bin/Xvfb", {"-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp", "-noreset",
                                       "+extension", "GLX"});
        std::string number;
        WaitUntil(
            [&] {
                number = server.Stdout();
                return number.find('\n') != std::string::npos || !server.IsRunning();
            },
            30);
        if (number.find('\n') != std::string::npos) display = "DISPLAY=:" + number.substr(0, number.find('\n'));
    }
    ~CRunServer() {
        server.Signal(SIGTERM);
        if (!server.Wait(10)) server.Kill();
    }
    std::string display;   // "DISPLAY=:n"; empty when the server did not start

private:
    CProgramRun server;
};

bool StartRun(const CTestInstall& install, CProgramRun& run, const std::string& display = "") {
    std::vector<std::string> env{"SDL_AUDIODRIVER=dummy"};
    if (!display.empty()) env.push_back(display);
    return install.Start(run, kRun, env);
}

// Waits for a started run, which must reach the frame limit; its log's errors.
std::vector<std::string> FinishRun(const CTestInstall& install, CProgramRun& run) {
    EXPECT_TRUE(run.Wait(120)) << "still running";
    EXPECT_TRUE(run.Exited()) << run.Stderr();
    EXPECT_EQ(run.ExitCode(), 0) << run.Stderr();
    EXPECT_EQ(run.Stdout().rfind("frames 10 ", 0), 0u) << run.Stdout();
    return ErrorLines(install.LogText());
}

std::vector<std::string> RunToTheLimit(const CTestInstall& install) {
    CProgramRun run;
    EXPECT_TRUE(StartRun(install, run));
    return FinishRun(install, run);
}

TEST(GardenDataTest, WithoutAnyDataTheGardenRunsOnItsFallbacks) {
    CTestInstall install;
    ASSERT_TRUE(install.Install()) << install.Error();
    const std::vector<std::string> errors = RunToTheLimit(install);
    // One error for each load: every model, the flare and the soundtrack.
    for (const char* once : {"sky_1.mlf", "sky_0.mlf", "floor.mlf", "grass.mlf", "soundtrack.mp3"})
        EXPECT_EQ(Naming(errors, once), 1u) << once;
    EXPECT_EQ(Naming(errors, "butterfly"), 24u);
    const size_t flare = Naming(errors, "sun.lff");
    EXPECT_LE(flare, 1u);
    EXPECT_EQ(errors.size(), 29u + flare);
}

bool IsStreamed(const std::string& path) {
    const std::string extension = Lower(fs::path(path).extension().string());
    return extension == ".mp3" || extension == ".jpg";
}

// n of a file of butterfly n ("butterfly3.mlf", "butterfly3.tga"), else -1.
int ButterflyNumber(const std::string& path) {
    const std::string name = Lower(fs::path(path).filename().string());
    if (name.rfind("butterfly", 0) != 0) return -1;
    size_t digits = 9;
    int n = 0;
    while (digits < name.size() && std::isdigit(static_cast<unsigned char>(name[digits])) && n < 64)
        n = n * 10 + (name[digits++] - '0');
    return digits > 9 && digits < name.size() && name[digits] == '.' && n < 64 ? n : -1;
}

bool IsButterflyModel(const std::string& path) {
    return ButterflyNumber(path) >= 0 && Lower(path).ends_with(".mlf");
}

// The garden's pack unpacked once, and a pack built again from it with one
// file missing or cut short.
class GardenDataDamage : public ::testing::Test {
protected:
    void SetUp() override {
        pack = BinPath("pack0.pak");
        if (!fs::exists(pack)) GTEST_SKIP() << "no garden content at " << pack << " (build the content first)";
        tree = fs::path(scratch.Path()) / "tree";
        ASSERT_EQ(RunProgram(BinPath("zpak"), {"extract", pack, tree.string()}).exitCode, 0);
        for (const auto& entry : fs::recursive_directory_iterator(tree))
            if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), tree).string());
        std::sort(files.begin(), files.end());
        ASSERT_FALSE(files.empty());
    }
    // An installed program with the pack rebuilt from the tree, damage done to file.
    void InstallDamaged(CTestInstall& install, const std::string& file, bool missing) {
        ASSERT_TRUE(install.Install()) << install.Error();
        const fs::path copy = fs::path(install.Folder()) / "tree";
        fs::copy(tree, copy, fs::copy_options::recursive);
        const fs::path damaged = copy / file;
        if (missing) {
            fs::remove(damaged);
        } else {
            fs::resize_file(damaged, fs::file_size(damaged) / 2);
        }
        std::vector<std::string> args = {"create", install.PathOf("pack0.pak"), "-C", copy.string()};
        for (const std::string& f : files)
            if (!missing || f != file) args.push_back(f);
        ASSERT_EQ(RunProgram(BinPath("zpak"), args).exitCode, 0);
    }

    struct SCase {
        std::string file;
        bool        missing;
    };
    // Runs the cases a few at a time (each is a whole program on an X server
    // of its own); the errors of each run, in order.
    std::vector<std::vector<std::string>> RunCases(const std::vector<SCase>& cases) {
        std::vector<std::vector<std::string>> errors;
        const size_t kAtOnce = 4;
        std::vector<CRunServer> servers(kAtOnce);
        for (size_t first = 0; first < cases.size(); first += kAtOnce) {
            const size_t n = std::min(kAtOnce, cases.size() - first);
            std::vector<CTestInstall> installs(n);
            std::vector<CProgramRun>  runs(n);
            for (size_t i = 0; i < n; ++i) {
                InstallDamaged(installs[i], cases[first + i].file, cases[first + i].missing);
                EXPECT_FALSE(servers[i].display.empty()) << "no X server for a run";
                EXPECT_TRUE(StartRun(installs[i], runs[i], servers[i].display));
            }
            for (size_t i = 0; i < n; ++i) {
                SCOPED_TRACE(cases[first + i].file + (cases[first + i].missing ? " missing" : " cut to half"));
                errors.push_back(FinishRun(installs[i], runs[i]));
            }
        }
        return errors;
    }

    CScratchFolder           scratch;
    std::string              pack;
    fs::path                 tree;
    std::vector<std::string> files;
};

TEST_F(GardenDataDamage, IntactContentRunsWithoutAnError) {
    CTestInstall install;
    ASSERT_TRUE(install.Install()) << install.Error();
    fs::copy_file(pack, install.PathOf("pack0.pak"));
    const std::vector<std::string> errors = RunToTheLimit(install);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// The butterfly models, each missing: each error names the model, and
// together they give one error for each butterfly's load.
TEST_F(GardenDataDamage, EachButterflyModelMissingIsOneErrorForEachLoad) {
    std::vector<SCase> models;
    for (const std::string& file : files)
        if (IsButterflyModel(file)) models.push_back({file, true});
    ASSERT_FALSE(models.empty());
    const std::vector<std::vector<std::string>> errors = RunCases(models);
    size_t loads = 0;
    for (size_t i = 0; i < models.size(); ++i) {
        loads += errors[i].size();
        EXPECT_EQ(Naming(errors[i], fs::path(models[i].file).filename().string()), errors[i].size());
    }
    EXPECT_EQ(loads, 24u) << "one error for each butterfly's load";
}

// Every file, missing or cut to half, shared out by shard: a butterfly's
// files all go to the shard of its number, the other files in turn.
constexpr int kShards = 4;

class GardenDataDamageShard : public GardenDataDamage, public ::testing::WithParamInterface<int> {};

TEST_P(GardenDataDamageShard, EachFileMissingOrCutToHalfIsReportedAndReplaced) {
    const int shard = GetParam();
    std::vector<SCase> models, others;
    int otherFiles = 0;
    for (const std::string& file : files) {
        const int n = ButterflyNumber(file);
        if ((n >= 0 ? n : otherFiles++) % kShards != shard) continue;
        for (bool missing : {true, false}) (missing && IsButterflyModel(file) ? models : others).push_back({file, missing});
    }
    // Which of this shard's butterflies the seeded flock loads: those whose
    // missing model gives an error.
    std::vector<std::vector<std::string>> errors = RunCases(models);
    bool used[64] = {};
    for (size_t i = 0; i < models.size(); ++i) used[ButterflyNumber(models[i].file)] = !errors[i].empty();

    // Each error names the file, and a file the garden uses gives at least
    // one. Streamed formats may decode their first half without complaint: a
    // cut soundtrack plays shorter, a cut JPEG shows its upper half.
    errors = RunCases(others);
    for (size_t i = 0; i < others.size(); ++i) {
        const SCase& c = others[i];
        SCOPED_TRACE(c.file + (c.missing ? " missing" : " cut to half"));
        const int n = ButterflyNumber(c.file);
        const bool inUse = n < 0 || used[n];
        EXPECT_EQ(Naming(errors[i], fs::path(c.file).filename().string()), errors[i].size())
            << (errors[i].empty() ? "" : errors[i].front());
        if (!inUse) {
            EXPECT_TRUE(errors[i].empty());
        } else if (c.missing || !IsStreamed(c.file)) {
            EXPECT_GE(errors[i].size(), 1u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, GardenDataDamageShard, ::testing::Range(0, kShards));

}  // namespace
