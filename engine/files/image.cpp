// CImage: pixel block ownership, depth conversion, channel swap, flip and the
// two resizing methods. See image.h for the layout and the contract.
//
// Resizing is integer fixed point: bilinear with 8-bit weights (the last
// result row is lowered by 1/256 so that it blends 1/256 of the row above),
// halving with a rounded 2x2 average. Only 24 -> 8 uses floating point: the
// sum of the three channels times the single-precision 0.33333334, truncated.

#include "engine/files/image.h"

#include "engine/render/opengl_api.h"

#include <cstring>

#include "engine/core/memory_manager.h"

namespace {

bool IsValidDepth(int32_t depth) { return depth == 8 || depth == 24 || depth == 32; }

// Largest side the engine allocates; larger shapes get no pixels.
constexpr int32_t kMaxSide = 16384;

}  // namespace

// Starts with no pixels and no memory manager, so ReleasePixels and the destructor do nothing
// until Create has set both.
CImage::CImage() : messages(nullptr), memory(nullptr), width(0), height(0), depth(0), pixels(nullptr) {}

CImage::~CImage() { ReleasePixels(); }

// Frees only when a memory manager is known. It keeps width, height and depth, so a caller that
// needs an empty shape as well uses Clear.
void CImage::ReleasePixels() {
    if (pixels && memory) memory->Free(pixels);
    pixels = nullptr;
}

// Widened to 64 bits before multiplying, and 0 whenever no block exists, even if the shape numbers
// are set. Example: 640 x 480 at 24 bits gives 921,600 bytes.
int64_t CImage::GetByteCount() const {
    if (!pixels) return 0;
    return int64_t(width) * height * (depth / 8);
}

void CImage::Create(CMessageManager* messageManager, CMemoryManager* memoryManager, int32_t newWidth,
                    int32_t newHeight, int32_t newDepth) {
    // Reuses the block only with the same memory manager and exactly the same shape, keeping its
    // contents. A different manager always reallocates, so each block is freed by the manager that
    // allocated it.
    if (pixels && memory == memoryManager && width == newWidth && height == newHeight && depth == newDepth) {
        messages = messageManager;
        return;
    }
    // The new shape is stored even when the guard below refuses it. For example, depth 16 or width
    // 20000 leaves those numbers in place with pixels null, and GetByteCount then reports 0.
    ReleasePixels();
    messages = messageManager;
    memory = memoryManager;
    width = newWidth;
    height = newHeight;
    depth = newDepth;
    if (!memory || !IsValidDepth(depth) || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return;
    pixels = static_cast<uint8_t*>(memory->Allocate(size_t(width) * size_t(height) * size_t(depth / 8), true));
}

void CImage::Clear() {
    ReleasePixels();
    width = height = depth = 0;
}

uint32_t CImage::GetTextureFormat() const {
    switch (depth) {
        case 8: return GL_LUMINANCE;
        case 24: return GL_RGB;
        case 32: return GL_RGBA;
        default: return 0;
    }
}

// Copying onto itself returns early, so Create cannot keep the block and memcpy never copies a
// block onto itself.
void CImage::CopyFrom(CMessageManager* messageManager, CMemoryManager* memoryManager, const CImage& source) {
    if (&source == this) return;
    Create(messageManager, memoryManager, source.width, source.height, source.depth);
    if (pixels && source.pixels) memcpy(pixels, source.pixels, size_t(GetByteCount()));
}

void CImage::MakePlaceholder(CMessageManager* messageManager, CMemoryManager* memoryManager) {
    Create(messageManager, memoryManager, 32, 32, 24);
    if (!pixels) return;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            uint8_t* p = pixels + (y * 32 + x) * 3;
            // A pixel is pale when x and y lie on the same side of 16. For example, (5,5) and
            // (20,20) are pale and (20,3) is black.
            bool pale = (x < 16 && y < 16) || (x >= 16 && y >= 16);
            p[0] = pale ? 255 : 0;
            p[1] = pale ? 255 : 0;
            p[2] = pale ? 128 : 0;
        }
    }
}

// Adopts result's memory manager along with its block, so the block is later freed by its own
// allocator. Emptying result means its destructor frees nothing.
void CImage::TakeFrom(CImage& result) {
    ReleasePixels();
    messages = result.messages;
    memory = result.memory;
    width = result.width;
    height = result.height;
    depth = result.depth;
    pixels = result.pixels;
    result.pixels = nullptr;
    result.width = result.height = result.depth = 0;
}

