// CFile: exact reads and writes over a memory copy or a disk stream.
//
// Open resolves the name (absolute, or under the base folder), then for
// reading either copies the preset bytes it was handed or opens the disk file
// and, when it has at most kMemoryLimit bytes, reads it whole and closes the
// stream. Every failure is formatted into a 256-character message and either
// thrown as SFileErrorExceptionStruct or reported as an error, as the opener
// chose; a failed read or write leaves the position where it was, and a failed
// open leaves the file closed. The memory copy is taken from the memory
// manager's pool when it fits there and is released by Close.

#include "engine/files/file.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"
#include "engine/platform/sys_files.h"

namespace {
char gBaseFolder[kMaxText];   // empty: the program's folder
char gLine[kMaxText];         // ReadLine's shared result

void ComplementBytes(uint8_t* bytes, int32_t count) {
    // Eight bytes at a time: packs are read through here whole.
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t word;
        memcpy(&word, bytes + i, sizeof(word));
        word = ~word;
        memcpy(bytes + i, &word, sizeof(word));
    }
    for (; i < count; ++i) bytes[i] = uint8_t(~bytes[i]);
}
}  // namespace

void CFile::SetBaseFolder(const char* folder) { CopyText(gBaseFolder, folder); }

const char* CFile::GetBaseFolder() { return gBaseFolder; }

bool CFile::ResolvePath(const char* fileName, char* out, int outSize) {
    return Sys_ResolvePath(gBaseFolder, fileName, out, outSize);
}

CFile::CFile()
    : messages(nullptr), memory(nullptr), stream(nullptr), mode(0), throwOnError(false), complement(false),
      size(0), position(0), memoryCopy(nullptr), writeFailed(false) {
    name[0] = 0;
}

CFile::~CFile() {
    // A destructor must not throw: a written file that cannot be completed
    // is only reported here.
    throwOnError = false;
    Close();
}

bool CFile::Close() {
    complement = false;
    if (memoryCopy && memory) memory->Free(memoryCopy);
    memoryCopy = nullptr;
    const bool writing = mode == kFileWriteText || mode == kFileWriteBytes;
    // A written file is completed only here (the last buffered bytes, the
    // rename over the target), so a full disk may show up at this point.
    const bool completed = stream ? Sys_CloseFile(stream) || !writing : true;
    stream = nullptr;
    const int32_t written = position;
    size = 0;
    position = 0;
    if (completed || writeFailed) return completed;
    writeFailed = true;
    return Fail("Failed to write %d bytes to \"%s\" file", written, name);
}

bool CFile::Fail(const char* format, ...) {
    char text[kMaxText];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (throwOnError) {
        SFileErrorExceptionStruct error{};
        CopyText(error.message, text);
        throw error;
    }
    if (messages) messages->Error("%s", text);
    return false;
}

void CFile::Start(CMessageManager* messageManager, CMemoryManager* memoryManager, const char* fileName, int openMode,
                  bool throwErrors) {
    Close();
    writeFailed = false;
    messages = messageManager;
    memory = memoryManager;
    CopyText(name, fileName);
    mode = openMode;
    throwOnError = throwErrors;
}

bool CFile::Open(CMessageManager* messageManager, CMemoryManager* memoryManager, const char* fileName, int openMode,
                 bool throwErrors, int32_t presetSize, const void* presetBytes) {
    Start(messageManager, memoryManager, fileName, openMode, throwErrors);

    bool reading = openMode == kFileReadText || openMode == kFileReadBytes;
    if (reading && presetSize >= 0 && presetBytes) {
        memoryCopy = static_cast<uint8_t*>(memory->Allocate(size_t(presetSize), true));
        if (presetSize > 0) memcpy(memoryCopy, presetBytes, size_t(presetSize));
        size = presetSize;
        position = 0;
        return true;
    }

    char path[kMaxText];
    bool resolved = ResolvePath(name, path, kMaxText);
    if (reading) {
        stream = resolved ? Sys_OpenFile(path, "rb") : nullptr;
        if (!stream) return Fail("Failed to open %s file", name);
        int64_t length = Sys_FileLength(stream);
        // Sizes and positions are 32-bit: a longer file cannot be read exactly.
        if (length < 0 || length > INT32_MAX) {
            Sys_CloseFile(stream);
            stream = nullptr;
            return Fail("Failed to open %s file", name);
        }
        size = int32_t(length);
        if (size <= kMemoryLimit) {
            memoryCopy = static_cast<uint8_t*>(memory->Allocate(size_t(size), true));
            size_t got = Sys_ReadFile(stream, memoryCopy, size_t(size));
            Sys_CloseFile(stream);
            stream = nullptr;
            if (got != size_t(size)) {
                memory->Free(memoryCopy);
                memoryCopy = nullptr;
                size = 0;
                return Fail("Failed to open %s file", name);
            }
        }
    } else if (openMode == kFileWriteText || openMode == kFileWriteBytes) {
        stream = resolved ? Sys_OpenFile(path, openMode == kFileWriteText ? "wt" : "wb") : nullptr;
        if (!stream) return Fail("Failed to open %s file", name);
        size = 0;
    }
    position = 0;
    return true;
}

