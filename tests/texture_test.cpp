// Texture manager: shader sets, shared textures, frame series, uploads read
// back from a real OpenGL context (Mesa under the test's X server).

#include <gtest/gtest.h>

#include "engine/render/opengl_api.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "engine/core/config.h"
#include "engine/core/math.h"
#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"
#include "engine/core/timer.h"
#include "engine/files/file_manager.h"
#include "engine/files/image.h"
#include "engine/files/image_formats.h"
#include "engine/files/texture_manager.h"
#include "engine/render/opengl_subsystem.h"
#include "tests/support/gl_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian, low byte first: 0x01020304 is stored as 04 03 02 01.
void Put32(Bytes& b, int32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}

struct SLayerSpec {
    uint32_t flags = 0;
    std::string name;
    // frames 1 makes a still picture. Every other value defaults to 0.
    int32_t frames = 1, duration = 0, wrap = 0, environment = 0, source = 0, destination = 0;
};

// A ZPSRF file of the given shaders (two layer records each; a missing second layer is empty).
Bytes ShaderSet(const std::vector<std::vector<SLayerSpec>>& shaders, int32_t version = 100) {
    // For each shader the body holds a layer count, then exactly two layer records. Each record is
    // flags, a one-byte name length, the name and six int32 values, so a record with an n-byte
    // name takes 29 + n bytes.
    Bytes body;
    Put32(body, int32_t(shaders.size()));
    for (const auto& layers : shaders) {
        Put32(body, int32_t(layers.size()));
        for (size_t i = 0; i < 2; ++i) {
            // Layers past the second are not written. A missing one becomes an empty record with
            // frames 1.
            SLayerSpec layer = i < layers.size() ? layers[i] : SLayerSpec{};
            Put32(body, int32_t(layer.flags));
            body.push_back(uint8_t(layer.name.size()));
            body.insert(body.end(), layer.name.begin(), layer.name.end());
            for (int32_t v : {layer.frames, layer.duration, layer.wrap, layer.environment, layer.source,
                              layer.destination})
                Put32(body, v);
        }
    }
    Bytes file;
    // The size covers the whole file: 4 size bytes, 5 magic bytes and 4 version bytes make the 13.
    // The shader count therefore sits at bytes 13 to 16, and the first name's length byte at 25.
    Put32(file, int32_t(13 + body.size()));
    file.insert(file.end(), {'Z', 'P', 'S', 'R', 'F'});
    Put32(file, version);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

class TextureTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        // After a fatal failure in the GL fixture, the manager is left uninitialised and the test
        // body does not run.
        if (HasFatalFailure()) return;
        // A zero step keeps time still until Step advances it, so animation counts only the time
        // the test gives.
        timer.SetFixedStep(0.0f);
        textures.Init(&messages, &memory, &files, &timer, &config, &opengl);
        // A fixed seed, so the random start frames repeat from run to run.
        SeedRandom(1234);
    }
    void TearDown() override {
        // The manager is shut down before the GL fixture tears down its context.
        textures.Shutdown();
        GLTest::TearDown();
    }

    // Writes image as Data/Textures/<name> (name with backslashes).
    void PutTexture(const std::string& name, const CImage& image) {
        // Paths lie under Data\Textures and use backslashes, the form the manager's names use.
        ASSERT_TRUE(Image_Write(&messages, &memory, &files, ("Data\\Textures\\" + name).c_str(), &image));
    }
    void PutColour(const std::string& name, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
        CImage image;
        image.Create(&messages, &memory, w, h, 24);
        // 24-bit pixels store r, g and b bytes at i * 3.
        for (int i = 0; i < w * h; ++i) {
            image.GetPixels()[i * 3] = r;
            image.GetPixels()[i * 3 + 1] = g;
            image.GetPixels()[i * 3 + 2] = b;
        }
        PutTexture(name, image);
    }
    void PutFile(const std::string& name, const Bytes& bytes) {
        // Written straight to the scratch folder on disk, outside the file manager.
        std::ofstream out(dir + "/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    int ErrorCount() const { return core.CountReports("", 2); }
    std::string LastMessage() const { return core.LastReportText(); }
    SShader Still(const std::string& name, uint32_t flags = 0) {
        SShader shader;
        CTextureManager::DefaultShader(name.c_str(), &shader);
        shader.layers[0].flags = flags;
        return shader;
    }
    // Texture slot of a shader's layer-0 frame.
    int32_t FrameSlot(int32_t shader, int frame, int layer = 0) {
        // The same slot in two shaders means they share one texture.
        return textures.GetShaderState(shader)->frameTextures[layer][frame];
    }
    // Binds a texture slot and reads back one level.
    Bytes ReadLevel(int32_t slot, int level, GLenum format, int* width = nullptr, int* height = nullptr) {
        glBindTexture(GL_TEXTURE_2D, textures.GetTextureName(slot));
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
        if (width) *width = w;
        if (height) *height = h;
        // Bytes per pixel for the formats this test reads. An 8x8 level read as GL_RGB needs 192
        // bytes.
        const int channels = format == GL_RGBA ? 4 : format == GL_RGB ? 3 : 1;
        Bytes pixels(size_t(w) * h * channels);
        // A level that does not exist reports 0x0. That gives an empty result, and no read is
        // made.
        if (!pixels.empty()) glGetTexImage(GL_TEXTURE_2D, level, format, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    // Runs frames of at most 50 ms (the timer caps a step at 100 ms) covering seconds.
    void Step(float seconds) {
        float speed = 1.0f;
        while (seconds > 0.0f) {
            // Chunks stay under the timer's 100 ms cap, so no time is lost: Step(0.12f) runs 0.05,
            // 0.05 and 0.02.
            const float chunk = seconds < 0.05f ? seconds : 0.05f;
            timer.SetFixedStep(chunk);
            timer.Update(&speed);
            textures.Frame();
            seconds -= chunk;
        }
    }

    const std::string dir = core.folder.Path();
    CMessageManager&  messages = core.messages;
    CMemoryManager&   memory = core.memory;
    CFileManager&     files = core.files;
    CConfig&          config = core.config;
    CTimer&           timer = core.timer;
    CTextureManager   textures;
};

// ---------------------------------------------------------------- sharing

TEST_F(TextureTest, ShadersShareOneTextureByNameRegardlessOfCase) {
    PutColour("Stone.tga", 4, 4, 10, 20, 30);
    // Names that differ only in case map to one texture.
    const int32_t a = textures.AddShader(Still("Stone.tga"));
    const int32_t b = textures.AddShader(Still("STONE.TGA"));
    ASSERT_NE(a, b);
    const int32_t slot = FrameSlot(a, 0);
    EXPECT_EQ(FrameSlot(b, 0), slot);
    // Each shader using the slot adds one reference.
    EXPECT_EQ(textures.GetReferenceCount(slot), 2u);
    EXPECT_EQ(textures.GetTextureCount(), 1);
    const GLuint name = textures.GetTextureName(slot);
    ASSERT_TRUE(glIsTexture(name));

    textures.ReleaseShader(a);
    EXPECT_EQ(textures.GetShader(a), nullptr);
    EXPECT_EQ(textures.GetReferenceCount(slot), 1u);
    // The GL texture lives on while one shader still refers to it.
    EXPECT_TRUE(glIsTexture(name));
    textures.ReleaseShader(a);   // already free: ignored
    EXPECT_EQ(textures.GetReferenceCount(slot), 1u);
    textures.ReleaseShader(b);
    // The last release frees the slot and deletes the GL texture.
    EXPECT_EQ(textures.GetTextureCount(), 0);
    EXPECT_FALSE(glIsTexture(name));
    // Indices outside the table are ignored without an error report.
    textures.ReleaseShader(-1);
    textures.ReleaseShader(CTextureManager::kMaxShaders);
    EXPECT_EQ(ErrorCount(), 0);
}

TEST_F(TextureTest, FullTablesAreFatal) {
    for (int i = 0; i < CTextureManager::kMaxShaders; ++i) textures.AddShader(Still("empty"));
    // Every "empty" shader shares the one placeholder slot, so its count equals the number of
    // shaders.
    EXPECT_EQ(textures.GetReferenceCount(FrameSlot(0, 0)), uint32_t(CTextureManager::kMaxShaders));
    try {
        textures.AddShader(Still("empty"));
        FAIL() << "no fatal error";
    } catch (const SFatalErrorExceptionStruct& e) {
        EXPECT_STREQ(e.message, "Shaders buffer is overflowed");
    }
    for (int i = 0; i < CTextureManager::kMaxShaders; ++i) textures.ReleaseShader(i);
    EXPECT_EQ(textures.GetTextureCount(), 0);
    // Distinct names (missing files: each the placeholder) fill the texture table.
    SShader series = Still("many00.igf");
    series.layers[0].frameCount = 64;
    for (int i = 0; i < CTextureManager::kMaxTextures / 64; ++i) {
        // Changing the first letter gives each series its own 64 names. kMaxTextures / 64 such
        // shaders fill the texture table exactly.
        series.layers[0].textureName[0] = char('A' + i);
        textures.AddShader(series);
    }
    EXPECT_EQ(textures.GetTextureCount(), CTextureManager::kMaxTextures);
    try {
        textures.AddShader(Still("one-more.tga"));
        FAIL() << "no fatal error";
    } catch (const SFatalErrorExceptionStruct& e) {
        EXPECT_STREQ(e.message, "Textures buffer is overflowed");
    }
}

// ---------------------------------------------------------------- frame series

TEST_F(TextureTest, FlameSeriesLoadsFifteenFramesShownEveryFiftyMilliseconds) {
    ASSERT_EQ(system(("mkdir -p " + dir + "/Data/Textures/Fire").c_str()), 0);   // the JPEG writer makes no folders
    CImage frame;
    for (int k = 0; k < 15; ++k) {
        frame.Create(&messages, &memory, 8, 8, 24);
        // Frame k is grey with value 10 * k, so each frame can be told apart after upload.
        memset(frame.GetPixels(), 10 * k, size_t(frame.GetByteCount()));
        char name[64];
        snprintf(name, sizeof(name), "Fire\\flame%02d.jpg", k);
        PutTexture(name, frame);
    }
    // The record says one frame. The file holds three shaders but only one is requested, so the
    // other two are read and dropped.
    PutFile("fire.srf", ShaderSet({{{0, "Fire\\flame00.jpg", 1, 0, 0, 0, 0, 0}}, {{0, "x.tga"}}, {{0, "y.tga"}}}));
    SShader shader;
    // For this name, the fixed adjustments set 15 frames of 50 ms, wrap 1 and blending 9/10,
    // whatever the record holds.
    ASSERT_TRUE(textures.ReadShaderSet("fire.srf", 1, &shader));
    const SShaderLayer& layer = shader.layers[0];
    EXPECT_EQ(layer.frameCount, 15u);
    EXPECT_EQ(layer.frameDuration, 50u);
    EXPECT_EQ(layer.wrap, 1);
    EXPECT_TRUE(layer.flags & kLayerBlend);
    EXPECT_EQ(layer.sourceBlend, 9);
    EXPECT_EQ(layer.destinationBlend, 10);

    const int errorsBefore = ErrorCount();
    std::set<int32_t> starts;
    int32_t index = -1;
    for (int i = 0; i < 12; ++i) {
        // Each add of the same shader shares the 15 frame textures. The table therefore holds 15
        // textures, each with 12 references.
        index = textures.AddShader(shader);
        starts.insert(textures.GetShaderState(index)->startFrame[0]);
    }
    EXPECT_EQ(ErrorCount(), errorsBefore);   // every frame file was found
    EXPECT_EQ(textures.GetTextureCount(), 15);
    for (int k = 0; k < 15; ++k) {
        char name[64];
        snprintf(name, sizeof(name), "Fire\\flame%02d.jpg", k);
        EXPECT_STREQ(textures.GetTextureFileName(FrameSlot(index, k)), name);
        EXPECT_EQ(textures.GetReferenceCount(FrameSlot(index, k)), 12u);
    }
    EXPECT_GT(starts.size(), 1u);   // the start frame is random
    for (int32_t start : starts) EXPECT_LT(start, 15);

    const int32_t start = textures.GetShaderState(index)->startFrame[0];
    struct Tick {
        float step;
        int advanced;   // whole frames since the shader was added
    };
    // The steps add up. At 0.001 s and at 0.031 s no frame has passed, 0.061 gives 1, 0.111 gives
    // 2, and 0.811 gives 16 whole 50 ms frames.
    for (const Tick& tick : {Tick{0.001f, 0}, Tick{0.03f, 0}, Tick{0.03f, 1}, Tick{0.05f, 2}, Tick{0.7f, 16}}) {
        Step(tick.step);
        textures.ApplyShader(index);
        // The frame wraps over 15: start 14 with 2 frames advanced shows frame 1.
        const int expected = (start + tick.advanced) % 15;
        EXPECT_EQ(textures.GetShaderState(index)->currentFrame[0], expected) << "after " << tick.advanced;
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        // ApplyShader binds the current frame's texture.
        EXPECT_EQ(GLuint(bound), textures.GetTextureName(FrameSlot(index, expected)));
        // The frame's own picture: grey 10 * k survives JPEG within a step.
        int w = 0;
        Bytes pixels = ReadLevel(FrameSlot(index, expected), 0, GL_RGB, &w);
        ASSERT_EQ(w, 8);
        // A tolerance of 2 allows for JPEG loss.
        EXPECT_NEAR(pixels[0], 10 * expected, 2);
    }
}

TEST_F(TextureTest, ShortSeriesUsesOneDigitAndZeroDurationShowsStartFrame) {
    // Frames wave0 to wave3 check that a series of under ten frames numbers its files with one
    // digit.
    for (int k = 0; k < 4; ++k) PutColour("anim\\wave" + std::to_string(k) + ".tga", 2, 2, uint8_t(k), 0, 0);
    SShader shader = Still("anim\\wave0.tga");
    shader.layers[0].frameCount = 4;
    shader.layers[0].frameDuration = 0;
    const int32_t index = textures.AddShader(shader);
    EXPECT_EQ(ErrorCount(), 0);
    for (int k = 0; k < 4; ++k)
        EXPECT_STREQ(textures.GetTextureFileName(FrameSlot(index, k)), ("anim\\wave" + std::to_string(k) + ".tga").c_str());
    // With zero duration the frame never advances, however much time passes.
    Step(5.0f);
    textures.ApplyShader(index);
    EXPECT_EQ(textures.GetShaderState(index)->currentFrame[0], textures.GetShaderState(index)->startFrame[0]);
}

// ---------------------------------------------------------------- upload

TEST_F(TextureTest, UploadsAtNearestPowerOfTwo) {
    struct Case {
        int w, h, uw, uh;
    };
    // Each side goes to the nearest power of two, with ties going up. 300 and 200 both become 256.
    // 3 ties between 2 and 4 and goes to 4; 6 becomes 8, 384 becomes 512 and 96 becomes 128. 1
    // stays 1.
    for (const Case& c : {Case{300, 200, 256, 256}, Case{3, 6, 4, 8}, Case{1, 1, 1, 1}, Case{384, 96, 512, 128}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        CImage image;
        image.Create(&messages, &memory, c.w, c.h, 24);
        // A varied byte pattern, so any difference in resampling shows.
        for (int64_t i = 0; i < image.GetByteCount(); ++i) image.GetPixels()[i] = uint8_t(i * 13 + i / 7);
        const std::string name = "up" + std::to_string(c.w) + "x" + std::to_string(c.h) + ".igf";
        PutTexture(name, image);
        const int32_t index = textures.AddShader(Still(name));
        int w = 0, h = 0;
        const Bytes level = ReadLevel(FrameSlot(index, 0), 0, GL_RGB, &w, &h);
        EXPECT_EQ(w, c.uw);
        EXPECT_EQ(h, c.uh);
        CImage expected;
        // The uploaded level must match CImage's bilinear resize byte for byte.
        image.Resize(c.uw, c.uh, CImage::kResizeBilinear, &expected);
        ASSERT_EQ(level.size(), size_t(expected.GetByteCount()));
        EXPECT_EQ(0, memcmp(level.data(), expected.GetPixels(), level.size()));
    }
}

TEST_F(TextureTest, MipmapLevelsHalvedDownToOnePixel) {
    // A one-pixel checkerboard: every 2x2 block averages to (0 + 255 + 255 + 0 + 2) >> 2 = 128.
    CImage board;
    board.Create(&messages, &memory, 256, 64, 8);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x) board.GetPixels()[y * 256 + x] = ((x + y) & 1) ? 255 : 0;
    PutTexture("board.tga", board);

    // With driver mipmaps off, the manager builds the levels itself.
    textures.SetDriverMipmaps(false);
    const int32_t index = textures.AddShader(Still("board.tga", kLayerMipmaps));
    const int32_t slot = FrameSlot(index, 0);
    glBindTexture(GL_TEXTURE_2D, textures.GetTextureName(slot));
    GLint filter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_LINEAR_MIPMAP_LINEAR);
    // Each side halves but stops at 1, as in 4x1 to 2x1 to 1x1. That gives nine levels from
    // 256x64.
    const int sizes[][2] = {{256, 64}, {128, 32}, {64, 16}, {32, 8}, {16, 4}, {8, 2}, {4, 1}, {2, 1}, {1, 1}};
    for (int level = 0; level < 9; ++level) {
        SCOPED_TRACE(level);
        int w = 0, h = 0;
        const Bytes pixels = ReadLevel(slot, level, GL_LUMINANCE, &w, &h);
        EXPECT_EQ(w, sizes[level][0]);
        EXPECT_EQ(h, sizes[level][1]);
        if (level > 0) {
            // Level 0 is the board itself. From level 1 on, each level averages 128s, which stays
            // 128: (4 * 128 + 2) >> 2.
            EXPECT_EQ(pixels, Bytes(pixels.size(), 128));
        }
    }
    int w = 0;
    ReadLevel(slot, 9, GL_LUMINANCE, &w);
    // No tenth level exists.
    EXPECT_EQ(w, 0);

    // Where the driver builds the levels it is asked to; a texture without
    // mipmaps filters linearly.
    textures.SetDriverMipmaps(true);
    PutTexture("board2.tga", board);
    const int32_t automatic = FrameSlot(textures.AddShader(Still("board2.tga", kLayerMipmaps)), 0);
    glBindTexture(GL_TEXTURE_2D, textures.GetTextureName(automatic));
    GLint generate = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, &generate);
    // The driver is asked to generate the levels, and level 8 exists.
    EXPECT_EQ(generate, GL_TRUE);
    ReadLevel(automatic, 8, GL_LUMINANCE, &w);
    EXPECT_EQ(w, 1);
    const int32_t plain = FrameSlot(textures.AddShader(Still("board.tga")), 0);
    EXPECT_EQ(plain, slot);   // shared by name: the first upload stays
    PutTexture("board3.tga", board);
    glBindTexture(GL_TEXTURE_2D, textures.GetTextureName(FrameSlot(textures.AddShader(Still("board3.tga")), 0)));
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    // Without kLayerMipmaps the min filter is GL_LINEAR.
    EXPECT_EQ(filter, GL_LINEAR);
}

TEST_F(TextureTest, LayerFlagsConvertBeforeUpload) {
    PutColour("rgb.tga", 2, 2, 30, 60, 91);   // (30 + 60 + 91) * 0.33333334 = 60
    struct Case {
        uint32_t flags;
        GLenum format;
        Bytes first;
    };
    const Case cases[] = {
        {kLayerTo8, GL_LUMINANCE, {60}},
        {kLayerTo8 | kLayerTo32, GL_LUMINANCE, {60}},   // the first set flag wins
        {kLayerTo32, GL_RGBA, {30, 60, 91, 255}},
        {0, GL_RGB, {30, 60, 91}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        const int32_t index = textures.AddShader(Still("rgb.tga", c.flags));
        const int32_t slot = FrameSlot(index, 0);
        glBindTexture(GL_TEXTURE_2D, textures.GetTextureName(slot));
        GLint luminance = 0, alpha = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_LUMINANCE_SIZE, &luminance);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE, &alpha);
        // The internal format shows in which component sizes are non-zero.
        EXPECT_EQ(luminance > 0, c.format == GL_LUMINANCE);
        EXPECT_EQ(alpha > 0, c.format == GL_RGBA);
        Bytes pixels = ReadLevel(slot, 0, c.format);
        // Only the first pixel is compared.
        pixels.resize(c.first.size());
        EXPECT_EQ(pixels, c.first);
        textures.ReleaseShader(index);   // the next case loads the file afresh
    }
}

