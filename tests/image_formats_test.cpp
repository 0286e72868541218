// Image files: ZPIGF, TGA and JPEG readers and writers, format choice by name,
// reading through packs, malformed files, and interoperability with files
// written and read by ImageMagick and cjpeg.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"
#include "engine/files/file_manager.h"
#include "engine/files/image.h"
#include "engine/files/image_formats.h"
#include "tests/support/core_managers.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Absolute path of ImageMagick's convert; every interoperability test shells out to it, along with
// identify and cjpeg, so those tests need the tools installed.
const char* kConvert = "/usr/bin/convert";

// A missing or unreadable file gives an empty vector, because the stream fails and the iterator
// range is empty.
Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
// Creates or truncates the file at path and creates no folders, so the parent must already exist.
void WriteAll(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
// Standard error is dropped so tool chatter stays out of the output; the raw system() status comes
// back, and 0 means the command succeeded.
int Shell(const std::string& command) { return system((command + " 2>/dev/null").c_str()); }
// Gathers the command's standard output as one string; if popen fails, the result is empty.
std::string Capture(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof(buffer), pipe)) text += buffer;
        pclose(pipe);
    }
    return text;
}
// Little-endian: 300 stores 0x2C at b[at] and 0x01 at b[at + 1]; only the low 16 bits are kept.
void Put16(Bytes& b, size_t at, int v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void Put32(Bytes& b, size_t at, int32_t v) {
    // The cast to uint32_t before shifting lets negative values store their two's-complement
    // bytes, so -2 becomes FE FF FF FF.
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(uint32_t(v) >> (8 * i));
}

// An 18-byte TGA header.
Bytes TGAHeader(int type, int width, int height, int depth, int descriptor) {
    // Only type (offset 2), width and height (12, 14), bits per pixel (16) and descriptor (17) are
    // set; zeros elsewhere mean no ID field, no colour map and a zero origin.
    Bytes h(18, 0);
    h[2] = uint8_t(type);
    Put16(h, 12, width);
    Put16(h, 14, height);
    h[16] = uint8_t(depth);
    h[17] = uint8_t(descriptor);
    return h;
}

// Each test gets fresh core managers over a scratch folder; dir is that folder, and Read, Write
// and Decode all work inside it.
class ImageFormatsTest : public ::testing::Test {
protected:
    // The managers must be started before any read or write, because every image call takes the
    // messages, memory and files managers.
    void SetUp() override { core.Start("image_formats_test", kCoreFiles); }

    // Joins with a forward slash, which is the on-disk form that the backslash cases are checked
    // against.
    std::string Path(const std::string& name) const { return dir + "/" + name; }
    // The text of the last report, without the log's "Error: ...!" framing.
    std::string LastMessage() const { return core.LastReportText(); }
    // Failures are reported through the messages manager, where LastMessage picks them up.
    bool Read(const std::string& path, CImage& image) {
        return Image_Read(&messages, &memory, &files, path.c_str(), &image);
    }
    bool Write(const std::string& path, const CImage& image) {
        return Image_Write(&messages, &memory, &files, path.c_str(), &image);
    }
    // A w x h image whose bytes follow a simple, position-dependent pattern.
    void Pattern(CImage& image, int w, int h, int depth, int seed = 0) {
        // Example with seed 0: byte 0 is 0, byte 5 is 35 + 1 = 36 and byte 10 is 70 + 2 = 72; the
        // i / 5 term keeps the values from repeating every few bytes.
        image.Create(&messages, &memory, w, h, depth);
        for (int64_t i = 0; i < image.GetByteCount(); ++i) image.GetPixels()[i] = uint8_t(i * 7 + seed * 31 + i / 5);
    }
    // An image without a pixel buffer compares as empty instead of being dereferenced.
    static Bytes Pixels(const CImage& image) {
        if (!image.GetPixels()) return {};
        return Bytes(image.GetPixels(), image.GetPixels() + image.GetByteCount());
    }
    // The image's pixels top row first, as ImageMagick's raw output orders them.
    static Bytes TopFirst(const CImage& image) {
        // Engine images hold the bottom row first; for a 1 x 3 grey image, stored rows 0, 1, 2
        // come out as 2, 1, 0.
        Bytes out;
        // Bytes per row are width times depth / 8, with no padding between rows.
        const size_t row = size_t(image.GetWidth()) * (image.GetDepth() / 8);
        for (int y = image.GetHeight() - 1; y >= 0; --y)
            out.insert(out.end(), image.GetPixels() + row * y, image.GetPixels() + row * (y + 1));
        return out;
    }
    // ImageMagick's own decoding of path as raw 8-bit samples ("rgb", "rgba", "gray").
    Bytes Decode(const std::string& path, const std::string& map) {
        // Each call overwrites the same decoded.raw, so the returned bytes belong to the most
        // recent conversion.
        std::string raw = Path("decoded.raw");
        // -auto-orient makes ImageMagick apply the file's own origin flag, so its raw output is
        // always top row first; the single quotes keep the path as one shell word.
        EXPECT_EQ(Shell(std::string(kConvert) + " '" + path + "' -auto-orient -depth 8 " + map + ":" + raw), 0) << path;
        return ReadAll(raw);
    }

    CCoreManagers     core;
    // Initialised from core, which is declared before it, so core is constructed first; reordering
    // the members would read an unconstructed folder.
    const std::string dir = core.folder.Path();
    CMessageManager&  messages = core.messages;
    CMemoryManager&   memory = core.memory;
    CFileManager&     files = core.files;
};

// ---------------------------------------------------------------- ZPIGF

TEST_F(ImageFormatsTest, IGFRoundTripsEveryDepthWithSizeField) {
    // Covers the only three depths the format accepts: 8, 24 and 32.
    for (int depth : {8, 24, 32}) {
        SCOPED_TRACE(depth);
        CImage image, back;
        Pattern(image, 5, 3, depth);
        // Written with a backslash but read back below through a slash, so the writer treats the
        // backslash as a folder separator and creates sub.
        const std::string path = Path("sub\\round" + std::to_string(depth) + ".igf");
        ASSERT_TRUE(Write(path, image));
        Bytes file = ReadAll(Path("sub/round" + std::to_string(depth) + ".igf"));
        // The header is 25 bytes: size (0), magic (4), version (9), width (13), height (17) and
        // depth (21). For depth 24 the file is 25 + 15 * 3 = 70 bytes.
        ASSERT_EQ(file.size(), 25u + 15 * depth / 8);
        // The first four bytes, little-endian, hold the whole file's length.
        EXPECT_EQ(file[0] | file[1] << 8 | file[2] << 16 | file[3] << 24, int(file.size()));
        EXPECT_EQ(std::string(file.begin() + 4, file.begin() + 9), "ZPIGF");
        EXPECT_EQ(file[9], 101);
        ASSERT_TRUE(Read(path, back));
        EXPECT_EQ(back.GetWidth(), 5);
        EXPECT_EQ(back.GetHeight(), 3);
        EXPECT_EQ(back.GetDepth(), depth);
        EXPECT_EQ(Pixels(back), Pixels(image));
    }
}

TEST_F(ImageFormatsTest, IGFRefusesMalformedHeaders) {
    // A 4 x 2, 24-bit file is the base; each case changes one field of a copy of it.
    CImage source;
    Pattern(source, 4, 2, 24);
    ASSERT_TRUE(Write(Path("good.igf"), source));
    const Bytes good = ReadAll(Path("good.igf"));

    struct Case {
        const char* what;
        void (*edit)(Bytes&);
        const char* message;   // with %s for the name
        bool keepsImage;
    };
    // Offsets follow the header layout. The over-tall case needs 4 x 3 x 3 = 36 pixel bytes but
    // only 24 exist. The cut case fixes the size field so that the truncation itself is what
    // fails.
    const Case cases[] = {
        {"version 100", [](Bytes& b) { Put32(b, 9, 100); }, "Incorrect %s format version, current is 101", true},
        {"magic", [](Bytes& b) { b[8] = 'X'; }, "Incorrect %s file format", true},
        {"size field", [](Bytes& b) { Put32(b, 0, int32_t(b.size()) - 1); }, "Incorrect %s file format", true},
        {"depth 16", [](Bytes& b) { Put32(b, 21, 16); }, "Incorrect %s file format", true},
        {"zero width", [](Bytes& b) { Put32(b, 13, 0); }, "Incorrect %s file format", true},
        {"negative height", [](Bytes& b) { Put32(b, 17, -2); }, "Incorrect %s file format", true},
        {"more pixels than the file holds", [](Bytes& b) { Put32(b, 17, 3); }, "Incorrect %s file format", true},
        {"absurd width", [](Bytes& b) { Put32(b, 13, 1 << 30); }, "Incorrect %s file format", true},
        {"cut inside the header", [](Bytes& b) { b.resize(20); Put32(b, 0, 20); },
         "Failed to read 4 bytes from \"%s\" file", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bad = good;
        c.edit(bad);
        const std::string path = Path("bad.igf");
        WriteAll(path, bad);
        CImage image;
        // A placeholder image is 32 wide, as the check below shows, so it reveals whether a failed
        // read left the target alone or cleared it.
        image.MakePlaceholder(&messages, &memory);
        EXPECT_FALSE(Read(path, image));
        std::string expected = c.message;
        // The message template names the file where %s stands.
        expected.replace(expected.find("%s"), 2, path);
        EXPECT_EQ(LastMessage(), expected);
        // A format refusal leaves the placeholder untouched, but a failed byte read leaves the
        // image emptied, with width 0.
        EXPECT_EQ(image.GetWidth(), c.keepsImage ? 32 : 0);
    }
}

// ---------------------------------------------------------------- TGA

TEST_F(ImageFormatsTest, TGAWriterLayoutAndReadBack) {
    CImage grey, colour, alpha, back;
    Pattern(grey, 5, 3, 8);
    ASSERT_TRUE(Write(Path("grey.tga"), grey));
    Bytes file = ReadAll(Path("grey.tga"));
    // 18 header bytes, a 256-entry map of 3 bytes each (768), then one index byte for each of the
    // 15 pixels.
    ASSERT_EQ(file.size(), 18u + 768 + 15);
    // Byte 1 says a colour map is present and byte 2 gives type 1, colour-mapped, so grey is
    // stored as indices into that map.
    EXPECT_EQ(file[1], 1);   // colour-mapped with a grey map
    EXPECT_EQ(file[2], 1);
    // Map entry 200 starts at 18 + 3 * 200 and holds 200, so the map is an identity grey ramp and
    // an index equals its grey level.
    EXPECT_EQ(file[18 + 3 * 200], 200);
    ASSERT_TRUE(Read(Path("grey.tga"), back));
    EXPECT_EQ(back.GetDepth(), 8);
    EXPECT_EQ(Pixels(back), Pixels(grey));

    Pattern(colour, 4, 3, 24);
    ASSERT_TRUE(Write(Path("colour.tga"), colour));
    file = ReadAll(Path("colour.tga"));
    // A 24-bit image has no map: 4 * 3 pixels * 3 bytes = 36.
    ASSERT_EQ(file.size(), 18u + 36);
    EXPECT_EQ(file[2], 2);
    // Descriptor 0x20 marks a top-left origin, so the writer reverses the engine's bottom-first
    // row order.
    EXPECT_EQ(file[17], 0x20);
    // First stored pixel: the top row's first pixel, as blue, green, red.
    const uint8_t* top = colour.GetPixels() + 2 * 4 * 3;
    // The engine keeps red first and the file keeps blue first, so each pixel's bytes are swapped
    // on write.
    EXPECT_EQ((Bytes{file[18], file[19], file[20]}), (Bytes{top[2], top[1], top[0]}));
    ASSERT_TRUE(Read(Path("colour.tga"), back));
    EXPECT_EQ(Pixels(back), Pixels(colour));

    Pattern(alpha, 3, 2, 32);
    ASSERT_TRUE(Write(Path("alpha.tga"), alpha));
    ASSERT_TRUE(Read(Path("alpha.tga"), back));
    EXPECT_EQ(back.GetDepth(), 32);
    EXPECT_EQ(Pixels(back), Pixels(alpha));
}

TEST_F(ImageFormatsTest, TGAHandMadeVariants) {
    struct Case {
        const char* what;
        Bytes file;
        int depth;
        Bytes pixels;   // bottom row first
    };
    auto join = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Header bytes: 0 is the ID length, 1 is the colour-map flag, 5 and 6 hold the entry count and
    // 7 the entry size.
    Bytes withId = TGAHeader(2, 1, 1, 24, 0);
    withId[0] = 3;                            // ID field of 3 bytes
    withId[1] = 1;
    Put16(withId, 5, 2);                      // a colour map of 2 entries ...
    withId[7] = 24;                           // ... of 3 bytes each: 9 bytes skipped in all
    // In the first case the header bit 0x80 of a packet marks a run whose count is its low seven
    // bits plus one, so 0x83 gives 4 copies and 0x02 gives 3 literals, filling width 7. In the
    // second, 0xFF asks for 128 pixels with only one left, and the reader clips it instead of
    // refusing.
    const Case cases[] = {
        // 0x83: one pixel four times; 0x02: three literal pixels. Stored as B, G, R.
        {"rle packets", join(TGAHeader(10, 7, 1, 24, 0x20), {0x83, 1, 2, 3, 0x02, 10, 20, 30, 11, 21, 31, 12, 22, 32}),
         24, {3, 2, 1, 3, 2, 1, 3, 2, 1, 3, 2, 1, 30, 20, 10, 31, 21, 11, 32, 22, 12}},
        {"rle packet cut at the last pixel", join(TGAHeader(11, 3, 1, 8, 0), {0x81, 9, 0xFF, 4}), 8, {9, 9, 4}},
        {"16-bit", join(TGAHeader(2, 2, 1, 16, 0), {0xFF, 0xFF, 0x00, 0x7C}), 32,
         {248, 248, 248, 255, 248, 0, 0, 0}},
        {"bottom-left origin keeps stored rows", join(TGAHeader(3, 1, 3, 8, 0), {1, 2, 3}), 8, {1, 2, 3}},
        {"top-left origin reverses rows", join(TGAHeader(3, 1, 3, 8, 0x20), {1, 2, 3}), 8, {3, 2, 1}},
        {"32-bit", join(TGAHeader(2, 1, 1, 32, 0x28), {1, 2, 3, 4}), 32, {3, 2, 1, 4}},
        {"id field and colour map skipped", join(withId, {0, 0, 0, 9, 9, 9, 9, 9, 9, 5, 6, 7}), 24, {7, 6, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case reuses the same file name, overwriting the previous one.
        WriteAll(Path("hand.tga"), c.file);
        CImage image;
        ASSERT_TRUE(Read(Path("hand.tga"), image));
        // Depth is the engine's, not the file's. A 16-bit file comes back as 32-bit: 0x7FFF gives
        // 248 in each channel (31 shifted left by 3) with alpha 255 from its top bit, and 0x7C00
        // gives pure red with alpha 0.
        EXPECT_EQ(image.GetDepth(), c.depth);
        // Byte-exact comparison, bottom row first as stored in the engine. The top-left one-column
        // case therefore comes out reversed.
        EXPECT_EQ(Pixels(image), c.pixels);
    }
}

TEST_F(ImageFormatsTest, TGARefusesFilesThatCannotHoldTheirPixels) {
    struct Case {
        const char* what;
        Bytes file;
    };
    auto join = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    Bytes hugeMap = TGAHeader(2, 1, 1, 24, 0);
    // 60000 entries of 32 bits promise 240000 map bytes, followed by only 3.
    Put16(hugeMap, 5, 60000);
    hugeMap[7] = 32;
    // Width 4 by height 4 at 24 bits needs 48 bytes, and the first case has 47. In the second,
    // 0x81 gives 2 pixels, then 0x01 asks for 2 literals (6 bytes) but only 2 bytes remain. The
    // 16000 x 16000 header at 32 bits promises over a billion bytes from a 5-byte body.
    const Case cases[] = {
        {"fewer pixels than the header promises", join(TGAHeader(2, 4, 4, 24, 0), Bytes(47, 1))},
        {"rle stream runs out", join(TGAHeader(10, 4, 1, 24, 0), {0x81, 1, 2, 3, 0x01, 4, 5})},
        {"rle packet without its pixel", join(TGAHeader(10, 4, 1, 24, 0), {0x83})},
        {"rle header far beyond the file", join(TGAHeader(10, 16000, 16000, 32, 0), {0xFF, 1, 2, 3, 4})},
        {"zero width", join(TGAHeader(2, 0, 4, 24, 0), Bytes(12, 1))},
        {"zero height", join(TGAHeader(2, 4, 0, 24, 0), Bytes(12, 1))},
        {"above 16384 on a side", join(TGAHeader(2, 20000, 1, 8, 0), Bytes(20000, 1))},
        {"colour map past the end", join(hugeMap, {1, 2, 3})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(Path("bad.tga"), c.file);
        CImage image;
        EXPECT_FALSE(Read(Path("bad.tga"), image));
        // Every content problem gives the same format message, whatever the cause.
        EXPECT_EQ(LastMessage(), "Incorrect " + Path("bad.tga") + " file format");
    }
    // A header cut short is the file's own read failure.
    WriteAll(Path("short.tga"), Bytes(10, 0));
    CImage image;
    EXPECT_FALSE(Read(Path("short.tga"), image));
    EXPECT_EQ(LastMessage(), "Failed to read 18 bytes from \"" + Path("short.tga") + "\" file");
}

TEST_F(ImageFormatsTest, TGAFromImageMagickMatchesItsOwnDecoding) {
    const std::string colour = Path("colour.png"), grey = Path("grey.png"), few = Path("few.png");
    // Random noise makes neighbouring pixels differ, so any row, channel or orientation mix-up
    // shows in the comparison.
    ASSERT_EQ(Shell(std::string(kConvert) + " -size 37x23 xc:white +noise Random -depth 8 " + colour), 0);
    ASSERT_EQ(Shell(std::string(kConvert) + " -size 37x23 xc:gray +noise Random -colorspace Gray -depth 8 " + grey), 0);
    // Reduced to 16 colours so that the palette cases below can store every pixel as a map index.
    ASSERT_EQ(Shell(std::string(kConvert) + " " + colour + " -colors 16 -depth 8 " + few), 0);
    struct Case {
        const char* what;
        std::string source, options, map;
        int depth, type;   // expected stored image type
    };
    // The type column is the TGA image type at byte 2: 2 is true colour, 10 RLE true colour, 3
    // grey and 11 RLE grey. The -fx alpha ramps make alpha vary across columns or down rows.
    const Case cases[] = {
        {"24 bits", colour, "", "rgb", 24, 2},
        {"24 bits rle", colour, "-compress RLE", "rgb", 24, 10},
        {"24 bits top-left", colour, "-orient TopLeft", "rgb", 24, 2},
        {"32 bits", colour, "-alpha set -channel A -fx 'i/w' +channel -type TrueColorAlpha", "rgba", 32, 2},
        {"32 bits rle top-left",
         colour, "-alpha set -channel A -fx 'j/h' +channel -type TrueColorAlpha -compress RLE -orient TopLeft",
         "rgba", 32, 10},
        {"8-bit grey", grey, "-type Grayscale", "gray", 8, 3},
        {"8-bit grey rle", grey, "-type Grayscale -compress RLE", "gray", 8, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string tga = Path("im.tga");
        ASSERT_EQ(Shell(std::string(kConvert) + " " + c.source + " " + c.options + " " + tga), 0);
        // Checked so that each case really exercises the encoding it names, not whatever convert
        // chose by default.
        ASSERT_EQ(ReadAll(tga)[2], c.type);
        CImage image;
        ASSERT_TRUE(Read(tga, image)) << LastMessage();
        EXPECT_EQ(image.GetWidth(), 37);
        EXPECT_EQ(image.GetHeight(), 23);
        ASSERT_EQ(image.GetDepth(), c.depth);
        // The engine's rows are flipped to top-first and must match ImageMagick's samples byte for
        // byte.
        EXPECT_EQ(TopFirst(image), Decode(tga, c.map));
    }

    // Colour-mapped: the engine yields the stored indices; looked up in the
    // file's own map they give ImageMagick's colours.
    for (const char* options : {"-type Palette", "-type Palette -compress RLE"}) {
        SCOPED_TRACE(options);
        const std::string tga = Path("map.tga");
        ASSERT_EQ(Shell(std::string(kConvert) + " " + few + " " + options + " " + tga), 0);
        const Bytes file = ReadAll(tga);
        ASSERT_EQ(file[1], 1);
        ASSERT_EQ(file[7], 24);
        CImage image;
        ASSERT_TRUE(Read(tga, image)) << LastMessage();
        ASSERT_EQ(image.GetDepth(), 8);
        // The map begins after the header and the ID field, whose length is byte 0.
        const size_t mapStart = 18 + file[0];
        Bytes looked;
        for (uint8_t index : TopFirst(image)) {
            // Bytes 3 and 4 give the index of the first map entry, so an index is made relative to
            // it before stepping 3 bytes per entry.
            const size_t at = mapStart + 3 * (index - (file[3] | file[4] << 8));
            // Map entries are stored blue first and are reordered to red, green, blue to match
            // ImageMagick's rgb output.
            looked.insert(looked.end(), {file[at + 2], file[at + 1], file[at]});
        }
        EXPECT_EQ(looked, Decode(tga, "rgb"));
    }
}

TEST_F(ImageFormatsTest, SixteenBitTGAAgreesWithImageMagickOnFiveBitChannels) {
    // 4 x 2 pixels of assorted 15-bit colours, bottom-left origin, made by hand;
    // and a 16-bit file written by ImageMagick ("-depth 5").
    const int values[] = {0x0000, 0x7FFF, 0x7C00, 0x03E0, 0x001F, 0x1234, 0x4321, 0x2AAA};
    Bytes file = TGAHeader(2, 4, 2, 16, 0);
    // Each 15-bit value is written low byte first.
    for (int v : values) file.insert(file.end(), {uint8_t(v), uint8_t(v >> 8)});
    WriteAll(Path("hand16.tga"), file);
    ASSERT_EQ(Shell(std::string(kConvert) + " -size 9x5 xc:white +noise Random -depth 5 " + Path("im16.tga")), 0);
    // Byte 16 confirms that ImageMagick's -depth 5 really produced a 16-bit file.
    ASSERT_EQ(ReadAll(Path("im16.tga"))[16], 16);
    for (const char* name : {"hand16.tga", "im16.tga"}) {
        SCOPED_TRACE(name);
        CImage image;
        ASSERT_TRUE(Read(Path(name), image));
        // 16-bit input always comes back as 32 bits, with the alpha bit widened to a full byte.
        ASSERT_EQ(image.GetDepth(), 32);
        const Bytes ours = TopFirst(image);
        const Bytes theirs = Decode(Path(name), "rgb");
        const size_t count = size_t(image.GetWidth()) * image.GetHeight();
        ASSERT_EQ(theirs.size(), count * 3);
        // ImageMagick widens 5 bits to 8 by scaling, the engine by shifting: both keep the same 5 bits.
        for (size_t p = 0; p < count; ++p)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(ours[p * 4 + c] / 8, (theirs[p * 3 + c] * 31 + 127) / 255) << "pixel " << p << " channel " << c;
    }
}

TEST_F(ImageFormatsTest, EngineTGAIsReadByImageMagick) {
    CImage colour, alpha, grey;
    Pattern(colour, 9, 7, 24, 1);
    Pattern(alpha, 9, 7, 32, 2);
    Pattern(grey, 9, 7, 8, 3);
    struct Case {
        CImage* image;
        const char* map;
        const char* type;
    };
    for (const Case& c : {Case{&colour, "rgb", "TrueColor"}, Case{&alpha, "rgba", "TrueColorAlpha"},
                          Case{&grey, "gray", "Grayscale"}}) {
        SCOPED_TRACE(c.type);
        const std::string tga = Path("engine.tga");
        ASSERT_TRUE(Write(tga, *c.image));
        // identify reading the expected size shows the header is valid to another reader.
        EXPECT_EQ(Capture("/usr/bin/identify -format '%w %h' " + tga), "9 7");
        // Exact match: TGA is lossless, so any difference is a layout or channel-order error.
        EXPECT_EQ(Decode(tga, c.map), TopFirst(*c.image));
    }
}

// ---------------------------------------------------------------- JPEG

TEST_F(ImageFormatsTest, JPEGFromCjpegAndImageMagickMatchesImageMagickDecoding) {
    const std::string ppm = Path("photo.ppm"), pgm = Path("photo.pgm");
    // 61 x 45 is not a multiple of 8 or 16, so decoders must handle partial blocks at the right
    // and bottom edges.
    ASSERT_EQ(Shell(std::string(kConvert) + " -size 61x45 plasma:fractal -seed 7 -depth 8 " + ppm), 0);
    ASSERT_EQ(Shell(std::string(kConvert) + " " + ppm + " -colorspace Gray " + pgm), 0);
    struct Case {
        const char* what;
        std::string command;
        const char* map;
        int depth;
    };
    const std::string out = Path("in.jpg");
    // Covers baseline, progressive, greyscale, both common chroma samplings and restart intervals,
    // from two encoders.
    const Case cases[] = {
        {"cjpeg baseline", "cjpeg -quality 90 -outfile " + out + " " + ppm, "rgb", 24},
        {"cjpeg progressive", "cjpeg -progressive -outfile " + out + " " + ppm, "rgb", 24},
        {"cjpeg greyscale", "cjpeg -grayscale -outfile " + out + " " + ppm, "gray", 8},
        {"cjpeg 4:2:0", "cjpeg -sample 2x2 -outfile " + out + " " + ppm, "rgb", 24},
        {"cjpeg 4:4:4", "cjpeg -sample 1x1 -outfile " + out + " " + ppm, "rgb", 24},
        {"cjpeg restart markers", "cjpeg -restart 1 -outfile " + out + " " + ppm, "rgb", 24},
        {"ImageMagick 4:2:0", std::string(kConvert) + " " + ppm + " -sampling-factor 2x2 " + out, "rgb", 24},
        {"ImageMagick progressive grey", std::string(kConvert) + " " + pgm + " -interlace JPEG " + out, "gray", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Shell(c.command), 0);
        CImage image;
        ASSERT_TRUE(Read(out, image)) << LastMessage();
        EXPECT_EQ(image.GetWidth(), 61);
        EXPECT_EQ(image.GetHeight(), 45);
        ASSERT_EQ(image.GetDepth(), c.depth);
        // Compared exactly, not within a tolerance, so the engine's decoded samples must equal
        // ImageMagick's.
        EXPECT_EQ(TopFirst(image), Decode(out, c.map));
    }
}

TEST_F(ImageFormatsTest, EngineJPEGIsReadByImageMagickWithinItsLoss) {
    const std::string ppm = Path("photo.ppm");
    // Blurring keeps the image smooth, so the lossy round trip stays within a small average error.
    ASSERT_EQ(Shell(std::string(kConvert) + " -size 64x48 plasma:fractal -seed 3 -blur 0x2 -depth 8 " + ppm), 0);
    CImage photo;
    ASSERT_EQ(Shell(std::string(kConvert) + " " + ppm + " " + Path("photo.tga")), 0);
    // Loading through the engine's TGA reader gives a source image in the engine's own layout.
    ASSERT_TRUE(Read(Path("photo.tga"), photo));
    CImage alpha, grey;
    photo.Convert(32, &alpha);
    photo.Convert(8, &grey);
    struct Case {
        const char* what;
        CImage* image;
        const char* map;
        const char* colourspace;
        int channels;
    };
    // The 32-bit case expects 3 channels: JPEG has no alpha, so the writer drops it.
    for (const Case& c : {Case{"24 bits", &photo, "rgb", "sRGB", 3}, Case{"32 bits lose alpha", &alpha, "rgb", "sRGB", 3},
                          Case{"8 bits", &grey, "gray", "Gray", 1}}) {
        SCOPED_TRACE(c.what);
        // Upper-case extension: format choice ignores case.
        const std::string jpg = Path("engine.JPG");   // capital letters still choose JPEG
        ASSERT_TRUE(Write(jpg, *c.image));
        // %Q reports the quality ImageMagick estimates from the tables, so this pins the writer's
        // quality setting at 85.
        EXPECT_EQ(Capture("/usr/bin/identify -format '%m %w %h %[colorspace] %Q' " + jpg),
                  std::string("JPEG 64 48 ") + c.colourspace + " 85");
        const Bytes theirs = Decode(jpg, c.map);
        CImage reference;
        // The reference is converted to the channels JPEG keeps, so alpha is left out of the error
        // sum.
        c.image->Convert(c.channels * 8, &reference);
        const Bytes ours = TopFirst(reference);
        ASSERT_EQ(theirs.size(), ours.size());
        double error = 0;
        for (size_t i = 0; i < ours.size(); ++i) error += std::abs(int(ours[i]) - int(theirs[i]));
        // Mean absolute error per sample: for 64 x 48 x 3 = 9216 samples, the total must stay
        // below 27648.
        EXPECT_LT(error / double(ours.size()), 3.0);
        // And the engine reads its own file back at the same shape.
        CImage back;
        ASSERT_TRUE(Read(jpg, back));
        EXPECT_EQ(back.GetDepth(), c.channels * 8);
        // After the loss, the engine's decoding of its own file matches ImageMagick's exactly.
        EXPECT_EQ(TopFirst(back), theirs);
    }
}

TEST_F(ImageFormatsTest, JPEGCorruptOrEmptyIsAnIncorrectFormat) {
    ASSERT_EQ(Shell(std::string(kConvert) + " -size 16x16 xc:red " + Path("ok.jpg")), 0);
    const Bytes good = ReadAll(Path("ok.jpg"));
    // The start-of-frame height and width follow the 0xFFC0 marker.
    size_t sof = 0;
    // Keeps the last 0xFFC0 found, and the width check below needs it to be found at all.
    for (size_t i = 0; i + 1 < good.size(); ++i)
        if (good[i] == 0xFF && good[i + 1] == 0xC0) sof = i;
    ASSERT_GT(sof, 0u);
    struct Case {
        const char* what;
        Bytes file;
    };
    Bytes zeroWidth = good;
    // A baseline start-of-frame segment holds marker (2), length (2), precision (1), height (2)
    // and width (2), so the width is at sof + 7 and sof + 8.
    zeroWidth[sof + 7] = zeroWidth[sof + 8] = 0;
    Bytes hugeWidth = good;
    hugeWidth[sof + 7] = 0xFF;   // 65535 x 16
    hugeWidth[sof + 8] = 0xFF;
    Bytes badTables = good;
    // Scrambles bytes 20 to 79, where the header tables of a small file lie, with the bound
    // keeping short files in range.
    for (size_t i = 20; i < 80 && i < badTables.size(); ++i) badTables[i] ^= 0x5A;
    const Case cases[] = {
        {"width 0", zeroWidth},
        {"width above 16384", hugeWidth},
        {"not a jpeg", Bytes{'h', 'e', 'l', 'l', 'o'}},
        {"empty", Bytes{}},
        {"damaged tables", badTables},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(Path("bad.jpg"), c.file);
        CImage image;
        // An empty or non-JPEG file must fail like a bad header, with the same format message.
        EXPECT_FALSE(Read(Path("bad.jpg"), image));
        EXPECT_EQ(LastMessage(), "Incorrect " + Path("bad.jpg") + " file format");
    }
    // Damage inside the scan data still decodes: libjpeg pads or skips, and
    // its warning names the file.
    ASSERT_EQ(Shell(std::string(kConvert) + " -size 64x64 plasma:fractal -seed 5 " + Path("big.jpg")), 0);
    const Bytes big = ReadAll(Path("big.jpg"));
    // Two stray bytes go just before the first start-of-frame marker, and the break keeps it to
    // one insertion.
    Bytes extraneous = big;
    for (size_t i = 0; i + 1 < big.size(); ++i) {
        if (big[i] == 0xFF && big[i + 1] == 0xC0) {
            extraneous.insert(extraneous.begin() + std::ptrdiff_t(i), {0x12, 0x34});
            break;
        }
    }
    // Proves a marker was found and the bytes were inserted.
    ASSERT_EQ(extraneous.size(), big.size() + 2);
    // Each case's what field is the warning text expected from the decoder. The first keeps two
    // thirds of the file, cutting the scan short.
    const Case damaged[] = {
        {"Corrupt JPEG data: premature end of data segment", Bytes(big.begin(), big.end() - big.size() / 3)},
        {"Corrupt JPEG data: 2 extraneous bytes before marker 0xc0", extraneous},
    };
    for (const Case& c : damaged) {
        SCOPED_TRACE(c.what);
        WriteAll(Path("damaged.jpg"), c.file);
        // Counting from here makes only this read's warnings count.
        const int before = messages.GetStoreCount();
        CImage image;
        EXPECT_TRUE(Read(Path("damaged.jpg"), image)) << LastMessage();
        EXPECT_EQ(image.GetWidth(), 64);
        EXPECT_EQ(core.CountReports("Warning: " + Path("damaged.jpg") + ": " + c.what, 1, before), 1) << LastMessage();
    }
}

// ---------------------------------------------------------------- by name, packs

TEST_F(ImageFormatsTest, FormatChoiceByName) {
    CImage image;
    Pattern(image, 2, 2, 24);
    // Unknown extension: nothing written, success.
    EXPECT_TRUE(Write(Path("picture.bmp"), image));
    EXPECT_FALSE(std::ifstream(Path("picture.bmp")).good());
    // Reading an unknown type names it.
    EXPECT_FALSE(Read(Path("picture.bmp"), image));
    EXPECT_EQ(LastMessage(), "Unknown \"" + Path("picture.bmp") + "\" image type");

    // The match is by the last three characters, ignoring case: "jpeg" is not recognised, and "pg"
    // is too short to match.
    EXPECT_EQ(Image_GetFileType("a.TGA"), kImageFileTGA);
    EXPECT_EQ(Image_GetFileType("Fire\\flame00.jpg"), kImageFileJPEG);
    EXPECT_EQ(Image_GetFileType("x.IgF"), kImageFileIGF);
    EXPECT_EQ(Image_GetFileType("x.jpeg"), kImageFileUnknown);
    EXPECT_EQ(Image_GetFileType("pg"), kImageFileUnknown);

    // A name of three characters or fewer is written as ZPIGF.
    EXPECT_TRUE(Image_Write(&messages, &memory, &files, "abc", &image));
    const Bytes file = ReadAll(Path("abc"));
    ASSERT_GE(file.size(), 9u);
    EXPECT_EQ(std::string(file.begin() + 4, file.begin() + 9), "ZPIGF");
}

TEST_F(ImageFormatsTest, ReadsThroughPackFiles) {
    // Three images packed as "Data\\Textures\\..." in pack0.pak, nothing on disk.
    CImage colour, grey;
    Pattern(colour, 6, 4, 24);
    Pattern(grey, 3, 5, 8);
    ASSERT_TRUE(Write(Path("p.igf"), colour));
    ASSERT_TRUE(Write(Path("p.tga"), grey));
    ASSERT_EQ(Shell(std::string(kConvert) + " -size 20x10 gradient:blue-yellow " + Path("p.jpg")), 0);
    const std::vector<std::pair<std::string, Bytes>> entries = {
        {"Data\\Textures\\p.igf", ReadAll(Path("p.igf"))},
        {"Data\\Textures\\p.tga", ReadAll(Path("p.tga"))},
        {"Data\\Textures\\p.jpg", ReadAll(Path("p.jpg"))},
    };
    // Body layout: entry count (4 bytes), then each name as a length byte and its characters, then
    // an 8-byte offset and size for each entry, then the data.
    Bytes body(4);
    Put32(body, 0, int32_t(entries.size()));
    for (const auto& e : entries) {
        body.push_back(uint8_t(e.first.size()));
        body.insert(body.end(), e.first.begin(), e.first.end());
    }
    // Offsets count from the file start, past the 13-byte header. With three 19-character names
    // the body so far is 4 + 3 * 20 = 64, so the first offset is 13 + 64 + 24 = 101.
    size_t offset = 13 + body.size() + 8 * entries.size();
    for (const auto& e : entries) {
        Bytes entry(8);
        Put32(entry, 0, int32_t(offset));
        Put32(entry, 4, int32_t(e.second.size()));
        body.insert(body.end(), entry.begin(), entry.end());
        offset += e.second.size();
    }
    for (const auto& e : entries) body.insert(body.end(), e.second.begin(), e.second.end());
    // The body is stored with every bit inverted; the 13-byte header is not.
    for (uint8_t& b : body) b = uint8_t(~b);
    Bytes pack(13);
    // Pack header: total length, the "ZPPAK" magic at 4, and version 100 at 9.
    Put32(pack, 0, int32_t(13 + body.size()));
    memcpy(pack.data() + 4, "ZPPAK", 5);
    Put32(pack, 9, 100);
    pack.insert(pack.end(), body.begin(), body.end());
    WriteAll(Path("pack0.pak"), pack);
    // Restarting the file manager makes it scan the folder again, so the new pack is seen.
    files.Shutdown();
    files.Init(&messages, &memory, dir.c_str());
    ASSERT_GE(files.LookUp("Data\\Textures\\p.igf"), 0);

    CImage image;
    // The upper-case name still finds the entry, so pack names match without regard to case.
    ASSERT_TRUE(Image_Read(&messages, &memory, &files, "Data\\Textures\\P.IGF", &image)) << LastMessage();
    EXPECT_EQ(Pixels(image), Pixels(colour));
    // A doubled separator also resolves to the same entry.
    ASSERT_TRUE(Image_Read(&messages, &memory, &files, "Data\\\\Textures\\p.tga", &image)) << LastMessage();
    EXPECT_EQ(Pixels(image), Pixels(grey));
    ASSERT_TRUE(Image_Read(&messages, &memory, &files, "Data\\Textures\\p.jpg", &image)) << LastMessage();
    // The JPEG comes out of the pack and is compared with ImageMagick's decoding of the same bytes
    // on disk.
    EXPECT_EQ(TopFirst(image), Decode(Path("p.jpg"), "rgb"));
}

}  // namespace

// ---------------------------------------------------------------- zimg

namespace {

class ZimgTest : public ImageFormatsTest {
protected:
    // Runs zimg in the test folder; returns its exit status, with its standard error in err.
    int Zimg(const std::string& args, std::string* out = nullptr, std::string* err = nullptr) {
        // Runs from the test folder so relative names resolve there; standard error goes to
        // err.txt to keep it apart from the printed output.
        const std::string command = "cd " + dir + " && " LUMERIA_BIN_DIR "/zimg " + args + " 2>" + Path("err.txt");
        // The exit status is echoed after the output, so one pipe carries both.
        std::string text = Capture(command + "; echo \"rc=$?\"");
        // rfind takes the last "rc=", so output that happens to contain the same text does not
        // confuse the split.
        size_t at = text.rfind("rc=");
        if (out) *out = text.substr(0, at);
        if (err) {
            Bytes e = ReadAll(Path("err.txt"));
            *err = std::string(e.begin(), e.end());
        }
        return atoi(text.c_str() + at + 3);
    }
};

TEST_F(ZimgTest, ConvertsWithTheEngineFormatsAndPrintsShape) {
    ASSERT_EQ(Shell(std::string(kConvert) + " -size 37x23 xc:white +noise Random -depth 8 " + Path("in.tga")), 0);
    // Each step converts the previous output, so every writer's file is read back by the engine or
    // ImageMagick.
    ASSERT_EQ(Zimg("in.tga out.igf"), 0);
    CImage image;
    ASSERT_TRUE(Read(Path("out.igf"), image));
    EXPECT_EQ(TopFirst(image), Decode(Path("in.tga"), "rgb"));
    std::string out;
    // info prints width, height and depth separated by spaces.
    EXPECT_EQ(Zimg("info out.igf", &out), 0);
    EXPECT_EQ(out, "37 23 24\n");
    // An upper-case output extension still selects TGA.
    ASSERT_EQ(Zimg("out.igf OUT.TGA"), 0);
    EXPECT_EQ(Decode(Path("OUT.TGA"), "rgb"), Decode(Path("in.tga"), "rgb"));
    ASSERT_EQ(Zimg("OUT.TGA out.jpg"), 0);
    EXPECT_EQ(Capture("/usr/bin/identify -format '%m %w %h' " + Path("out.jpg")), "JPEG 37 23");
}

TEST_F(ZimgTest, FailsWithTheLoggedErrorOnStandardError) {
    // A header that promises 4 x 4 pixels with none following gives a format error.
    WriteAll(Path("bad.tga"), TGAHeader(2, 4, 4, 24, 0));
    std::string err;
    struct Case {
        std::string args, message;
    };
    const Case cases[] = {
        {"bad.tga out.igf", "Incorrect bad.tga file format"},
        {"missing.igf out.tga", "Failed to open missing.igf file"},
        {"info bad.tga", "Incorrect bad.tga file format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // Every failure exits with 1, and the logged error appears on standard error.
        EXPECT_EQ(Zimg(c.args, nullptr, &err), 1);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
    // The JPEG writer creates no folders.
    CImage image;
    Pattern(image, 4, 4, 24);
    ASSERT_TRUE(Write(Path("ok.tga"), image));
    // The target folder does not exist, so saving fails instead of creating it.
    EXPECT_EQ(Zimg("ok.tga nofolder/out.jpg", nullptr, &err), 1);
    EXPECT_NE(err.find("Failed to save nofolder/out.jpg"), std::string::npos) << err;
    // Unlike Image_Write, which succeeds silently on an unknown extension, the tool fails on it.
    EXPECT_EQ(Zimg("ok.tga out.png", nullptr, &err), 1);
    // A wrong argument count exits with 2, apart from conversion failures.
    EXPECT_EQ(Zimg("only-one-argument"), 2);
}

}  // namespace
