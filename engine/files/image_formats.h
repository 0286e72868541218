#pragma once
// Image files: the engine's own ZPIGF ("igf"), Truevision TGA ("tga") and
// JPEG ("jpg", through libjpeg), read into and written from a CImage.
//
// Every read goes through the file manager, so a file may come from a pack;
// the ZPIGF and TGA writers do too (folders are created), while the JPEG
// writer opens its file on disk directly, resolved like every engine name.
// Each operation reports its failures through the message manager and returns
// false; nothing is thrown to the caller:
//   - file access failures: the CFile's text ("Failed to open %s file", ...);
//   - "Incorrect %s file format": a wrong ZPIGF magic or size field, a depth
//     other than 8/24/32, a width or height that is zero, above 16384 or
//     promises more pixels than the file holds, an RLE stream that runs out,
//     a corrupt JPEG stream (libjpeg's errors return here instead of ending
//     the program);
//   - "Incorrect %s format version, current is 101" for a ZPIGF of another version;
//   - "Failed to save %s": a JPEG file that cannot be created, or an image
//     without pixels given to a writer.
// A ZPIGF read that fails after its header also clears the image.
//
// Pixels are bottom row first in the image whatever the file's row order.

#include <cstdint>

class CMessageManager;
class CMemoryManager;
class CFileManager;
class CImage;

enum EImageFileType {
    kImageFileUnknown = 0,
    kImageFileIGF,
    kImageFileTGA,
    kImageFileJPEG,
};

constexpr int32_t kIGFVersion       = 101;
constexpr int32_t kMaxImageSide     = 16384;   // larger widths or heights are refused
constexpr int     kJPEGQuality      = 85;

// The type named by the last three characters of name (case ignored);
// unknown for a shorter name or another extension.
EImageFileType Image_GetFileType(const char* name);

bool Image_ReadIGF(CMessageManager* messages, CMemoryManager* memory, CFileManager* files, const char* name,
                   CImage* image);
bool Image_WriteIGF(CMessageManager* messages, CMemoryManager* memory, CFileManager* files, const char* name,
                    const CImage* image);
// Uncompressed or run-length encoded, 8 (grey or colour-map indices), 16, 24 or 32 bits.
bool Image_ReadTGA(CMessageManager* messages, CMemoryManager* memory, CFileManager* files, const char* name,
                   CImage* image);
// Uncompressed, top-left origin; 8-bit images as a grey colour map.
bool Image_WriteTGA(CMessageManager* messages, CMemoryManager* memory, CFileManager* files, const char* name,
                    const CImage* image);
bool Image_ReadJPEG(CMessageManager* messages, CMemoryManager* memory, CFileManager* files, const char* name,
                    CImage* image);
// Quality 85; 8-bit images as greyscale, every other depth as 24-bit colour.
bool Image_WriteJPEG(CMessageManager* messages, CMemoryManager* memory, CFileManager* files, const char* name,
                     const CImage* image);

// The reader of the name's type; another type is "Unknown \"%s\" image type" and false.
bool Image_Read(CMessageManager* messages, CMemoryManager* memory, CFileManager* files, const char* name,
                CImage* image);
// The writer of the name's type; a name of three characters or fewer counts
// as "igf"; any other type writes nothing and returns true.
bool Image_Write(CMessageManager* messages, CMemoryManager* memory, CFileManager* files, const char* name,
                 const CImage* image);

// Largest width x height a reader accepts (default 16384 x 16384). The fuzz
// harnesses lower it so that a legal but huge JPEG does not dominate a run.
void    Image_SetReadPixelLimit(int64_t pixels);
int64_t Image_GetReadPixelLimit();