TEST_F(TextureTest, MissingOrUnknownImagesGiveThePlaceholder) {
    struct Case {
        const char* name;
        std::string message;   // empty: no error
    };
    const Case cases[] = {
        {"EMPTY", ""},
        {"missing.tga", "Failed to open Data\\Textures\\missing.tga file"},
        {"picture.bmp", "Unknown \"Data\\Textures\\picture.bmp\" image type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int errors = ErrorCount();
        const int32_t index = textures.AddShader(Still(c.name));
        // "EMPTY" gives the placeholder without an error. A missing file or an unknown extension
        // logs exactly one.
        EXPECT_EQ(ErrorCount(), errors + (c.message.empty() ? 0 : 1));
        if (!c.message.empty()) {
            EXPECT_EQ(LastMessage(), c.message);
        }
        int w = 0;
        const Bytes pixels = ReadLevel(FrameSlot(index, 0), 0, GL_RGB, &w);
        // The placeholder is 32 pixels wide. Pixel 0 is (255, 255, 128) and pixel 16 of the first
        // row is black.
        ASSERT_EQ(w, 32);
        EXPECT_EQ((Bytes{pixels[0], pixels[1], pixels[2]}), (Bytes{255, 255, 128}));
        EXPECT_EQ((Bytes{pixels[16 * 3], pixels[16 * 3 + 1], pixels[16 * 3 + 2]}), (Bytes{0, 0, 0}));
    }
}

// ---------------------------------------------------------------- shader sets

TEST_F(TextureTest, ShaderSetFixedAdjustments) {
    struct Case {
        std::string name;
        uint32_t blend;
        int32_t source, destination, wrap, frames, duration;
    };
    // Matching ignores case but needs the whole name, so "\leaf.tga.bak" keeps the record's values
    // while "\LEAF.tga" is adjusted.
    const Case cases[] = {
        {"\\LEAF.tga", kLayerBlend, 4, 5, 0, 1, 0},
        {"\\Rectangle03CompleteMap.tga", kLayerBlend, 4, 5, 0, 1, 0},
        {"Fire\\flameB00.jpg", kLayerBlend, 9, 10, 1, 59, 60},
        {"\\treebark2.jpg", 0, 0, 0, 1, 1, 0},
        {"\\ASHSEN_2.jpg", 0, 0, 0, 1, 1, 0},
        {"\\leaf.tga.bak", 0, 0, 0, 0, 1, 0},
    };
    std::vector<std::vector<SLayerSpec>> records;
    // One-layer records with frames 1 and every other value 0, so each change seen comes from the
    // name.
    for (const Case& c : cases) records.push_back({{0, c.name, 1, 0, 0, 0, 0, 0}});
    PutFile("adjust.srf", ShaderSet(records));
    std::vector<SShader> shaders(records.size());
    ASSERT_TRUE(textures.ReadShaderSet("adjust.srf", int32_t(records.size()), shaders.data()));
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const SShaderLayer& layer = shaders[i].layers[0];
        EXPECT_EQ(layer.flags & kLayerBlend, cases[i].blend);
        EXPECT_EQ(layer.sourceBlend, cases[i].source);
        EXPECT_EQ(layer.destinationBlend, cases[i].destination);
        EXPECT_EQ(layer.wrap, cases[i].wrap);
        EXPECT_EQ(layer.frameCount, uint32_t(cases[i].frames));
        EXPECT_EQ(layer.frameDuration, uint32_t(cases[i].duration));
    }

    // Exactly two shaders: every layer of the file blends with alpha.
    PutFile("two.srf", ShaderSet({{{0, "a.tga", 1, 0, 0, 0, 1, 1}, {0, "b.tga", 1, 0, 0, 0, 0, 0}},
                                  {{0, "c.tga", 1, 0, 0, 0, 2, 3}}}));
    SShader two[2];
    ASSERT_TRUE(textures.ReadShaderSet("two.srf", 2, two));
    // A two-shader file overrides every layer. That includes shader 1's empty second record and
    // the 1/1 and 2/3 the records held.
    for (const SShader& shader : two)
        for (const SShaderLayer& layer : shader.layers) {
            EXPECT_TRUE(layer.flags & kLayerBlend);
            EXPECT_EQ(layer.sourceBlend, 4);
            EXPECT_EQ(layer.destinationBlend, 5);
        }
    // layerCount follows the record's count of 2.
    EXPECT_EQ(two[0].layerCount, 2u);
    EXPECT_STREQ(two[0].layers[1].textureName, "b.tga");

    // A frame count above 64 is held at 64, and the fixed counts still apply.
    PutFile("many.srf", ShaderSet({{{0, "a00.tga", 65, 10}}, {{0, "Fire\\flame00.jpg", 1000, 10}}, {{0, "b.tga"}}}));
    SShader many[3];
    const int errors = ErrorCount();
    ASSERT_TRUE(textures.ReadShaderSet("many.srf", 3, many));
    // Holding the count at 64 reports no error.
    EXPECT_EQ(ErrorCount(), errors);
    EXPECT_EQ(many[0].layers[0].frameCount, 64u);
    EXPECT_STREQ(many[0].layers[0].textureName, "a00.tga");
    EXPECT_EQ(many[1].layers[0].frameCount, 15u);
    EXPECT_EQ(many[1].layers[0].frameDuration, 50u);
}