void CImage::Finish(CImage& result, CImage* target) {
    // Callers turn a target equal to this into null before reaching here, so "target not this"
    // means the result already sits in the target.
    if (target && target != this) return;   // the result was written into the target itself
    TakeFrom(result);
}

// Without a target the result is built in a scratch image, and this image takes it over at the
// end. If the new depth cannot be allocated (for example 16), the empty result is still finished,
// so this image ends with that depth and no pixels.
void CImage::Convert(int32_t newDepth, CImage* target) {
    if (target == this) target = nullptr;
    if (newDepth == depth) {
        if (target) target->CopyFrom(messages, memory, *this);
        return;
    }
    if (!pixels) return;
    CImage scratch;
    CImage& out = target ? *target : scratch;
    out.Create(messages, memory, width, height, newDepth);
    if (!out.pixels) {
        Finish(out, target);
        return;
    }
    const int64_t count = int64_t(width) * height;
    const uint8_t* s = pixels;
    uint8_t* d = out.pixels;
    for (int64_t i = 0; i < count; ++i) {
        // The key joins both depths, for example 24 to 32 gives 2432. Each case advances s and d
        // by its own byte counts.
        switch (depth * 100 + newDepth) {
            case 824: d[0] = d[1] = d[2] = s[0]; s += 1; d += 3; break;
            // Intensity becomes alpha over white. Case 3208 below reads that alpha back, not the
            // brightness.
            case 832: d[0] = d[1] = d[2] = 255; d[3] = s[0]; s += 1; d += 4; break;
            case 2408:
                // The sum is truncated after scaling. Example: (10,20,31) sums to 61, giving 20.33
                // and stored as 20. (255,255,255) gives 765 x 0.33333334, still 255.
                d[0] = uint8_t(int(float(s[0] + s[1] + s[2]) * 0.33333334f));
                s += 3;
                d += 1;
                break;
            case 2432: d[0] = s[0]; d[1] = s[1]; d[2] = s[2]; d[3] = 255; s += 3; d += 4; break;
            case 3208: d[0] = s[3]; s += 4; d += 1; break;
            case 3224: d[0] = s[0]; d[1] = s[1]; d[2] = s[2]; s += 4; d += 3; break;
            default: break;
        }
    }
    Finish(out, target);
}

void CImage::SwapRedBlue(CImage* target) {
    if (target == this) target = nullptr;
    if (target) target->CopyFrom(messages, memory, *this);
    CImage& out = target ? *target : *this;
    // The target is first made a copy, so the swap then runs in place on whichever image holds the
    // result. 8-bit images are left as they are.
    if (!out.pixels || (out.depth != 24 && out.depth != 32)) return;
    const int step = out.depth / 8;
    const int64_t count = int64_t(out.width) * out.height;
    uint8_t* p = out.pixels;
    for (int64_t i = 0; i < count; ++i, p += step) {
        uint8_t red = p[0];
        p[0] = p[2];
        p[2] = red;
    }
}

void CImage::FlipVertically(CImage* target) {
    if (target == this) target = nullptr;
    if (!pixels) {
        if (target) target->CopyFrom(messages, memory, *this);
        return;
    }
    CImage scratch;
    CImage& out = target ? *target : scratch;
    out.Create(messages, memory, width, height, depth);
    const size_t row = size_t(width) * size_t(depth / 8);
    // Result row y comes from source row height-1-y. For example, with 4 rows, result row 0 is
    // source row 3.
    for (int32_t y = 0; y < height; ++y) memcpy(out.pixels + row * y, pixels + row * (height - 1 - y), row);
    Finish(out, target);
}