bool CFile::OpenBlock(CMessageManager* messageManager, CMemoryManager* memoryManager, const char* fileName,
                      int openMode, bool throwErrors, int32_t blockSize, void* block) {
    Start(messageManager, memoryManager, fileName, openMode, throwErrors);
    if ((openMode != kFileReadText && openMode != kFileReadBytes) || blockSize < 0 || !block) {
        if (block) memory->Free(block);
        return Fail("Failed to open %s file", name);
    }
    memoryCopy = static_cast<uint8_t*>(block);
    size = blockSize;
    position = 0;
    return true;
}

bool CFile::Read(void* dst, int32_t count) {
    if (count == 0) return true;
    if (count < 0 || int64_t(position) + count > size || !dst)
        return Fail("Failed to read %d bytes from \"%s\" file", count, name);
    if (memoryCopy) {
        memcpy(dst, memoryCopy + position, size_t(count));
    } else {
        if (!stream || Sys_ReadFile(stream, dst, size_t(count)) != size_t(count)) {
            // The file changed under us: put the stream back where the position says.
            if (stream) Sys_SeekFile(stream, position);
            return Fail("Failed to read %d bytes from \"%s\" file", count, name);
        }
    }
    if (complement) ComplementBytes(static_cast<uint8_t*>(dst), count);
    position += count;
    return true;
}

int32_t CFile::ReadUpTo(void* dst, int32_t count) {
    int32_t left = size - position;
    int32_t take = count < left ? count : left;
    if (take <= 0 || !dst) return 0;
    if (memoryCopy) {
        memcpy(dst, memoryCopy + position, size_t(take));
    } else {
        if (!stream) return 0;
        take = int32_t(Sys_ReadFile(stream, dst, size_t(take)));
    }
    position += take;
    return take;
}

bool CFile::Write(const void* src, int32_t count) {
    if (count == 0) return true;
    if (count < 0 || !src || !stream || (mode != kFileWriteText && mode != kFileWriteBytes))
        return Fail("Failed to write %d bytes to \"%s\" file", count, name);
    size_t written;
    if (complement) {
        uint8_t* scratch = static_cast<uint8_t*>(memory->Allocate(size_t(count), true));
        memcpy(scratch, src, size_t(count));
        ComplementBytes(scratch, count);
        written = Sys_WriteFile(stream, scratch, size_t(count));
        memory->Free(scratch);
    } else {
        written = Sys_WriteFile(stream, src, size_t(count));
    }
    if (written != size_t(count)) {
        writeFailed = true;   // reported once: closing the broken file adds nothing
        return Fail("Failed to write %d bytes to \"%s\" file", count, name);
    }
    position += count;
    return true;
}

bool CFile::WriteText(const char* format, ...) {
    char text[kTextBuffer];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return Write(text, int32_t(strlen(text)));
}

bool CFile::ReadStringList(char* dst, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        char* slot = dst + size_t(i) * kMaxText;
        uint8_t length = 0;
        if (!Read(&length, 1)) return false;
        memset(slot, 0, kMaxText);
        if (!Read(slot, length)) return false;
    }
    return true;
}

const char* CFile::ReadLine() {
    // The whole line is consumed; what lies past the 255th character is dropped,
    // so the tail of a long line never reads as a line of its own.
    int stored = 0;
    while (position < size) {
        char ch = 0;
        if (!Read(&ch, 1)) break;
        if (ch == '\n') break;
        if (stored < kMaxText - 1) gLine[stored++] = ch;
    }
    gLine[stored] = 0;
    if (char* comment = strstr(gLine, "//")) *comment = 0;
    return gLine;
}

void CFile::Seek(int origin, int32_t offset) {
    int64_t target;
    if (origin == kSeekStart)
        target = offset;
    else if (origin == kSeekEnd)
        target = int64_t(size) - offset;
    else if (origin == kSeekCurrent)
        target = int64_t(position) + offset;
    else
        return;
    if (mode == kFileReadText || mode == kFileReadBytes) {
        if (target > int64_t(size) - 1) target = int64_t(size) - 1;
        if (target < 0) target = 0;
    } else if (target < 0 || target > INT32_MAX) {
        return;   // a writer cannot move before its start
    }
    position = int32_t(target);
    if (stream) Sys_SeekFile(stream, position);
}

EHeaderCheck CFile::CheckHeader(const char* magic, int32_t version) {
    uint8_t header[kHeaderSize];
    if (!Read(header, kHeaderSize)) return kHeaderUnread;
    if (memcmp(header + 4, magic, 5) != 0 || LoadLittle<uint32_t>(header) != uint32_t(size)) return kHeaderWrongFormat;
    if (LoadLittle<int32_t>(header + 9) != version) return kHeaderWrongVersion;
    return kHeaderValid;
}

bool CFile::ReadHeader(const char* magic, int32_t version, const char* label) {
    if (!label) label = name;
    switch (CheckHeader(magic, version)) {
        case kHeaderValid: return true;
        case kHeaderUnread: return false;
        case kHeaderWrongFormat: return Fail("Incorrect %s file format", label);
        case kHeaderWrongVersion: return Fail("Incorrect %s format version, current is %d", label, int(version));
    }
    return false;
}

bool CFile::WriteHeader(const char* magic, int32_t version) {
    return WriteValue(int32_t(0)) && Write(magic, 5) && WriteValue(version);
}

bool CFile::FinishHeader() {
    const int32_t total = position;
    Seek(kSeekStart, 0);
    const bool written = WriteValue(total);
    Seek(kSeekStart, total);
    return written;
}
