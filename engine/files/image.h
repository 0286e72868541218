#pragma once
// CImage: the engine's in-memory picture.
//
// An image is a width, a height, a depth of 8, 24 or 32 bits per pixel and one
// tightly packed block of pixels, bottom row first (the order OpenGL takes
// texture rows). 8 bits: one intensity byte; 24 bits: red, green, blue;
// 32 bits: red, green, blue, alpha. The block is allocated from the memory
// manager and owned by the image; any other depth, or a size of zero, leaves
// the image without pixels, and every operation then leaves the pixels alone.
//
// Every transforming operation either writes its result into a target image
// (created with the result's shape, this image unchanged) or, without a target,
// replaces this image with the result. No operation reports errors; a block
// that cannot be allocated is the memory manager's fatal error.

#include <cstdint>

class CMessageManager;
class CMemoryManager;

class CImage {
public:
    enum EResizeMethod {
        kResizeBilinear = 0,   // 8-bit fixed-point weights
        kResizeHalve    = 1    // rounded 2x2 average, for mipmap levels
    };

    CImage();
    ~CImage();
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    // Gives the image this shape. An existing block of exactly this shape is
    // kept with its contents; otherwise a new, uninitialised block is allocated.
    void     Create(CMessageManager* messageManager, CMemoryManager* memoryManager,
                    int32_t newWidth, int32_t newHeight, int32_t newDepth);
    // Width, height and depth 0; the pixels are released.
    void     Clear();

    int32_t  GetWidth() const { return width; }
    int32_t  GetHeight() const { return height; }
    int32_t  GetDepth() const { return depth; }
    uint8_t* GetPixels() { return pixels; }
    const uint8_t* GetPixels() const { return pixels; }
    // Bytes in the pixel block (0 without pixels).
    int64_t  GetByteCount() const;
    // GL_LUMINANCE, GL_RGB or GL_RGBA for depth 8, 24, 32; 0 otherwise.
    uint32_t GetTextureFormat() const;

    // Becomes a copy of source (shape and pixels).
    void     CopyFrom(CMessageManager* messageManager, CMemoryManager* memoryManager, const CImage& source);
    // 32x32, 24 bits: pale yellow (255,255,128) squares at the bottom left and
    // top right, black elsewhere.
    void     MakePlaceholder(CMessageManager* messageManager, CMemoryManager* memoryManager);

    void     Convert(int32_t newDepth, CImage* target = nullptr);
    void     SwapRedBlue(CImage* target = nullptr);
    void     FlipVertically(CImage* target = nullptr);
    void     Resize(int32_t newWidth, int32_t newHeight, EResizeMethod method, CImage* target = nullptr);

    CMessageManager* messages;   // not owned; handed on to derived images
    CMemoryManager*  memory;     // not owned; allocator of the pixel block
    int32_t          width;
    int32_t          height;
    int32_t          depth;      // bits per pixel
    uint8_t*         pixels;     // width * height * depth / 8 bytes, or null

private:
    void ReleasePixels();
    // Replaces this image's shape and block with those of result (which ends empty).
    void TakeFrom(CImage& result);
    // Where a result goes: the target, or a scratch image that this one then takes.
    void Finish(CImage& result, CImage* target);
};
