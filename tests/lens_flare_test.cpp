// Lens flares in a real engine (window, OpenGL under the test's X server,
// texture manager): loading flare files and their shader sets, the empty
// flare for files that cannot be used.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/scene/lens_flare.h"
#include "tests/support/scratch_folder.h"
#include "tools/flare/flare_writer.h"

namespace {

std::string Le32(uint32_t value) {
    std::string bytes(4, 0);
    for (int i = 0; i < 4; ++i) bytes[size_t(i)] = char(value >> (8 * i));
    return bytes;
}

// A shader set of one shader whose first layer shows texture, blended additively.
std::string ShaderSet(const std::string& texture) {
    std::string layer = Le32(2) + char(texture.size()) + texture + Le32(1) + Le32(0) + Le32(0) + Le32(0) +
                        Le32(1) + Le32(1);
    std::string body = Le32(1) + Le32(1) + layer + layer;
    return Le32(uint32_t(13 + body.size())) + "ZPSRF" + Le32(100) + body;
}

// A white 2 x 2 picture (uncompressed 24-bit TGA), so elements show their colour.
std::string WhiteTga() {
    std::string header(18, 0);
    header[2] = 2;
    header[12] = 2;
    header[14] = 2;
    header[16] = 24;
    return header + std::string(12, char(0xFF));
}

const SWriterFlare kSun = {{{0, 1.0f, 0.5f, 0.25f, 0.2f, 1.0f}, {0, 0.0f, 1.0f, 0.0f, 0.1f, -1.0f}}};

class LensFlareTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = getenv("DISPLAY");
        ASSERT_TRUE(display && display[0]) << "flares need the engine's window: run under an X display";
        folder.Write("Data/Textures/flare.tga", WhiteTga());
        engine = std::make_unique<CEngine>();
        lines.assign({"v_fullscreen 0", "v_width 320", "v_height 240"});
        engine->SetOverrideLines(lines.data(), int(lines.size()));
        SEngineStartInfo info{"FlareTest", 100, folder.Path().c_str(), folder.Path().c_str(), nullptr, 0, 0, 0};
        engine->Init(info);
        engine->GetFiles()->SetBaseFolder(folder.Path().c_str());
    }
    void TearDown() override {
        flare.Release();
        if (engine) engine->Shutdown();
        engine.reset();
        CFile::SetBaseFolder(nullptr);
    }
    void WriteFlare(const std::string& name, const std::string& bytes, bool withShaderSet = true) {
        folder.Write("Data/Lens Flares/" + name + ".lff", bytes);
        if (withShaderSet) folder.Write("Data/Lens Flares/" + name + ".srf", ShaderSet("flare.tga"));
    }
    void Attach(CLensFlare& record) {
        record.SetServices(engine->GetMessages(), engine->GetMemory(), engine->GetFiles(), engine->GetTimer(),
                           engine->GetTextures(), nullptr, engine->GetOpenGL());
    }
    std::vector<std::string> ErrorsSince(int mark) const {
        std::vector<std::string> errors;
        CMessageManager* messages = engine->GetMessages();
        for (int i = mark; i < messages->GetStoreCount(); ++i)
            if (messages->GetStoredKind(i) == 2) errors.push_back(messages->GetStoredText(i));
        return errors;
    }

    CScratchFolder            folder;
    std::unique_ptr<CEngine>  engine;
    std::vector<const char*>  lines;
    CLensFlare                flare;
};

TEST_F(LensFlareTest, LoadReadsTheElementsAndTheOneShaderOfTheFlaresSet) {
    WriteFlare("sun", FlareWriter_Encode(kSun));
    Attach(flare);
    const int mark = engine->GetMessages()->GetStoreCount();
    ASSERT_TRUE(flare.Load("sun.lff"));
    EXPECT_TRUE(ErrorsSince(mark).empty()) << ErrorsSince(mark)[0];
    EXPECT_FALSE(flare.empty);
    EXPECT_TRUE(flare.visible);
    EXPECT_EQ(flare.fade, 0.0f);
    ASSERT_EQ(flare.elementCount, 2);
    EXPECT_EQ(flare.elements[0].green, 0.5f);
    EXPECT_EQ(flare.elements[1].position, -1.0f);
    const SShader* shader = engine->GetTextures()->GetShader(flare.shaderHandle);
    ASSERT_NE(shader, nullptr);
    EXPECT_STREQ(shader->layers[0].textureName, "flare.tga");

    // Release gives the shader and the elements back.
    const int handle = flare.shaderHandle;
    flare.Release();
    EXPECT_TRUE(flare.empty);
    EXPECT_EQ(engine->GetTextures()->GetShader(handle), nullptr);
}