TEST_F(TextureTest, ShaderSetCountsAgainstExpectation) {
    PutFile("three.srf", ShaderSet({{{1, "a.tga", 1, 0, 1, 0, 0, 0}}, {{0, "b.tga"}}, {{0, "c.tga"}}}));
    // More than expected: the rest are read and dropped.
    SShader one[1];
    ASSERT_TRUE(textures.ReadShaderSet("three.srf", 1, one));
    EXPECT_STREQ(one[0].layers[0].textureName, "a.tga");
    EXPECT_EQ(one[0].layers[0].flags, 1u);
    // a.tga has no fixed adjustment, so the record's flags and wrap come through.
    EXPECT_EQ(one[0].layers[0].wrap, 1);
    EXPECT_EQ(ErrorCount(), 0);
    // Fewer than expected: an error, and the missing ones show the placeholder.
    SShader five[5];
    // Too few shaders still returns true.
    ASSERT_TRUE(textures.ReadShaderSet("three.srf", 5, five));
    EXPECT_EQ(LastMessage(), "three.srf does not contain required amount of shaders");
    EXPECT_STREQ(five[2].layers[0].textureName, "c.tga");
    for (int i = 3; i < 5; ++i) {
        EXPECT_EQ(five[i].layerCount, 1u);
        EXPECT_STREQ(five[i].layers[0].textureName, "empty");
        EXPECT_EQ(five[i].layers[0].frameCount, 1u);
        EXPECT_EQ(five[i].layers[0].flags, 0u);
    }
}

