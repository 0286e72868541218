// Readers and writers of ZPIGF, TGA and JPEG files. See image_formats.h.
//
// Every header value is checked against the bytes the file really holds
// before anything is allocated: a width or height of zero or above 16384,
// more pixels than the file can hold (for RLE TGA: 128 pixels per packet at
// most), or more than the read pixel limit is an incorrect format. libjpeg's
// fatal errors jump back to the reader (setjmp/longjmp through a private
// error manager) and become "Incorrect %s file format"; its warnings go to
// the log. No C++ object lives in a frame that a longjmp skips.

#include "engine/files/image_formats.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"
#include "engine/files/file.h"
#include "engine/files/file_manager.h"
#include "engine/files/image.h"

namespace {

constexpr int kTGAHeaderSize   = 18;
constexpr int kJPEGBufferSize  = 4096;
// Handed to libjpeg as max_memory_to_use in DecodeJPEG only.
constexpr long kJPEGMemoryLimit = 1L << 30;   // progressive files keep all coefficients

// Defaults to kMaxImageSide squared, so only the side checks bind until Image_SetReadPixelLimit
// lowers it.
int64_t gReadPixelLimit = int64_t(kMaxImageSide) * kMaxImageSide;

// A scratch block from the memory manager, released when it goes out of scope.
struct SScratch {
    // A size of 0 allocates nothing and leaves data null. The destructor then frees nothing.
    SScratch(CMemoryManager* memoryManager, size_t size)
        : memory(memoryManager), data(size ? static_cast<uint8_t*>(memoryManager->Allocate(size, true)) : nullptr) {}
    ~SScratch() {
        if (data) memory->Free(data);
    }
    SScratch(const SScratch&) = delete;
    SScratch& operator=(const SScratch&) = delete;
    CMemoryManager* memory;
    uint8_t*        data;
};

// Width and height a reader may allocate for.
bool IsAcceptableSize(int64_t width, int64_t height) {
    // The product is taken in 64 bits. Example: with a limit of 1,000,000, 1000 x 1000 passes and
    // 1001 x 1000 is refused.
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= gReadPixelLimit;
}

// Writers check this first, so an image without a block or with another depth is refused as
// "Failed to save".
bool HasPixels(const CImage* image) {
    return image && image->GetPixels() && (image->GetDepth() == 8 || image->GetDepth() == 24 || image->GetDepth() == 32);
}

// ---------------------------------------------------------------- JPEG glue

struct SJPEGError {
    // pub must stay the first member: the callbacks cast cinfo->err back to SJPEGError.
    jpeg_error_mgr   pub;
    jmp_buf          jump;
    CMessageManager* messages;
    const char*      name;   // the file being read or written, for the library's warnings
};

// Replaces libjpeg's default, which ends the process. Control goes back to the setjmp in
// DecodeJPEG or EncodeJPEG.
void JPEGErrorExit(j_common_ptr cinfo) {
    SJPEGError* error = reinterpret_cast<SJPEGError*>(cinfo->err);
    longjmp(error->jump, 1);
}

// Warnings and trace messages from the library are logged as warnings with the file name. Without
// a message manager they are dropped.
void JPEGOutputMessage(j_common_ptr cinfo) {
    SJPEGError* error = reinterpret_cast<SJPEGError*>(cinfo->err);
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    if (error->messages) error->messages->Warning("%s: %s", error->name, text);
}

// jpeg_std_error fills every default first, so only the two overridden handlers differ from the
// library's.
void InstallErrorManager(SJPEGError* error, CMessageManager* messages, const char* name) {
    jpeg_std_error(&error->pub);
    error->pub.error_exit = JPEGErrorExit;
    error->pub.output_message = JPEGOutputMessage;
    error->messages = messages;
    error->name = name;
}

// Source manager over a CFile: 4,096 bytes at a time; past the end it
// supplies an end-of-image marker, so a read never suspends.
struct SJPEGSource {
    // pub first: the callbacks cast cinfo->src back to this struct.
    jpeg_source_mgr pub;
    CFile*          file;
    JOCTET*         buffer;
    bool            startOfFile;
};

void JPEGInitSource(j_decompress_ptr cinfo) {
    reinterpret_cast<SJPEGSource*>(cinfo->src)->startOfFile = true;
}

// Always returns TRUE with at least 2 bytes buffered. Past the end, each call hands libjpeg a
// fresh end-of-image marker.
boolean JPEGFillInputBuffer(j_decompress_ptr cinfo) {
    SJPEGSource* source = reinterpret_cast<SJPEGSource*>(cinfo->src);
    int32_t count = source->file->ReadUpTo(source->buffer, kJPEGBufferSize);
    if (count <= 0) {
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        count = 2;
    }
    source->pub.next_input_byte = source->buffer;
    source->pub.bytes_in_buffer = size_t(count);
    source->startOfFile = false;
    return TRUE;
}

// Refills until the skip fits in the buffer. Example: skipping 10,000 with 1,000 buffered consumes
// 1,000, 4,096 and 4,096, then advances 808 into the last fill.
void JPEGSkipInputData(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* source = cinfo->src;
    while (count > long(source->bytes_in_buffer)) {
        count -= long(source->bytes_in_buffer);
        JPEGFillInputBuffer(cinfo);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= size_t(count);
}

// Nothing to release: the buffer belongs to libjpeg's permanent pool.
void JPEGTermSource(j_decompress_ptr) {}

// Destination manager over a CFile opened with throw-on-error: a failed write
// is kept and turned into a libjpeg error.
struct SJPEGDestination {
    // pub first: the callbacks cast cinfo->dest back to this struct.
    jpeg_destination_mgr pub;
    CFile*               file;
    JOCTET*              buffer;
    char*                failure;   // the caller's buffer (kMaxText), outlives the object
};

// The CFile exception is caught here and its message copied into failure. The callers then leave
// through longjmp rather than by throwing through libjpeg's frames. A false return without an
// exception leaves failure empty.
bool JPEGWriteOut(j_compress_ptr cinfo, int32_t count) {
    SJPEGDestination* dest = reinterpret_cast<SJPEGDestination*>(cinfo->dest);
    bool ok = false;
    try {
        ok = dest->file->Write(dest->buffer, count);
    } catch (const SFileErrorExceptionStruct& e) {
        CopyText(dest->failure, kMaxText, e.message);
    }
    return ok;
}

void JPEGInitDestination(j_compress_ptr cinfo) {
    SJPEGDestination* dest = reinterpret_cast<SJPEGDestination*>(cinfo->dest);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kJPEGBufferSize;
}

// libjpeg calls this when the buffer is full, so all 4,096 bytes are written. A failed write jumps
// to EncodeJPEG's setjmp.
boolean JPEGEmptyOutputBuffer(j_compress_ptr cinfo) {
    if (!JPEGWriteOut(cinfo, kJPEGBufferSize)) longjmp(reinterpret_cast<SJPEGError*>(cinfo->err)->jump, 1);
    JPEGInitDestination(cinfo);
    return TRUE;
}

// Writes only the filled part. Example: 1,000 bytes still free means 3,096 are written.
void JPEGTermDestination(j_compress_ptr cinfo) {
    SJPEGDestination* dest = reinterpret_cast<SJPEGDestination*>(cinfo->dest);
    int32_t count = int32_t(kJPEGBufferSize - dest->pub.free_in_buffer);
    if (count > 0 && !JPEGWriteOut(cinfo, count)) longjmp(reinterpret_cast<SJPEGError*>(cinfo->err)->jump, 1);
}

// Decodes the open file into image, bottom row first (the file's top row
// lands in the image's last row, as the engine keeps pictures). Returns 0 on success,
// 1 for a libjpeg error, 2 for a size the engine refuses.
int DecodeJPEG(CFile* file, CMessageManager* messages, CMemoryManager* memory, CImage* image) {
    jpeg_decompress_struct cinfo;
    SJPEGError error;
    InstallErrorManager(&error, messages, file->GetName());
    // The error manager is installed before jpeg_create_decompress, which may already report
    // errors through it.
    cinfo.err = &error.pub;
    // A libjpeg error lands here through longjmp. jpeg_destroy_decompress releases every pool,
    // including the source manager below.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return 1;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = kJPEGMemoryLimit;

    // The source manager and its buffer come from libjpeg's permanent pool, so
    // jpeg_destroy_decompress frees them with no separate release.
    SJPEGSource* source = static_cast<SJPEGSource*>(
        (*cinfo.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_PERMANENT, sizeof(SJPEGSource)));
    source->buffer = static_cast<JOCTET*>(
        (*cinfo.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_PERMANENT, kJPEGBufferSize));
    source->file = file;
    source->pub.init_source = JPEGInitSource;
    source->pub.fill_input_buffer = JPEGFillInputBuffer;
    source->pub.skip_input_data = JPEGSkipInputData;
    source->pub.resync_to_restart = jpeg_resync_to_restart;
    source->pub.term_source = JPEGTermSource;
    // An empty buffer makes libjpeg call JPEGFillInputBuffer on its first read.
    source->pub.bytes_in_buffer = 0;
    source->pub.next_input_byte = nullptr;
    cinfo.src = &source->pub;

    // With TRUE, a stream holding no image is a libjpeg error and jumps to the setjmp above.
    jpeg_read_header(&cinfo, TRUE);
    // The size is checked before jpeg_start_decompress, which allocates the library's working
    // buffers.
    if (!IsAcceptableSize(cinfo.image_width, cinfo.image_height)) {
        jpeg_destroy_decompress(&cinfo);
        return 2;
    }
    // 1 or 3 output components give depth 8 or 24. When Create allocates nothing for the resulting
    // depth, 2 is returned below.
    jpeg_start_decompress(&cinfo);
    image->Create(messages, memory, int32_t(cinfo.output_width), int32_t(cinfo.output_height),
                  cinfo.output_components * 8);
    if (!image->GetPixels()) {
        jpeg_destroy_decompress(&cinfo);
        return 2;
    }
    // The file's top row first, into the image's last row: the image's first
    // row is the bottom of the picture.
    const size_t rowBytes = size_t(cinfo.output_width) * size_t(cinfo.output_components);
    // Example: for 100 rows, scanline 0 goes to image row 99 and scanline 99 to row 0. Up to 8
    // rows are read per call.
    const JDIMENSION lastRow = cinfo.output_height - 1;
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[8];
        JDIMENSION batch = cinfo.output_height - cinfo.output_scanline;
        if (batch > 8) batch = 8;
        for (JDIMENSION i = 0; i < batch; ++i)
            rows[i] = image->GetPixels() + rowBytes * (lastRow - (cinfo.output_scanline + i));
        // The source never suspends, so zero rows means no progress, and it is treated as a
        // libjpeg error.
        if (jpeg_read_scanlines(&cinfo, rows, batch) == 0) {
            jpeg_destroy_decompress(&cinfo);
            return 1;
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return 0;
}

// Encodes image (8 or 24 bits, top row first) into the open file. Returns
// false with failure filled (a write failure) or empty (a libjpeg error).
bool EncodeJPEG(CFile* file, CMessageManager* messages, const CImage* image, char* failure) {
    // Same shape as DecodeJPEG: a libjpeg error or a failed write longjmps back to the setjmp
    // below.
    jpeg_compress_struct cinfo;
    SJPEGError error;
    InstallErrorManager(&error, messages, file->GetName());
    cinfo.err = &error.pub;
    // Cleared first, so an empty failure after a jump means the error came from libjpeg itself.
    failure[0] = 0;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    SJPEGDestination* dest = static_cast<SJPEGDestination*>(
        (*cinfo.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_PERMANENT, sizeof(SJPEGDestination)));
    dest->buffer = static_cast<JOCTET*>(
        (*cinfo.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_PERMANENT, kJPEGBufferSize));
    dest->file = file;
    dest->failure = failure;
    dest->pub.init_destination = JPEGInitDestination;
    dest->pub.empty_output_buffer = JPEGEmptyOutputBuffer;
    dest->pub.term_destination = JPEGTermDestination;
    cinfo.dest = &dest->pub;

    const int components = image->GetDepth() / 8;
    cinfo.image_width = JDIMENSION(image->GetWidth());
    cinfo.image_height = JDIMENSION(image->GetHeight());
    cinfo.input_components = components;
    // Anything other than one component is declared RGB. Image_WriteJPEG only passes 8- or 24-bit
    // images.
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, kJPEGQuality, FALSE);
    // TRUE writes the complete set of tables into the file.
    jpeg_start_compress(&cinfo, TRUE);
    const size_t rowBytes = size_t(image->GetWidth()) * size_t(components);
    while (cinfo.next_scanline < cinfo.image_height) {
        // Row next_scanline is read from the start of the block, so the block must hold the top
        // row first. Image_WriteJPEG flips its copy for this.
        JSAMPROW row = const_cast<JSAMPROW>(image->GetPixels() + rowBytes * cinfo.next_scanline);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

}  // namespace

// Zero or negative becomes 1, so only a 1 x 1 picture passes IsAcceptableSize.
void Image_SetReadPixelLimit(int64_t pixels) { gReadPixelLimit = pixels > 0 ? pixels : 1; }
int64_t Image_GetReadPixelLimit() { return gReadPixelLimit; }

// Only the last three characters count, with letter case ignored and no dot checked. "photo.JPG"
// is JPEG; "photo.jpeg" ends in "peg" and is unknown.
EImageFileType Image_GetFileType(const char* name) {
    size_t length = name ? strlen(name) : 0;
    if (length < 3) return kImageFileUnknown;
    const char* ext = name + length - 3;
    if (SameTextNoCase(ext, "igf")) return kImageFileIGF;
    if (SameTextNoCase(ext, "tga")) return kImageFileTGA;
    if (SameTextNoCase(ext, "jpg")) return kImageFileJPEG;
    return kImageFileUnknown;
}

// ---------------------------------------------------------------- ZPIGF

bool Image_ReadIGF(CMessageManager* messages, CMemoryManager* memory, CFileManager* files, const char* name,
                   CImage* image) {
    // inHeader is false while Open runs, so a failed open clears the image. Only a failure inside
    // ReadHeader leaves it untouched.
    CFile file;
    bool inHeader = false;
    try {
        files->Open(&file, name, kFileReadBytes, true);
        inHeader = true;
        file.ReadHeader("ZPIGF", kIGFVersion, name);
        inHeader = false;
        const int32_t width = file.ReadValue<int32_t>();
        const int32_t height = file.ReadValue<int32_t>();
        const int32_t depth = file.ReadValue<int32_t>();
        if (depth != 8 && depth != 24 && depth != 32) {
            messages->Error("Incorrect %s file format", name);
            return false;
        }
        // The check counts the bytes left after the header and the three values. Example: 4 x 4 at
        // 24 bits needs 48.
        const int64_t available = int64_t(file.GetSize()) - file.GetPosition();
        if (!IsAcceptableSize(width, height) || int64_t(width) * height * (depth / 8) > available) {
            messages->Error("Incorrect %s file format", name);
            return false;
        }
        // Create may keep an existing block of the same shape. Read then overwrites all of it.
        image->Create(messages, memory, width, height, depth);
        file.Read(image->GetPixels(), int32_t(image->GetByteCount()));
        file.Close();
        return true;
    } catch (const SFileErrorExceptionStruct& e) {
        messages->Error("%s", e.message);
        if (!inHeader) image->Clear();   // a refused header leaves the image as it was
        return false;
    }
}

// Width, height and depth follow the header as three values, then the tightly packed pixels,
// matching what Image_ReadIGF reads. FinishHeader runs only after every byte is written.
bool Image_WriteIGF(CMessageManager* messages, CMemoryManager* memory, CFileManager* files, const char* name,
                    const CImage* image) {
    if (!HasPixels(image)) {
        messages->Error("Failed to save %s", name);
        return false;
    }
    CFile file;
    try {
        files->Open(&file, name, kFileWriteBytes, true);
        file.WriteHeader("ZPIGF", kIGFVersion);
        file.WriteValue(image->GetWidth());
        file.WriteValue(image->GetHeight());
        file.WriteValue(image->GetDepth());
        file.Write(image->GetPixels(), int32_t(image->GetByteCount()));
        file.FinishHeader();
        file.Close();
        return true;
    } catch (const SFileErrorExceptionStruct& e) {
        messages->Error("%s", e.message);
        return false;
    }
}

// ---------------------------------------------------------------- TGA

bool Image_ReadTGA(CMessageManager* messages, CMemoryManager* memory, CFileManager* files, const char* name,
                   CImage* image) {
    // The 18-byte header is read raw. Its 16-bit fields are taken little-endian at offsets 5, 12
    // and 14.
    CFile file;
    try {
        files->Open(&file, name, kFileReadBytes, true);
        uint8_t h[kTGAHeaderSize];
        file.Read(h, kTGAHeaderSize);
        const int32_t idLength = h[0];
        const int32_t imageType = h[2];
        const int32_t mapLength = LoadLittle<uint16_t>(h + 5);
        const int32_t mapEntryBits = h[7];
        const int32_t width = LoadLittle<uint16_t>(h + 12);
        const int32_t height = LoadLittle<uint16_t>(h + 14);
        const int32_t fileDepth = h[16];
        const bool topLeft = (h[17] & 0x20) != 0;

        // The ID field and the colour map are skipped; map entries take whole bytes.
        const int64_t skip = idLength + int64_t(mapLength) * ((mapEntryBits + 7) / 8);
        // Example: no ID field and a map of 256 entries of 24 bits skip 768 bytes. Entries of 15
        // bits take 2 bytes each.
        const int64_t rest = int64_t(file.GetSize()) - kTGAHeaderSize - skip;
        if (rest < 0 || !IsAcceptableSize(width, height)) {
            messages->Error("Incorrect %s file format", name);
            return false;
        }
        // Any other depth still succeeds, with the shape stored and no pixels, because Create
        // allocates nothing for it.
        if (fileDepth != 8 && fileDepth != 16 && fileDepth != 24 && fileDepth != 32) {
            image->Create(messages, memory, width, height, fileDepth);   // no pixels
            file.Close();
            return true;
        }
        const int bpp = fileDepth / 8;
        const int64_t pixelCount = int64_t(width) * height;
        const int64_t pixelBytes = pixelCount * bpp;
        const bool rle = (imageType & 8) != 0;
        // Every packet takes at least 1 + bpp bytes and yields at most 128 pixels. Example: 4,000
        // bytes at 3 bytes per pixel allow 1,000 packets, that is 128,000 pixels.
        if (rle ? pixelCount > rest / (1 + bpp) * 128 : pixelBytes > rest) {
            messages->Error("Incorrect %s file format", name);
            return false;
        }
        file.Seek(kSeekStart, int32_t(kTGAHeaderSize + skip));
        // With RLE everything up to the end of the file is read, because the packed length is not
        // known beforehand.
        const int64_t readBytes = rle ? rest : pixelBytes;
        SScratch stored(memory, size_t(readBytes));
        file.Read(stored.data, int32_t(readBytes));
        file.Close();

        const uint8_t* data = stored.data;
        SScratch decoded(memory, rle ? size_t(pixelBytes) : 0);   // no block without RLE
        if (rle) {
            const uint8_t* in = stored.data;
            const uint8_t* end = stored.data + readBytes;
            uint8_t* out = decoded.data;
            int64_t produced = 0;
            while (produced < pixelCount) {
                if (in >= end) {
                    messages->Error("Incorrect %s file format", name);
                    return false;
                }
                const uint8_t packet = *in++;
                int64_t count = (packet & 0x7F) + 1;
                // Clamped to the pixels still missing, so a last packet cannot write past the
                // decoded block.
                if (count > pixelCount - produced) count = pixelCount - produced;
                // A set top bit repeats one stored pixel count times. Otherwise count pixels are
                // copied as they are.
                if (packet & 0x80) {
                    if (end - in < bpp) {
                        messages->Error("Incorrect %s file format", name);
                        return false;
                    }
                    for (int64_t i = 0; i < count; ++i, out += bpp) memcpy(out, in, size_t(bpp));
                    in += bpp;
                } else {
                    if (end - in < count * bpp) {
                        messages->Error("Incorrect %s file format", name);
                        return false;
                    }
                    memcpy(out, in, size_t(count * bpp));
                    in += count * bpp;
                    out += count * bpp;
                }
                produced += count;
            }
            data = decoded.data;
        }

        // 16-bit pixels are expanded to 32 bits, so the image never holds depth 16.
        image->Create(messages, memory, width, height, fileDepth == 8 ? 8 : fileDepth == 24 ? 24 : 32);
        uint8_t* out = image->GetPixels();
        const size_t rowBytes = size_t(width) * size_t(bpp);
        // With the top-left bit set, the file's first row is the picture's top and goes to the
        // image's last row.
        for (int32_t y = 0; y < height; ++y) {
            // The image's first row is the bottom of the picture for either origin.
            const uint8_t* in = data + rowBytes * size_t(topLeft ? height - 1 - y : y);
            for (int32_t x = 0; x < width; ++x, in += bpp) {
                switch (fileDepth) {
                    case 8: *out++ = in[0]; break;
                    case 16: {
                        const int32_t v = LoadLittle<uint16_t>(in);
                        // Red comes from bits 10 to 14, green from bits 5 to 9 and blue from bits
                        // 0 to 4, each times 8. So 31 gives 248, and the top bit gives alpha 0 or
                        // 255.
                        out[0] = uint8_t(((v >> 10) & 31) * 8);
                        out[1] = uint8_t(((v >> 5) & 31) * 8);
                        out[2] = uint8_t((v & 31) * 8);
                        out[3] = (v & 0x8000) ? 255 : 0;
                        out += 4;
                        break;
                    }
                    // The file stores blue, green, red; the image keeps red first.
                    case 24:
                        out[0] = in[2];
                        out[1] = in[1];
                        out[2] = in[0];
                        out += 3;
                        break;
                    default:
                        out[0] = in[2];
                        out[1] = in[1];
                        out[2] = in[0];
                        out[3] = in[3];
                        out += 4;
                        break;
                }
            }
        }
        return true;
    } catch (const SFileErrorExceptionStruct& e) {
        messages->Error("%s", e.message);
        return false;
    }
}

bool Image_WriteTGA(CMessageManager* messages, CMemoryManager* memory, CFileManager* files, const char* name,
                    const CImage* image) {
    if (!HasPixels(image)) {
        messages->Error("Failed to save %s", name);
        return false;
    }
    const int32_t width = image->GetWidth(), height = image->GetHeight(), depth = image->GetDepth();
    const int bpp = depth / 8;
    const bool grey = depth == 8;
    uint8_t h[kTGAHeaderSize] = {};
    // Grey images are written colour-mapped: map type 1, image type 1, a map of 256 entries of 24
    // bits.
    h[1] = grey ? 1 : 0;
    h[2] = grey ? 1 : 2;
    StoreLittle<uint16_t>(h + 5, grey ? 256 : 0);
    h[7] = grey ? 24 : 0;
    StoreLittle(h + 12, uint16_t(width));
    StoreLittle(h + 14, uint16_t(height));
    h[16] = uint8_t(depth);
    // Top-left origin, so the loop below writes the image's last row first.
    h[17] = 0x20;

    const size_t mapBytes = grey ? 768 : 0;
    const size_t rowBytes = size_t(width) * size_t(bpp);
    // Map and pixels share one block and go out in a single Write after the header.
    SScratch block(memory, mapBytes + rowBytes * size_t(height));
    // Entry k occupies bytes 3k to 3k+2, all equal to k. Example: byte 300 is 100, so index 100
    // maps to grey (100,100,100).
    for (size_t i = 0; i < mapBytes; ++i) block.data[i] = uint8_t(i / 3);
    uint8_t* out = block.data + mapBytes;
    for (int32_t y = height - 1; y >= 0; --y) {
        const uint8_t* in = image->GetPixels() + rowBytes * size_t(y);
        if (grey) {
            memcpy(out, in, rowBytes);
            out += rowBytes;
            continue;
        }
        for (int32_t x = 0; x < width; ++x, in += bpp, out += bpp) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            // 32-bit pixels keep their alpha; 24-bit ones write three bytes.
            if (bpp == 4) out[3] = in[3];
        }
    }
    CFile file;
    try {
        files->Open(&file, name, kFileWriteBytes, true);
        file.Write(h, kTGAHeaderSize);
        file.Write(block.data, int32_t(mapBytes + rowBytes * size_t(height)));
        file.Close();
        return true;
    } catch (const SFileErrorExceptionStruct& e) {
        messages->Error("%s", e.message);
        return false;
    }
}

// ---------------------------------------------------------------- JPEG

bool Image_ReadJPEG(CMessageManager* messages, CMemoryManager* memory, CFileManager* files, const char* name,
                    CImage* image) {
    // throwOnError is false, so a missing file returns false here without a second message.
    CFile file;
    if (!files->Open(&file, name, kFileReadBytes, false)) return false;   // the CFile reported it
    const int result = DecodeJPEG(&file, messages, memory, image);
    file.Close();
    // Both nonzero codes, libjpeg errors and refused sizes, give the same message.
    if (result != 0) {
        messages->Error("Incorrect %s file format", name);
        return false;
    }
    return true;
}

bool Image_WriteJPEG(CMessageManager* messages, CMemoryManager* memory, CFileManager* files, const char* name,
                     const CImage* image) {
    if (!HasPixels(image)) {
        messages->Error("Failed to save %s", name);
        return false;
    }
    CImage copy;
    copy.CopyFrom(messages, memory, *image);
    // 32-bit copies become 24 bits, so their alpha is dropped. The flip puts the top row first, as
    // EncodeJPEG needs.
    if (copy.GetDepth() != 8 && copy.GetDepth() != 24) copy.Convert(24);
    copy.FlipVertically();

    // Opened directly on disk: no pack, no folders created.
    CFile file;
    try {
        // Any open failure is reported as "Failed to save" rather than with the file's own
        // message.
        file.Open(messages, memory, name, kFileWriteBytes, true);
    } catch (const SFileErrorExceptionStruct&) {
        messages->Error("Failed to save %s", name);
        return false;
    }
    char failure[kMaxText];
    bool ok = EncodeJPEG(&file, messages, &copy, failure);
    // Closing may still fail after a good encode, and the save then counts as failed.
    try {
        file.Close();
    } catch (const SFileErrorExceptionStruct& e) {   // the last bytes did not reach the disk
        if (ok) CopyText(failure, e.message);
        ok = false;
    }
    if (!ok) {
        // failure holds a write error's text. When it is empty the fault came from libjpeg, and
        // the generic message is used.
        if (failure[0]) messages->Error("%s", failure);
        else messages->Error("Failed to save %s", name);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- by name

bool Image_Read(CMessageManager* messages, CMemoryManager* memory, CFileManager* files, const char* name,
                CImage* image) {
    // The reader is chosen by the name's last three letters alone, not by the file's contents.
    switch (Image_GetFileType(name)) {
        case kImageFileIGF: return Image_ReadIGF(messages, memory, files, name, image);
        case kImageFileTGA: return Image_ReadTGA(messages, memory, files, name, image);
        case kImageFileJPEG: return Image_ReadJPEG(messages, memory, files, name, image);
        default: messages->Error("Unknown \"%s\" image type", name); return false;
    }
}

bool Image_Write(CMessageManager* messages, CMemoryManager* memory, CFileManager* files, const char* name,
                 const CImage* image) {
    // A name of three characters or fewer is written as IGF. Example: "abc" is IGF and "a.tga" is
    // TGA.
    EImageFileType type = strlen(name) <= 3 ? kImageFileIGF : Image_GetFileType(name);
    switch (type) {
        case kImageFileIGF: return Image_WriteIGF(messages, memory, files, name, image);
        case kImageFileTGA: return Image_WriteTGA(messages, memory, files, name, image);
        case kImageFileJPEG: return Image_WriteJPEG(messages, memory, files, name, image);
        default: return true;
    }
}