TEST_F(LensFlareTest, AFlareWithoutItsShaderSetUsesTheEmptyShader) {
    WriteFlare("bare", FlareWriter_Encode(kSun), false);
    Attach(flare);
    const int mark = engine->GetMessages()->GetStoreCount();
    ASSERT_TRUE(flare.Load("bare.lff"));
    ASSERT_EQ(ErrorsSince(mark).size(), 1u);
    EXPECT_NE(ErrorsSince(mark)[0].find("Data\\Lens Flares\\bare.srf"), std::string::npos) << ErrorsSince(mark)[0];
    EXPECT_EQ(flare.elementCount, 2);
    EXPECT_STREQ(engine->GetTextures()->GetShader(flare.shaderHandle)->layers[0].textureName, "empty");
}

TEST_F(LensFlareTest, AFileThatCannotBeUsedIsOneErrorAndLeavesNothingBehind) {
    const std::string good = FlareWriter_Encode(kSun);
    auto with = [&](size_t at, const std::string& bytes) { return good.substr(0, at) + bytes + good.substr(at + bytes.size()); };
    struct Case {
        const char* name;
        std::string bytes;   // empty: no file at all
        std::string error;
    } cases[] = {
        {"missing.lff", "", "Failed to open Data\\Lens Flares\\missing.lff file"},
        {"magic.lff", with(4, "ZPLFX"), "Incorrect magic.lff file format"},
        {"size.lff", with(0, Le32(uint32_t(good.size() + 1))), "Incorrect size.lff file format"},
        {"version.lff", with(9, Le32(101)), "Incorrect version.lff format version, current is 100"},
        {"count.lff", with(13, Le32(3)), "Incorrect count.lff file format"},
        {"negative.lff", with(13, Le32(0xFFFFFFFF)), "Incorrect negative.lff file format"},
        {"huge.lff", with(13, Le32(0x7FFFFFFF)), "Incorrect huge.lff file format"},
        {"short.lff", good.substr(0, 10), "Failed to read"},
    };
    Attach(flare);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.bytes.empty()) WriteFlare(std::string(c.name).substr(0, strlen(c.name) - 4), c.bytes);
        const int blocks = engine->GetMemory()->GetLiveBlockCount();
        const int textures = engine->GetTextures()->GetTextureCount();
        const int mark = engine->GetMessages()->GetStoreCount();
        EXPECT_FALSE(flare.Load(c.name));
        std::vector<std::string> errors = ErrorsSince(mark);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
        EXPECT_TRUE(flare.empty);
        EXPECT_EQ(engine->GetMemory()->GetLiveBlockCount(), blocks);
        EXPECT_EQ(engine->GetTextures()->GetTextureCount(), textures);
    }
}

TEST_F(LensFlareTest, TheEmptyFlareHasNoElementsAndThePlaceholderShader) {
    WriteFlare("sun", FlareWriter_Encode(kSun));
    Attach(flare);
    ASSERT_TRUE(flare.Load("sun.lff"));
    flare.MakeEmpty();   // replaces a loaded flare, releasing it
    EXPECT_FALSE(flare.empty);
    EXPECT_EQ(flare.elementCount, 0);
    EXPECT_EQ(flare.elements, nullptr);
    const SShader* shader = engine->GetTextures()->GetShader(flare.shaderHandle);
    ASSERT_NE(shader, nullptr);
    EXPECT_STREQ(shader->layers[0].textureName, "empty");
    EXPECT_EQ(engine->GetTextures()->FindTexture("flare.tga"), -1);
}

}  // namespace