TEST_F(TextureTest, BrokenShaderSetsGiveDefaultShaders) {
    const Bytes good = ShaderSet({{{0, "a.tga"}}, {{0, "b.tga"}}, {{0, "c.tga"}}});
    auto withSize = [](Bytes b) {
        const int32_t n = int32_t(b.size());
        for (int i = 0; i < 4; ++i) b[i] = uint8_t(uint32_t(n) >> (8 * i));
        return b;
    };
    Bytes hugeCount = good;
    // Sets the count to 0x7FFFFFFF, far more records than the file holds.
    hugeCount[13] = 0xFF;
    hugeCount[14] = 0xFF;
    hugeCount[15] = 0xFF;
    hugeCount[16] = 0x7F;
    Bytes negativeCount = good;
    // Setting the top byte's high bit makes the count of 3 negative.
    negativeCount[16] = 0x80;
    // Long names keep these above the smallest possible record size, so the
    // reads themselves run into the end of the file.
    const std::string longText(40, 'n');
    const Bytes roomy = ShaderSet({{{0, longText}}, {{0, longText}}, {{0, longText}}});
    // Cutting 30 bytes removes the last 29-byte empty record and one byte of the int before it, so
    // that 4-byte read fails. withSize rewrites the size field so the size check still passes.
    Bytes cut = withSize(Bytes(roomy.begin(), roomy.end() - 30));
    Bytes longName = ShaderSet({{{0, "a.tga"}}});
    longName[25] = 0xFF;   // the first name's length byte claims 255 bytes
    Bytes badMagic = good;
    // Byte 6 lies inside the magic, which takes bytes 4 to 8.
    badMagic[6] = 'X';
    Bytes badSize = good;
    // Flips the low bit of the size, so it no longer matches the file length.
    badSize[0] ^= 1;
    struct Case {
        const char* what;
        Bytes file;
        std::string message;
    };
    const Case cases[] = {
        {"missing file", {}, "Failed to open missing.srf file"},
        {"version 101", ShaderSet({{{0, "a.tga"}}}, 101), "Incorrect bad.srf format version, current is 100"},
        {"magic", badMagic, "Incorrect bad.srf file format"},
        {"size field", badSize, "Incorrect bad.srf file format"},
        {"count beyond the file", hugeCount, "Incorrect bad.srf file format"},
        {"negative count", negativeCount, "Incorrect bad.srf file format"},
        {"record cut short", cut, "Failed to read 4 bytes from \"bad.srf\" file"},
        {"name past the end", longName, "Failed to read 255 bytes from \"bad.srf\" file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const char* name = "missing.srf";
        if (!c.file.empty()) {
            PutFile("bad.srf", c.file);
            name = "bad.srf";
        }
        SShader shaders[3];
        // Pre-filled, so the checks below show that every slot is reset to the default shader on
        // failure.
        memset(shaders, 0x5A, sizeof(shaders));
        EXPECT_FALSE(textures.ReadShaderSet(name, 3, shaders));
        EXPECT_EQ(LastMessage(), c.message);
        for (const SShader& shader : shaders) {
            EXPECT_EQ(shader.layerCount, 1u);
            EXPECT_STREQ(shader.layers[0].textureName, "empty");
        }
    }
    // A default shader shows the placeholder without any further error.
    SShader fallback[1];
    textures.ReadShaderSet("missing.srf", 1, fallback);
    const int errors = ErrorCount();
    const int32_t index = textures.AddShader(fallback[0]);
    EXPECT_EQ(ErrorCount(), errors);
    int w = 0;
    const Bytes pixels = ReadLevel(FrameSlot(index, 0), 0, GL_RGB, &w);
    EXPECT_EQ(w, 32);
    EXPECT_EQ((Bytes{pixels[0], pixels[1], pixels[2]}), (Bytes{255, 255, 128}));
}

// ---------------------------------------------------------------- OpenGL state

TEST_F(TextureTest, BindLayerSetsWrapEnvironmentBlendingAndAnisotropy) {
    PutColour("s.tga", 2, 2, 1, 2, 3);
    SShader shader = Still("s.tga");
    shader.layerCount = 2;
    shader.layers[0].wrap = 0;
    shader.layers[0].environment = 0;
    shader.layers[0].flags = kLayerBlend;
    shader.layers[0].sourceBlend = 2;
    shader.layers[0].destinationBlend = 8;
    // Layer 1 starts as a copy of layer 0 and then changes wrap, environment and blending.
    shader.layers[1] = shader.layers[0];
    shader.layers[1].wrap = 1;
    shader.layers[1].environment = 1;
    shader.layers[1].flags = 0;
    const int32_t index = textures.AddShader(shader);

    // Frame clamps the setting: 1000 drops to the driver's maximum, and 0 is raised to 1.
    config.GetValues()->r_texture_anisotropy = 1000.0f;
    textures.Frame();
    if (opengl.HasAnisotropicFilter()) {
        EXPECT_EQ(config.GetValues()->r_texture_anisotropy, float(opengl.GetMaxAnisotropy()));
        config.GetValues()->r_texture_anisotropy = 0.0f;
        textures.Frame();
        EXPECT_EQ(config.GetValues()->r_texture_anisotropy, 1.0f);
        config.GetValues()->r_texture_anisotropy = 2.0f;
    }

    // Set to GL_REPLACE first, so reading GL_MODULATE shows that ApplyShader set it.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    textures.ApplyShader(index);
    GLint value = 0;
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    glGetIntegerv(GL_BLEND_SRC, &value);
    // Blend codes 2 and 8 map to these two GL factors.
    EXPECT_EQ(value, GL_DST_COLOR);
    glGetIntegerv(GL_BLEND_DST, &value);
    EXPECT_EQ(value, GL_SRC_ALPHA_SATURATE);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &value);
    EXPECT_EQ(value, GL_MODULATE);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
    // Wrap 0 clamps, using GL_CLAMP_TO_EDGE when the driver has it.
    EXPECT_EQ(value, opengl.HasBorderClamp() ? GL_CLAMP_TO_EDGE : GL_CLAMP);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &value);
    EXPECT_EQ(value, opengl.HasBorderClamp() ? GL_CLAMP_TO_EDGE : GL_CLAMP);
    if (opengl.HasAnisotropicFilter()) {
        GLfloat anisotropy = 0;
        glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
        // The configured 2 is applied when the layer is bound.
        EXPECT_EQ(anisotropy, 2.0f);
    }

    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    textures.BindLayer(index, 1, 0);
    // Layer 1 has no blend flag, so binding it switches blending off.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &value);
    EXPECT_EQ(value, GL_REPLACE);   // environment 1 keeps the current mode
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
    EXPECT_EQ(value, GL_REPEAT);

    // EndTexturedDrawing switches off both blending and texturing.
    textures.EndTexturedDrawing();
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TextureTest, ShutdownDeletesEveryTextureAndSaveImageWritesByExtension) {
    PutColour("k.tga", 2, 2, 1, 2, 3);
    const GLuint name = textures.GetTextureName(FrameSlot(textures.AddShader(Still("k.tga")), 0));
    // A second shader on the same texture.
    textures.AddShader(Still("k.tga"));
    ASSERT_TRUE(glIsTexture(name));
    CImage image;
    image.MakePlaceholder(&messages, &memory);
    EXPECT_TRUE(textures.SaveImage("shot.tga", &image));
    EXPECT_TRUE(std::ifstream(dir + "/shot.tga").good());
    textures.Shutdown();
    // Shutdown deletes the texture even though two shaders still refer to it.
    EXPECT_FALSE(glIsTexture(name));
    textures.Shutdown();   // twice is harmless
    // Leaves the manager initialised for TearDown, as in every other test.
    textures.Init(&messages, &memory, &files, &timer, &config, &opengl);
}