void CImage::Resize(int32_t newWidth, int32_t newHeight, EResizeMethod method, CImage* target) {
    if (target == this) target = nullptr;
    if (newWidth == width && newHeight == height) {
        if (target) target->CopyFrom(messages, memory, *this);
        return;
    }
    if (!pixels) return;
    CImage scratch;
    CImage& out = target ? *target : scratch;
    out.Create(messages, memory, newWidth, newHeight, depth);
    if (!out.pixels) {
        Finish(out, target);
        return;
    }
    const int bpp = depth / 8;
    const int32_t W = width, H = height;
    const size_t srcRow = size_t(W) * bpp;
    uint8_t* d = out.pixels;

    if (method == kResizeHalve) {
        for (int32_t y = 0; y < newHeight; ++y) {
            // Rows 2y and 2y+1; a source of one row (or a result taller than
            // half the source) takes the last row for the missing neighbour.
            int32_t y0 = 2 * y < H ? 2 * y : H - 1;
            // For y0 = H-1 both rows are the same row. The same clamp is applied to x1 below.
            int32_t y1 = y0 + 1 < H ? y0 + 1 : y0;
            const uint8_t* r0 = pixels + srcRow * y0;
            const uint8_t* r1 = pixels + srcRow * y1;
            for (int32_t x = 0; x < newWidth; ++x) {
                int32_t x0 = 2 * x < W ? 2 * x : W - 1;
                int32_t x1 = x0 + 1 < W ? x0 + 1 : x0;
                for (int c = 0; c < bpp; ++c) {
                    // The +2 rounds to nearest. Example: 10+11+12+13+2 = 48, and 48>>2 = 12.
                    // Example: 10+10+10+11+2 = 43, giving 10.
                    int sum = r0[x0 * bpp + c] + r0[x1 * bpp + c] + r1[x0 * bpp + c] + r1[x1 * bpp + c] + 2;
                    *d++ = uint8_t(sum >> 2);
                }
            }
        }
        Finish(out, target);
        return;
    }

    // Source column and weight of every result column, worked out once.
    int32_t* columns = static_cast<int32_t*>(memory->Allocate(sizeof(int32_t) * 3 * size_t(newWidth), true));
    // The three tables share one block of 3 x newWidth values: the source byte offsets, the
    // weights, then the next column's byte offsets.
    int32_t* columnWeights = columns + newWidth;
    int32_t* nextColumns = columns + 2 * newWidth;
    for (int32_t x = 0; x < newWidth; ++x) {
        // The source position is kept in 1/256 steps. Example: W = 4, newWidth = 3, x = 1 gives 3
        // x 256 / 2 = 384, so column 1 with weight 128. x = 2 gives 768, so column 3 with weight
        // 0, and its neighbour clamps to column 3.
        int64_t fx = newWidth > 1 ? int64_t(W - 1) * x * 256 / (newWidth - 1) : 0;
        columns[x] = int32_t(fx >> 8) * bpp;
        columnWeights[x] = int32_t(fx & 255);
        nextColumns[x] = (int32_t(fx >> 8) + 1 < W ? int32_t(fx >> 8) + 1 : W - 1) * bpp;
    }
    for (int32_t y = 0; y < newHeight; ++y) {
        int64_t fy = 0;
        if (newHeight > 1) {
            // Example: H = 2, newHeight = 3. y = 1 gives 128, blending rows 0 and 1 equally. y = 2
            // gives 256, lowered below to 255, so row 0 with weight 255 and row 1 for the rest.
            fy = int64_t(H - 1) * y * 256 / (newHeight - 1);
            // The last row is lowered by 1/256; a source of one row has no row
            // above to blend, so it stays at that row.
            if (y == newHeight - 1 && fy > 0) fy -= 1;
        }
        int32_t iy = int32_t(fy >> 8);
        uint32_t wy = uint32_t(fy & 255);
        int32_t iy1 = iy + 1 < H ? iy + 1 : H - 1;
        const uint8_t* r0 = pixels + srcRow * iy;
        const uint8_t* r1 = pixels + srcRow * iy1;
        for (int32_t x = 0; x < newWidth; ++x) {
            const uint32_t wx = uint32_t(columnWeights[x]);
            // The four weights always sum to 65536, so the >>16 below divides by it. 255 x 65536
            // still fits in 32 bits.
            const uint32_t w00 = (256 - wx) * (256 - wy), w10 = wx * (256 - wy);
            const uint32_t w01 = (256 - wx) * wy, w11 = wx * wy;
            const uint8_t* p00 = r0 + columns[x];
            const uint8_t* p10 = r0 + nextColumns[x];
            const uint8_t* p01 = r1 + columns[x];
            const uint8_t* p11 = r1 + nextColumns[x];
            for (int c = 0; c < bpp; ++c) *d++ = uint8_t((p00[c] * w00 + p10[c] * w10 + p01[c] * w01 + p11[c] * w11) >> 16);
        }
    }
    // The column tables are freed before Finish, which may hand the result's block to this image.
    memory->Free(columns);
    Finish(out, target);
}
