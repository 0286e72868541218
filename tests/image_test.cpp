// CImage: conversions, swap, flip, the two resizing methods and the placeholder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"
#include "engine/files/image.h"
#include "tests/support/core_managers.h"

namespace {

class ImageTest : public ::testing::Test {
protected:
    // Starts the shared core managers before each test, so `Fill` can hand working message and
    // memory managers to `CImage::Create`.
    void SetUp() override { core.Start("image_test", 0); }

    // An image of the given shape filled from bytes (bottom row first).
    void Fill(CImage& image, int w, int h, int depth, const std::vector<uint8_t>& bytes) {
        // `Create` gives the image its shape and pixel block. The two asserts fail the test and
        // return from `Fill` before the `memcpy` when the block is missing or its byte count
        // differs from the input. This keeps the copy inside the block.
        image.Create(&messages, &memory, w, h, depth);
        ASSERT_NE(image.GetPixels(), nullptr);
        ASSERT_EQ(size_t(image.GetByteCount()), bytes.size());
        memcpy(image.GetPixels(), bytes.data(), bytes.size());
    }
    // Returns an empty vector for an image with no pixels, so images left without a block can
    // still be compared.
    static std::vector<uint8_t> Bytes(const CImage& image) {
        if (!image.GetPixels()) return {};
        return std::vector<uint8_t>(image.GetPixels(), image.GetPixels() + image.GetByteCount());
    }