// ---------------------------------------------------------------- state cache

TEST_F(TextureTest, StateCacheIssuesOnlyChangesInOrderAndOpenGLEndsInTheRequestedState) {
    CGLState& state = *opengl.GetState();
    GLuint names[2];
    glGenTextures(2, names);
    state.Invalidate();   // the test's own calls above are outside the cache
    SGLCall calls[32];
    state.SetTrace(calls, 32);
    // Starts the counters from zero.
    state.EndFrame(nullptr, false, 0);

    state.Enable(GL_BLEND);
    state.Enable(GL_BLEND);
    state.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    state.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    state.BindTexture(names[0]);
    state.BindTexture(names[0]);
    state.DepthMask(false);
    state.DepthMask(false);
    state.DepthFunc(GL_LESS);
    state.FrontFace(GL_CW);
    state.FrontFace(GL_CW);
    state.Disable(GL_BLEND);
    state.Enable(GL_SCISSOR_TEST);   // untracked: issued every time
    state.Enable(GL_SCISSOR_TEST);

    // Repeats of tracked state are dropped, while the untracked scissor enable appears twice.
    const SGLCall expected[] = {
        {kGLEnable, GL_BLEND, 0},   {kGLBlendFunc, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {kGLBindTexture, 0, names[0]}, {kGLDepthMask, 0, 0}, {kGLDepthFunc, GL_LESS, 0},
        {kGLFrontFace, GL_CW, 0},   {kGLDisable, GL_BLEND, 0}, {kGLEnable, GL_SCISSOR_TEST, 0},
        {kGLEnable, GL_SCISSOR_TEST, 0},
    };
    const int n = int(sizeof(expected) / sizeof(expected[0]));
    ASSERT_EQ(state.GetTraceCount(), n);
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[i].call, expected[i].call);
        EXPECT_EQ(calls[i].first, expected[i].first);
        EXPECT_EQ(calls[i].second, expected[i].second);
    }
    const SGLCounters& counters = state.GetCounters();
    // The 9 traced calls minus the one bind, which counts among texture binds, give 8 state
    // changes.
    EXPECT_EQ(counters.stateChanges, 8);
    EXPECT_EQ(counters.textureBinds, 1);
    // Five repeats are skipped: the blend enable, BlendFunc, BindTexture, DepthMask and FrontFace.
    EXPECT_EQ(counters.skipped, 5);

    GLint value = 0;
    // OpenGL itself ends in the state that was requested.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    glGetIntegerv(GL_BLEND_DST, &value);
    EXPECT_EQ(value, GL_ONE_MINUS_SRC_ALPHA);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
    EXPECT_EQ(GLuint(value), names[0]);
    GLboolean mask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_FALSE);
    glGetIntegerv(GL_DEPTH_FUNC, &value);
    EXPECT_EQ(value, GL_LESS);
    glGetIntegerv(GL_FRONT_FACE, &value);
    EXPECT_EQ(value, GL_CW);

    // A change made behind the cache's back is repaired only after Invalidate.
    glEnable(GL_BLEND);
    state.Disable(GL_BLEND);
    EXPECT_TRUE(glIsEnabled(GL_BLEND)) << "the cache believed blending was already off";
    state.Invalidate();
    state.Disable(GL_BLEND);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));

    // Deleting the bound texture leaves the unit on texture 0, as OpenGL does.
    state.BindTexture(names[0]);   // known again after Invalidate
    state.DeleteTexture(names[0]);
    // The unit's binding goes back to 0.
    EXPECT_EQ(state.GetBoundTexture(state.GetActiveUnit()), 0u);
    const int32_t before = state.GetCounters().textureBinds;
    state.BindTexture(0);
    // Binding 0 while the cache already holds 0 is skipped.
    EXPECT_EQ(state.GetCounters().textureBinds, before);
    state.BindTexture(names[1]);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
    EXPECT_EQ(GLuint(value), names[1]);

    // Texture units keep their own switch and binding.
    if (opengl.HasMultitexture() && opengl.GetMaxTextureUnits() > 1) {
        state.ActiveTexture(0);
        state.Enable(GL_TEXTURE_2D);
        state.ActiveTexture(1);
        const int32_t changes = state.GetCounters().stateChanges;
        state.Enable(GL_TEXTURE_2D);
        state.BindTexture(names[1]);
        // Unit 1's enable counts as one state change, while its bind counts among texture binds.
        EXPECT_EQ(state.GetCounters().stateChanges, changes + 1) << "unit 1 is switched on although unit 0 was";
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
        EXPECT_EQ(GLuint(value), names[1]);
        state.Disable(GL_TEXTURE_2D);
        state.ActiveTexture(0);
        // Disabling on unit 1 leaves unit 0's switch on.
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    }
    state.SetTrace(nullptr, 0);
    state.DeleteTexture(names[1]);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TextureTest, FrameCountersAreLoggedOnRequestAndStartAgainEachFrame) {
    PutColour("c.tga", 2, 2, 1, 2, 3);
    const int32_t plain = textures.AddShader(Still("c.tga"));
    SShader blended = Still("c.tga");
    blended.layers[0].flags = kLayerBlend;
    const int32_t glass = textures.AddShader(blended);
    CGLState& state = *opengl.GetState();
    state.EndFrame(nullptr, false, 0);

    // The same shader twice binds its texture once; the second apply sets nothing.
    textures.ApplyShader(plain);
    const SGLCounters first = state.GetCounters();
    textures.ApplyShader(plain);
    EXPECT_EQ(state.GetCounters().textureBinds, first.textureBinds);
    EXPECT_EQ(state.GetCounters().stateChanges, first.stateChanges);
    // The blended shader shares the texture: no bind, blending on.
    textures.ApplyShader(glass);
    EXPECT_EQ(state.GetCounters().textureBinds, first.textureBinds);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    textures.EndTexturedDrawing();
    state.AddTriangles(12);
    state.AddModel();

    const int stored = messages.GetStoreCount();
    // EndFrame moves the counts into the last frame and zeroes the running ones. With false,
    // nothing is logged.
    state.EndFrame(&messages, false, 7);
    EXPECT_EQ(messages.GetStoreCount(), stored) << "nothing is logged unless asked";
    EXPECT_EQ(state.GetLastFrame().triangles, 12);
    EXPECT_EQ(state.GetLastFrame().models, 1);
    EXPECT_EQ(state.GetCounters().triangles, 0);
    EXPECT_EQ(state.GetCounters().textureBinds, 0);

    state.AddTriangles(3);
    // With logging on, one message holds the frame number and that frame's counts: only the 3
    // triangles added since the previous EndFrame.
    state.EndFrame(&messages, true, 8);
    ASSERT_EQ(messages.GetStoreCount(), stored + 1);
    EXPECT_NE(std::string(messages.GetStoredText(stored)).find("Frame 8: 0 state changes, 0 texture binds, 0 skipped, 3 triangles, 0 models"),
              std::string::npos);
}

}  // namespace
