#pragma once
// CCatalogueFile: the small file reader behind the Hollin suite's database.
//
// A file opened for reading (modes 0 and 1) of at most kWholeFileLimit bytes
// is read whole into a memory copy at open and the stream is closed; a larger
// one stays open and is read from the stream. Modes 2 and 3 open a file for
// writing as text or as bytes. The path is used exactly as the caller wrote it.
//
// Failures ("Failed to open %s file", "Failed to read %d bytes from \"%s\"
// file") are thrown as SFileErrorExceptionStruct_PM when the file was opened
// with throw-on-error set; otherwise the operation just returns false and
// nothing is reported anywhere. A read never goes past the size found at open:
// a short file leaves the rest of the destination untouched.
//
// With complement on, every byte read or written is the bitwise complement of
// the byte stored on disk (products.dat and affiliate.dat are kept that way).
//
// ReadToken returns one static buffer shared by every file and every call:
// copy the token at once.

#include <cstdint>
#include <cstdio>

#include "engine/base/types.h"

class CCatalogueFile {
public:
    static constexpr int32_t kWholeFileLimit = 4194304;  // 4 MiB, inclusive
    enum { kModeRead = 0, kModeReadBytes = 1, kModeWriteText = 2, kModeWriteBytes = 3 };

    CCatalogueFile();
    ~CCatalogueFile();
    CCatalogueFile(const CCatalogueFile&) = delete;
    CCatalogueFile& operator=(const CCatalogueFile&) = delete;

    // Closes first. False (or a throw) when the file cannot be opened.
    bool        Open(const char* path, int32_t mode, bool throwOnError);
    // Releases the memory copy, closes the stream, turns complement off.
    void        Close();
    void        SetComplement(bool on) { complement = on ? 1 : 0; }
    // True only when exactly count bytes were read; a count of 0 succeeds.
    bool        Read(void* destination, int32_t count);
    // Writes count bytes (complemented when complement is on). Write modes only.
    bool        Write(const void* source, int32_t count);
    // Next white-space separated token, at most 255 characters; "//" comments
    // are skipped; empty at the end of the data.
    const char* ReadToken();
    // The decimal value of the next token.
    int32_t     ReadInteger();
    bool        AtEnd() const { return position >= size; }
    bool        IsOpen() const { return stream != nullptr || memory != nullptr; }

    char     path[kMaxText];  // as given to Open
    FILE*    stream;          // open stream, or none
    int32_t  mode;
    uint8_t  throwOnError;
    uint8_t  complement;
    int32_t  size;            // bytes readable (reading modes)
    int32_t  position;        // next byte to read
    uint8_t* memory;          // the whole file, for files up to kWholeFileLimit

private:
    bool Fail(const char* message);
    bool FailRead(int32_t count);
};

// The usual decimal conversion: leading white space, an optional sign, digits;
// anything after the digits is ignored and no digits give 0. Values beyond
// the 32-bit range are clamped to it.
int32_t CatalogueDecimal(const char* text);
