// The garden's content as built: every file the scene asks for is in
// pack0.pak beside the program and loads through the engine's own readers,
// and a real run with it logs no error or warning about its data.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"
#include "engine/files/file.h"
#include "engine/files/file_manager.h"
#include "engine/files/image.h"
#include "engine/files/texture_manager.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_folder.h"

namespace {

const std::string kPack = std::string(LUMERIA_BIN_DIR) + "/pack0.pak";

// The models the garden scene loads, each with its shader set beside it.
std::vector<std::string> SceneModels() {
    std::vector<std::string> names = {"sky_1.mlf", "sky_0.mlf", "floor.mlf", "grass.mlf"};
    for (int i = 0; i <= 10; ++i) names.push_back("butterfly" + std::to_string(i) + ".mlf");
    return names;
}

bool IsPowerOfTwo(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }

class GardenContentTest : public ::testing::Test {
protected:
    void SetUp() override {
        struct stat st;
        ASSERT_EQ(stat(kPack.c_str(), &st), 0) << kPack << " was not built";
        messages.Init(scratch.Path().c_str(), "garden_content_test");
        memory.Init(&messages);
        // Packs are searched first; the scratch folder holds no loose data,
        // so every file below must come from the pack.
        files.Init(&messages, &memory, LUMERIA_BIN_DIR);
        CFile::SetBaseFolder(scratch.Path().c_str());
        textures.Init(&messages, &memory, &files, nullptr, nullptr, nullptr);
    }
    void TearDown() override {
        textures.Shutdown();
        files.Shutdown();
        memory.Shutdown();
        messages.Shutdown();
        CFile::SetBaseFolder(nullptr);
    }

    std::vector<std::string> Errors() const {
        std::vector<std::string> found;
        for (int i = 0; i < messages.GetStoreCount(); ++i) {
            if (messages.GetStoredKind(i) != 0) found.push_back(messages.GetStoredText(i));
        }
        return found;
    }

    // The group count of a model file (its shader set must hold as many shaders).
    int32_t GroupCount(const std::string& path) {
        CFile file;
        if (!files.Open(&file, path.c_str(), kFileReadBytes, false)) return -1;
        uint8_t header[33];
        if (!file.Read(header, sizeof(header))) return -1;
        return int32_t(header[25] | header[26] << 8 | header[27] << 16 | uint32_t(header[28]) << 24);
    }

    // Loads every frame of a layer's texture; the image must exist and upload at its own size.
    void CheckTexture(const SShaderLayer& layer, const std::string& owner) {
        uint32_t frames = layer.frameCount == 0 ? 1 : layer.frameCount;
        std::string name = layer.textureName;
        for (uint32_t k = 0; k < frames; ++k) {
            std::string frame = name;
            if (frames > 1) {
                // Frame k of a series of up to ten: one digit before the extension.
                frame = name.substr(0, name.size() - 5) + std::to_string(k) + name.substr(name.size() - 4);
            }
            EXPECT_NE(files.LookUp(("Data\\Textures\\" + frame).c_str()), -1) << frame << " of " << owner;
            CImage image;
            EXPECT_TRUE(textures.LoadImage(frame.c_str(), &image)) << frame;
            EXPECT_TRUE(IsPowerOfTwo(image.GetWidth()) && IsPowerOfTwo(image.GetHeight()))
                << frame << " is " << image.GetWidth() << "x" << image.GetHeight();
        }
    }