    // `core` is declared first, and the two references below alias its managers, so tests can pass
    // `&messages` and `&memory` directly.
    CCoreManagers    core;
    CMessageManager& messages = core.messages;
    CMemoryManager&  memory = core.memory;
};

// Each case is a single pixel, converted first into a separate target and then in place. Both
// paths must give the same bytes.
TEST_F(ImageTest, ConvertsEveryDepthPairPixelByPixel) {
    struct Case {
        int from, to;
        std::vector<uint8_t> in, out;
    };
    const Case cases[] = {
        {24, 8, {255, 255, 255}, {255}},
        {24, 8, {1, 1, 0}, {0}},
        {24, 8, {100, 100, 101}, {100}},
        {24, 8, {0, 0, 2}, {0}},
        {24, 8, {10, 20, 31}, {20}},
        {8, 24, {77}, {77, 77, 77}},
        {8, 32, {77}, {255, 255, 255, 77}},
        {24, 32, {1, 2, 3}, {1, 2, 3, 255}},
        {32, 8, {1, 2, 3, 4}, {4}},
        {32, 24, {1, 2, 3, 4}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        // Several cases share a depth pair, so the first input byte is added to tell failures
        // apart.
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " first byte " << int(c.in[0]));
        CImage image, target;
        Fill(image, 1, 1, c.from, c.in);
        image.Convert(c.to, &target);
        EXPECT_EQ(target.GetDepth(), c.to);
        EXPECT_EQ(Bytes(target), c.out);
        EXPECT_EQ(Bytes(image), c.in);   // the source is untouched when a target is given
        // The source is still holding the original input bytes at this point, so the in-place
        // result can be checked against the same expected output.
        image.Convert(c.to);             // in place
        EXPECT_EQ(image.GetDepth(), c.to);
        EXPECT_EQ(image.GetWidth(), 1);
        EXPECT_EQ(Bytes(image), c.out);
    }
}

TEST_F(ImageTest, EightToThirtyTwoAndBackKeepsEveryIntensity) {
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[i] = uint8_t(i);
    CImage image;
    Fill(image, 16, 16, 8, all);
    image.Convert(32);
    // 16 × 16 = 256 pixels at 4 bytes each gives 1024 bytes; the round trip back to 8 bits must
    // restore all 256 values.
    ASSERT_EQ(image.GetByteCount(), 1024);
    image.Convert(8);
    EXPECT_EQ(Bytes(image), all);
}

TEST_F(ImageTest, ConvertToSameDepthCopiesIntoTargetOnly) {
    CImage image, target;
    Fill(image, 2, 1, 24, {1, 2, 3, 4, 5, 6});
    image.Convert(24, &target);
    EXPECT_EQ(Bytes(target), Bytes(image));
    // Different pointers show the target received its own block rather than sharing the source's.
    EXPECT_NE(target.GetPixels(), image.GetPixels());
}

TEST_F(ImageTest, SwapsRedAndBlueButNotGrey) {
    CImage rgb, rgba, grey, target;
    Fill(rgb, 2, 1, 24, {1, 2, 3, 4, 5, 6});
    rgb.SwapRedBlue(&target);
    EXPECT_EQ(Bytes(target), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));
    EXPECT_EQ(Bytes(rgb), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    Fill(rgba, 1, 1, 32, {1, 2, 3, 4});
    rgba.SwapRedBlue();
    EXPECT_EQ(Bytes(rgba), (std::vector<uint8_t>{3, 2, 1, 4}));
    Fill(grey, 3, 1, 8, {1, 2, 3});
    // At 8 bits there are no red and blue channels to exchange, so the bytes stay as they were.
    grey.SwapRedBlue();
    EXPECT_EQ(Bytes(grey), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(ImageTest, FlipReversesRowsAndTwiceRestores) {
    CImage image, target;
    const std::vector<uint8_t> rows = {1, 2, 3, 4, 5, 6};   // 2 x 3, 8 bits
    // Rows 2 wide, bottom first: (1,2), (3,4), (5,6). Reversing the row order gives (5,6), (3,4),
    // (1,2).
    Fill(image, 2, 3, 8, rows);
    image.FlipVertically(&target);
    EXPECT_EQ(Bytes(target), (std::vector<uint8_t>{5, 6, 3, 4, 1, 2}));
    image.FlipVertically();
    image.FlipVertically();
    EXPECT_EQ(Bytes(image), rows);
}

TEST_F(ImageTest, BilinearTwoByTwoToFourByFour) {
    // Source rows, bottom first: (0, 200) and (100, 40).
    CImage image;
    Fill(image, 2, 2, 8, {0, 200, 100, 40});
    // Without a target, the image itself takes the new width, height and pixels.
    image.Resize(4, 4, CImage::kResizeBilinear);
    ASSERT_EQ(image.GetWidth(), 4);
    ASSERT_EQ(image.GetHeight(), 4);
    // The first row keeps the corners; the last row is 255/256 of the top
    // source row and 1/256 of the one below (99 rather than 100 at x = 0).
    EXPECT_EQ(Bytes(image), (std::vector<uint8_t>{0, 66, 132, 200,     //
                                                  33, 70, 108, 146,    //
                                                  66, 75, 84, 93,      //
                                                  99, 80, 60, 40}));
}

TEST_F(ImageTest, BilinearWorksPerChannelAndToSingleRowOrColumn) {
    CImage image, target;
    Fill(image, 2, 1, 24, {0, 100, 255, 255, 0, 1});
    // Three 24-bit pixels make 9 bytes. The outer pixels repeat the source pixels, and the middle
    // one blends them per channel.
    image.Resize(3, 1, CImage::kResizeBilinear, &target);
    // x = 1: fx = 128, an even blend.
    EXPECT_EQ(Bytes(target), (std::vector<uint8_t>{0, 100, 255, 127, 50, 128, 255, 0, 1}));
    // A result of one pixel takes the first source pixel.
    image.Resize(1, 1, CImage::kResizeBilinear, &target);
    EXPECT_EQ(Bytes(target), (std::vector<uint8_t>{0, 100, 255}));
}

TEST_F(ImageTest, BilinearFromSingleRowStaysInsideTheSource) {
    // The last-row lowering has no row above to blend with a one-row source.
    CImage image;
    Fill(image, 2, 1, 8, {10, 250});
    // A one-row source stretched to three rows must repeat that row in every output row.
    image.Resize(2, 3, CImage::kResizeBilinear);
    EXPECT_EQ(Bytes(image), (std::vector<uint8_t>{10, 250, 10, 250, 10, 250}));
}

TEST_F(ImageTest, HalvingAveragesWithRounding) {
    CImage wide, tall;
    // 4 x 2: blocks (1,2,5,6) -> (14+2)>>2 = 4 and (3,4,7,9) -> (23+2)>>2 = 6.
    Fill(wide, 4, 2, 8, {1, 2, 3, 4, 5, 6, 7, 9});
    // Each output pixel sums a 2 × 2 block, adds 2 and shifts right by 2, which rounds the
    // average.
    wide.Resize(2, 1, CImage::kResizeHalve);
    EXPECT_EQ(wide.GetWidth(), 2);
    EXPECT_EQ(wide.GetHeight(), 1);
    EXPECT_EQ(Bytes(wide), (std::vector<uint8_t>{4, 6}));
    // 1 x 4: the right neighbour is the pixel itself: (2*1 + 2*2 + 2)>>2 = 2, (2*3 + 2*8 + 2)>>2 = 6.
    Fill(tall, 1, 4, 8, {1, 2, 3, 8});
    tall.Resize(1, 2, CImage::kResizeHalve);
    EXPECT_EQ(Bytes(tall), (std::vector<uint8_t>{2, 6}));
    // 2 x 1 -> 1 x 1: the lower neighbour is the pixel itself, per channel.
    CImage row;
    // Per channel, the pixel and its copy count twice. The first channel gives (0+0+1+1+2)>>2 = 1,
    // and the last gives (10+10+20+20+2)>>2 = 15.
    Fill(row, 2, 1, 32, {0, 1, 255, 10, 1, 2, 254, 20});
    row.Resize(1, 1, CImage::kResizeHalve);
    EXPECT_EQ(Bytes(row), (std::vector<uint8_t>{1, 2, 255, 15}));
}

TEST_F(ImageTest, ResizeToSameSizeCopiesIntoTarget) {
    CImage image, target;
    Fill(image, 2, 2, 24, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    image.Resize(2, 2, CImage::kResizeBilinear, &target);
    EXPECT_EQ(Bytes(target), Bytes(image));
    uint8_t* before = image.GetPixels();
    // Resizing in place to the current size must keep the same pixel block.
    image.Resize(2, 2, CImage::kResizeBilinear);
    EXPECT_EQ(image.GetPixels(), before);
}

TEST_F(ImageTest, PlaceholderIsTwoPaleAndTwoBlackSquares) {
    CImage image;
    image.MakePlaceholder(&messages, &memory);
    ASSERT_EQ(image.GetWidth(), 32);
    ASSERT_EQ(image.GetHeight(), 32);
    ASSERT_EQ(image.GetDepth(), 24);
    // Pixels are row-major with 3 bytes each, so (16, 16) starts at byte (16·32 + 16)·3 = 1584.
    auto at = [&](int x, int y) {
        const uint8_t* p = image.GetPixels() + (y * 32 + x) * 3;
        return std::vector<uint8_t>{p[0], p[1], p[2]};
    };
    // The probes sit at the corners and edges of the four 16 × 16 quadrants. The pale squares are
    // the diagonal ones.
    const std::vector<uint8_t> pale = {255, 255, 128}, black = {0, 0, 0};
    EXPECT_EQ(at(0, 0), pale);
    EXPECT_EQ(at(15, 15), pale);
    EXPECT_EQ(at(16, 0), black);
    EXPECT_EQ(at(0, 16), black);
    EXPECT_EQ(at(16, 16), pale);
    EXPECT_EQ(at(31, 31), pale);
    EXPECT_EQ(at(15, 16), black);
}

TEST_F(ImageTest, CreateKeepsBlockOfSameShapeAndRefusesOtherDepths) {
    CImage image;
    Fill(image, 3, 2, 24, std::vector<uint8_t>(18, 7));
    uint8_t* block = image.GetPixels();
    // Recreating with the same width, height and depth keeps both the block and its contents.
    image.Create(&messages, &memory, 3, 2, 24);
    EXPECT_EQ(image.GetPixels(), block);
    EXPECT_EQ(image.GetPixels()[17], 7);

    // A depth of 16 leaves no pixels and texture format 0. The following convert, resize and flip
    // must then do nothing and allocate nothing.
    image.Create(&messages, &memory, 3, 2, 16);
    EXPECT_EQ(image.GetPixels(), nullptr);
    EXPECT_EQ(image.GetTextureFormat(), 0u);
    image.Convert(24);   // nothing to convert
    image.Resize(8, 8, CImage::kResizeBilinear);
    image.FlipVertically();
    EXPECT_EQ(image.GetPixels(), nullptr);

    // `Clear` resets the width and depth to zero.
    image.Clear();
    EXPECT_EQ(image.GetWidth(), 0);
    EXPECT_EQ(image.GetDepth(), 0);
}

}  // namespace
