#pragma once
// CFile: the engine's one way of reading and writing a data file.
//
// A file opened for reading holds its bytes in memory when it is at most
// 4 MiB (4,194,304 bytes); a larger one keeps its disk stream and reads from
// it on demand. A file handed over by the file manager from a pack arrives as
// preset bytes and never touches the disk. Reads are exact: asking for more
// bytes than remain fails with "Failed to read %d bytes from \"%s\" file",
// which is thrown as SFileErrorExceptionStruct when the opener asked for
// throw-on-error and otherwise reported as an error with false returned.
// Messages always name the file as the caller gave it, never the disk path.
//
// Names: absolute names (first character '/') are used as they are; every
// other name is resolved against the base folder, which is the program's
// folder unless SetBaseFolder chose another one. Backslashes in names are the
// engine's separator and become '/' on disk.
//
// The complement switch applies a bitwise NOT to every byte read or written
// (pack files use it); open leaves it as it is, close clears it. ReadLine
// returns one buffer shared by every CFile: use or copy it before the next call.

#include <cstdint>

#include "engine/core/types.h"

class CMessageManager;
class CMemoryManager;
struct SSysFile;

enum {
    kFileReadText   = 0,   // reading; bytes come unchanged
    kFileReadBytes  = 1,
    kFileWriteText  = 2,   // "wt"
    kFileWriteBytes = 3,   // "wb"
};

enum {
    kSeekStart   = 0,   // position = offset
    kSeekEnd     = 1,   // position = size - offset
    kSeekCurrent = 2,   // position = position + offset
};

class CFile {
public:
    static constexpr int32_t kMemoryLimit = 4194304;   // largest file held whole in memory
    static constexpr int     kTextBuffer  = 1280;      // WriteText's formatting buffer

    CFile();
    ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Opens name in mode (kFile*). presetSize >= 0 with presetBytes opens a
    // copy of those bytes instead of the disk (reading modes only).
    bool        Open(CMessageManager* messages, CMemoryManager* memory, const char* name, int mode,
                     bool throwOnError, int32_t presetSize = -1, const void* presetBytes = nullptr);
    // Releases the memory copy, closes the stream, clears the complement flag.
    void        Close();
    void        SetComplement(bool on) { complement = on; }

    // Exactly count bytes, or a failure with nothing read and position unchanged.
    bool        Read(void* dst, int32_t count);
    // Copies min(count, size - position) bytes, ignoring the complement; never fails.
    int32_t     ReadUpTo(void* dst, int32_t count);
    // Exactly count bytes to the disk stream, or a failure.
    bool        Write(const void* src, int32_t count);
    // Formats into a 1,280-character buffer and writes the text without its terminator.
    bool        WriteText(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // count strings (length byte, then that many bytes) into consecutive
    // kMaxText-byte slots of dst, each slot zero-filled after its string.
    bool        ReadStringList(char* dst, int32_t count);
    // The next line (at most 255 characters, line feed dropped, cut at "//").
    const char* ReadLine();
    // Origins kSeek*; reading clamps the result to 0 .. size - 1.
    void        Seek(int origin, int32_t offset);

    int32_t     GetSize() const { return size; }
    int32_t     GetPosition() const { return position; }
    bool        AtEnd() const { return position >= size; }
    bool        IsOpen() const { return stream != nullptr || memoryCopy != nullptr; }
    bool        IsInMemory() const { return memoryCopy != nullptr; }
    const char* GetName() const { return name; }
    int         GetMode() const { return mode; }

    // Folder that relative names are resolved against (null or "": the program's folder).
    static void SetBaseFolder(const char* folder);
    static const char* GetBaseFolder();   // "" while the program's folder is used
    // Disk path of an engine name under the base folder; false when it does not fit.
    static bool ResolvePath(const char* fileName, char* out, int outSize);

private:
    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));

    CMessageManager* messages;       // where errors are reported, not owned
    CMemoryManager*  memory;         // allocator of the memory copy, not owned
    char             name[kMaxText]; // as the caller gave it
    SSysFile*        stream;         // open disk stream or null
    int32_t          mode;
    bool             throwOnError;
    bool             complement;
    int32_t          size;           // bytes of the file when reading
    int32_t          position;       // next byte to read, or bytes written
    uint8_t*         memoryCopy;     // the whole file (reading, up to 4 MiB), owned
};