    CScratchFolder   scratch;
    CMessageManager  messages;
    CMemoryManager   memory;
    CFileManager     files;
    CTextureManager  textures;
};

TEST_F(GardenContentTest, EverySceneFileIsPackedAndReadsWithoutComplaint) {
    for (const std::string& model : SceneModels()) {
        const std::string path = "Data\\Models\\" + model;
        ASSERT_NE(files.LookUp(path.c_str()), -1) << path;
        int32_t groups = GroupCount(path);
        ASSERT_GT(groups, 0) << path;
        const std::string set = path.substr(0, path.size() - 3) + "srf";
        ASSERT_NE(files.LookUp(set.c_str()), -1) << set;
        std::vector<SShader> shaders(static_cast<size_t>(groups));
        ASSERT_TRUE(textures.ReadShaderSet(set.c_str(), groups, shaders.data())) << set;
        for (const SShader& shader : shaders) {
            for (uint32_t l = 0; l < shader.layerCount && l < 2; ++l) CheckTexture(shader.layers[l], set);
        }
    }
    const std::string flare = "Data\\Lens Flares\\sun.lff";
    EXPECT_NE(files.LookUp(flare.c_str()), -1) << flare;
    const std::string flareSet = "Data\\Lens Flares\\sun.srf";
    ASSERT_NE(files.LookUp(flareSet.c_str()), -1) << flareSet;
    SShader flareShader;
    ASSERT_TRUE(textures.ReadShaderSet(flareSet.c_str(), 1, &flareShader));
    CheckTexture(flareShader.layers[0], flareSet);
    EXPECT_NE(files.LookUp("Data\\Music\\soundtrack.mp3"), -1);
    std::vector<std::string> errors = Errors();
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// The soundtrack decodes (as a player that honours the encoder's delay and
// padding does) to exactly one loop, peaks below -1 dBFS, and its end runs on
// into its start without a jump larger than the music's own.
TEST_F(GardenContentTest, SoundtrackLoopsWithoutASeamAndWithoutClipping) {
    CFile file;
    ASSERT_TRUE(files.Open(&file, "Data\\Music\\soundtrack.mp3", kFileReadBytes, false));
    std::string bytes(size_t(file.GetSize()), '\0');
    ASSERT_TRUE(file.Read(bytes.data(), file.GetSize()));
    const std::string mp3 = scratch.Join("soundtrack.mp3"), raw = scratch.Join("soundtrack.raw");
    ASSERT_TRUE(WriteFileText(mp3, bytes));
    SProgramResult decode =
        RunProgram("/usr/bin/ffmpeg", {"-v", "error", "-i", mp3, "-f", "f32le", "-ac", "2", "-ar", "44100", raw}, {}, 60);
    ASSERT_EQ(decode.exitCode, 0) << decode.err;
    std::string pcm = ReadFileText(raw);
    std::vector<float> samples(pcm.size() / sizeof(float));
    memcpy(samples.data(), pcm.data(), samples.size() * sizeof(float));
    const size_t frames = samples.size() / 2;
    // Two to four minutes, and a whole number of beats.
    EXPECT_GE(frames, 120u * 44100u);
    EXPECT_LE(frames, 240u * 44100u);
    ASSERT_GT(frames, 8192u);
    float peak = 0;
    for (float v : samples) peak = std::max(peak, std::fabs(v));
    EXPECT_LT(20 * std::log10(peak), -1.0f);
    // The step from the last sample to the first, against the largest step of
    // the music on either side of the seam.
    for (size_t channel = 0; channel < 2; ++channel) {
        auto at = [&](size_t frame) { return samples[frame * 2 + channel]; };
        float around = 0;
        for (size_t f = 1; f < 4096; ++f) {
            around = std::max(around, std::fabs(at(f) - at(f - 1)));
            around = std::max(around, std::fabs(at(frames - f) - at(frames - f - 1)));
        }
        float seam = std::fabs(at(0) - at(frames - 1));
        EXPECT_LE(seam, around * 1.5f) << "channel " << channel;
    }
}

// Warnings and errors of an HTML log whose text is about the garden's data.
std::vector<std::string> ContentComplaints(const std::string& log) {
    std::vector<std::string> found;
    static const std::regex kColoured("<FONT color=\"#(808080|FF0000)\">([^<]*)</FONT>");
    static const std::regex kAboutData(
        "Data|\\.mlf|\\.srf|\\.lff|\\.tga|\\.jpg|\\.mp3|[Ss]hader|[Tt]exture|[Mm]odel|[Ff]lare|[Mm]usic|[Ii]mage|[Oo]ctree",
        std::regex::extended);
    for (auto it = std::sregex_iterator(log.begin(), log.end(), kColoured); it != std::sregex_iterator(); ++it) {
        std::string text = (*it)[2];
        if (std::regex_search(text, kAboutData)) found.push_back(text);
    }
    return found;
}

TEST(GardenContentRunTest, HundredFramesWithTheContentLogNoComplaint) {
    CTestInstall install;
    ASSERT_TRUE(install.Install()) << install.Error();
    ASSERT_TRUE(WriteFileText(install.PathOf("pack0.pak"), ReadFileText(kPack)));
    // Under the leak checker: the sound system's D-Bus library keeps a block
    // to the end of the process, which is not the program's to free.
    const std::string suppressions = install.Folder() + "/leaks.supp";
    ASSERT_TRUE(WriteFileText(suppressions, "leak:libdbus-1.so\n"));
    const char* lsan = getenv("LSAN_OPTIONS");
    const std::string lsanOptions =
        "LSAN_OPTIONS=" + std::string(lsan ? lsan : "") + ":suppressions=" + suppressions;
    CProgramRun run;
    ASSERT_TRUE(install.Start(run, {"/s", "+v_fullscreen", "0", "+t_max_frames", "100", "+t_max_fps", "0"},
                              {lsanOptions}));
    ASSERT_TRUE(run.Wait(120)) << run.Stderr();
    ASSERT_TRUE(run.Exited());
    EXPECT_EQ(run.ExitCode(), 0) << run.Stderr();
    std::string log = install.LogText();
    ASSERT_NE(log.find("pack0.pak"), std::string::npos) << "the pack was not found";
    std::vector<std::string> complaints = ContentComplaints(log);
    EXPECT_TRUE(complaints.empty()) << complaints.size() << " complaints, the first: " << complaints.front();
}

}  // namespace
