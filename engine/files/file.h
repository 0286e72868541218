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
//
// Data files: every binary file of the engine is little-endian and begins
// with the same 13-byte header, total size (4 bytes, equal to the file's
// size), a five-letter magic ("ZP" and three letters) and a version (4).
// ReadHeader checks it; WriteHeader and FinishHeader write it. ReadValue and
// WriteValue move one little-endian integer or float (the complement
// applies as to any read or write); LoadLittle and StoreLittle do the same
// for bytes already in memory:
//
//     files->Open(&file, path, kFileReadBytes, true);
//     file.ReadHeader("ZPLFF", 100, name);   // raises the format messages
//     const int32_t count = file.ReadValue<int32_t>();
//
//     files->Open(&file, path, kFileWriteBytes, true);
//     file.WriteHeader("ZPLFF", 100);
//     file.WriteValue(count);
//     file.FinishHeader();                   // stores the total size

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/base/types.h"
#include "engine/base/printf_format.h"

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

// CheckHeader's verdicts.
enum EHeaderCheck {
    kHeaderValid        = 0,
    kHeaderWrongFormat  = 1,   // magic or size field wrong
    kHeaderWrongVersion = 2,
    kHeaderUnread       = 3,   // the file is shorter than a header (reported as a read failure)
};

class CFile {
public:
    static constexpr int32_t kMemoryLimit = 4194304;   // largest file held whole in memory
    static constexpr int     kTextBuffer  = 1280;      // WriteText's formatting buffer
    static constexpr int     kHeaderSize  = 13;        // size (4), magic (5), version (4)

    CFile();
    ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Opens name in mode (kFile*). presetSize >= 0 with presetBytes opens a
    // copy of those bytes instead of the disk (reading modes only).
    bool        Open(CMessageManager* messages, CMemoryManager* memory, const char* name, int mode,
                     bool throwOnError, int32_t presetSize = -1, const void* presetBytes = nullptr);
    // Opens size bytes in block, a block of memory's, as the file name in a
    // reading mode: the file takes the block over (no copy) and frees it at
    // Close, or at once when the mode is not a reading one.
    bool        OpenBlock(CMessageManager* messages, CMemoryManager* memory, const char* name, int mode,
                          bool throwOnError, int32_t size, void* block);
    // Releases the memory copy, closes the stream, clears the complement flag.
    // A written file whose last bytes cannot reach the disk fails like a
    // write ("Failed to write %d bytes to \"%s\" file", the bytes written);
    // the target then keeps its old contents.
    bool        Close();
    void        SetComplement(bool on) { complement = on; }

    // Exactly count bytes, or a failure with nothing read and position unchanged.
    bool        Read(void* dst, int32_t count);
    // Copies min(count, size - position) bytes, ignoring the complement; never fails.
    int32_t     ReadUpTo(void* dst, int32_t count);
    // Exactly count bytes to the disk stream, or a failure.
    bool        Write(const void* src, int32_t count);
    // Formats into a 1,280-character buffer and writes the text without its terminator.
    bool        WriteText(const char* format, ...) ZEPHRA_PRINTF(2, 3);
    // count strings (length byte, then that many bytes) into consecutive
    // kMaxText-byte slots of dst, each slot zero-filled after its string.
    bool        ReadStringList(char* dst, int32_t count);
    // The next line, line feed dropped, cut at "//". A longer line is read
    // whole and cut after 255 characters; the rest of it is discarded.
    const char* ReadLine();
    // Origins kSeek*; reading clamps the result to 0 .. size - 1.
    void        Seek(int origin, int32_t offset);

    // Reads the data-file header at the current position and checks it: a
    // wrong magic or a size field other than the file's size fails with
    // "Incorrect %s file format", another version with "Incorrect %s format
    // version, current is %d"; %s is label, or the file's name when label is
    // null. Failures are raised like every CFile failure (thrown, or reported
    // and false), and a file shorter than a header fails its read.
    bool        ReadHeader(const char* magic, int32_t version, const char* label = nullptr);
    // The same reading and comparison without the format messages, for a
    // reader with wordings of its own; only a failed read is raised.
    EHeaderCheck CheckHeader(const char* magic, int32_t version);
    // Writes a header with size 0 at the current position (the start of the file).
    bool        WriteHeader(const char* magic, int32_t version);
    // Stores the number of bytes written so far as the header's size field
    // and returns to the end; call it once the file is complete.
    bool        FinishHeader();

    // One little-endian value: an integer or float of 1, 2, 4 or 8 bytes.
    // A failed read is raised like Read's and leaves value 0.
    template <typename T> bool ReadValue(T& value);
    // The same, returning the value (0 after a failed read), for readers that throw.
    template <typename T> T    ReadValue();
    template <typename T> bool WriteValue(T value);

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
    bool Fail(const char* format, ...) ZEPHRA_PRINTF(2, 3);
    // Closes what was open and takes the new file's name, mode and managers.
    void Start(CMessageManager* messages, CMemoryManager* memory, const char* name, int mode, bool throwOnError);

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
    bool             writeFailed;    // a failed write was reported; the close adds nothing
};

// ---------------------------------------------------------------------------
// Little-endian values in memory: the one decoding and encoding that
// ReadValue, WriteValue and the header use, for bytes already in a buffer.

namespace file_detail {
// The unsigned integer as wide as T, which carries T's bytes.
template <typename T>
using TBits = std::conditional_t<sizeof(T) == 1, uint8_t,
              std::conditional_t<sizeof(T) == 2, uint16_t, std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;

template <typename T>
constexpr bool kIsValue = std::is_arithmetic_v<T> && !std::is_same_v<T, bool> &&
                          (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
}  // namespace file_detail

// The value stored little-endian in bytes[0 .. sizeof(T) - 1].
template <typename T>
T LoadLittle(const uint8_t* bytes) {
    static_assert(file_detail::kIsValue<T>, "an integer or float of 1, 2, 4 or 8 bytes");
    using TBits = file_detail::TBits<T>;
    TBits bits = 0;
    for (size_t i = 0; i < sizeof(T); ++i) bits = TBits(bits | TBits(TBits(bytes[i]) << (8 * i)));
    T value;
    memcpy(&value, &bits, sizeof(T));
    return value;
}

// Stores value little-endian into bytes[0 .. sizeof(T) - 1].
template <typename T>
void StoreLittle(uint8_t* bytes, T value) {
    static_assert(file_detail::kIsValue<T>, "an integer or float of 1, 2, 4 or 8 bytes");
    file_detail::TBits<T> bits;
    memcpy(&bits, &value, sizeof(T));
    for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = uint8_t(bits >> (8 * i));
}

template <typename T>
bool CFile::ReadValue(T& value) {
    uint8_t bytes[sizeof(T)];
    value = T(0);
    if (!Read(bytes, int32_t(sizeof(T)))) return false;
    value = LoadLittle<T>(bytes);
    return true;
}

template <typename T>
T CFile::ReadValue() {
    T value;
    ReadValue(value);
    return value;
}

template <typename T>
bool CFile::WriteValue(T value) {
    uint8_t bytes[sizeof(T)];
    StoreLittle(bytes, value);
    return Write(bytes, int32_t(sizeof(T)));
}
