// CCatalogueFile: whole-file or streamed reading, complemented bytes, tokens.
// The contract is in catalogue_file.h.
#include "catalogue/catalogue_file.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "engine/base/exceptions.h"

// Reads a file either whole into memory or through an open stream, writes files, and can
// complement every byte on the way through. Open decides the storage from the file's size. After
// Open, Read serves bytes from the memory copy or sequentially from the stream; ReadToken and
// ReadInteger are built on Read. Every failure goes through Fail, which throws or returns false
// depending on the flag given to Open. Close resets complement, so SetComplement must be called
// after each Open.
CCatalogueFile::CCatalogueFile()
    : stream(nullptr), mode(0), throwOnError(0), complement(0), size(0), position(0),
      memory(nullptr) {
    path[0] = 0;
}

CCatalogueFile::~CCatalogueFile() { Close(); }

// Returns false in the non-throwing case, so callers can write return Fail(message) on every error
// path.
bool CCatalogueFile::Fail(const char* message) {
    if (throwOnError) {
        SFileErrorExceptionStruct_PM error;
        CopyText(error.message, message);
        throw error;
    }
    return false;
}

bool CCatalogueFile::Open(const char* name, int32_t openMode, bool throwOnFailure) {
    // Closing first means a reused object releases its previous memory copy or stream, and also
    // turns complement off.
    Close();
    CopyText(path, name);
    mode = openMode;
    throwOnError = throwOnFailure ? 1 : 0;
    size = 0;
    position = 0;

    // The message is built before the mode checks, so every open failure reports the same text.
    char message[kMaxText];
    snprintf(message, sizeof(message), "Failed to open %s file", path);

    if (mode == kModeWriteText || mode == kModeWriteBytes) {
        stream = fopen(path, mode == kModeWriteText ? "wt" : "wb");
        if (!stream) return Fail(message);
        return true;
    }
    // Any mode other than the four known ones is refused.
    if (mode != kModeRead && mode != kModeReadBytes) return Fail(message);

    stream = fopen(path, "rb");
    if (!stream) return Fail(message);
    long length = -1;
    if (fseek(stream, 0, SEEK_END) == 0) length = ftell(stream);
    // A size that does not fit the 32-bit field cannot be read at all.
    if (length < 0 || length > INT32_MAX || fseek(stream, 0, SEEK_SET) != 0) {
        fclose(stream);
        stream = nullptr;
        return Fail(message);
    }
    size = int32_t(length);
    // The limit is inclusive: a file of exactly 4194304 bytes goes to memory, and one of 4194305
    // bytes is streamed. The extra byte in malloc means an empty file still gets a memory copy, so
    // IsOpen holds for it.
    if (size <= kWholeFileLimit) {
        memory = static_cast<uint8_t*>(malloc(size_t(size) + 1));
        if (!memory) {
            fclose(stream);
            stream = nullptr;
            size = 0;
            return Fail(message);
        }
        // The file may have shrunk since it was measured (another program
        // rewriting it): only what was really read counts.
        size = int32_t(fread(memory, 1, size_t(size), stream));
        // Once the file is whole in memory, the stream is closed; from then on, IsOpen and Read
        // depend only on memory.
        fclose(stream);
        stream = nullptr;
    }
    return true;
}

void CCatalogueFile::Close() {
    if (memory) {
        free(memory);
        memory = nullptr;
    }
    if (stream) {
        fclose(stream);
        stream = nullptr;
    }
    // Path and mode are kept; only the readable state is reset.
    complement = 0;
    size = 0;
    position = 0;
}

bool CCatalogueFile::FailRead(int32_t count) {
    char message[kMaxText];
    snprintf(message, sizeof(message), "Failed to read %d bytes from \"%s\" file", count, path);
    return Fail(message);
}

bool CCatalogueFile::Read(void* destination, int32_t count) {
    if (count == 0) return true;
    // The bound is computed in 64 bits, so position + count cannot overflow. For example, with
    // size 10, position 8 and count 3, the sum 11 exceeds 10; the read fails with nothing copied
    // and position unchanged.
    if (count < 0 || (!memory && !stream) || mode == kModeWriteText || mode == kModeWriteBytes ||
        int64_t(position) + int64_t(count) > int64_t(size))
        return FailRead(count);

    uint8_t* out = static_cast<uint8_t*>(destination);
    if (memory) {
        memcpy(out, memory + position, size_t(count));
    } else if (fread(out, 1, size_t(count), stream) != size_t(count)) {
        // The file was cut while open: nothing more can be read from it.
        size = position;
        return FailRead(count);
    }
    // The complement is applied to the destination, so the memory copy keeps the bytes exactly as
    // they are on disk.
    if (complement)
        for (int32_t i = 0; i < count; ++i) out[i] = uint8_t(~out[i]);
    position += count;
    return true;
}

bool CCatalogueFile::Write(const void* source, int32_t count) {
    if (count == 0) return true;
    char message[kMaxText];
    snprintf(message, sizeof(message), "Failed to write %d bytes to \"%s\" file", count, path);
    if (count < 0 || !stream || (mode != kModeWriteText && mode != kModeWriteBytes))
        return Fail(message);
    const uint8_t* in = static_cast<const uint8_t*>(source);
    if (!complement) {
        if (fwrite(in, 1, size_t(count), stream) != size_t(count)) return Fail(message);
        return true;
    }
    // Complemented bytes go through a local chunk, so the caller's source is never changed. For
    // example, 1200 bytes are written as 512, 512 and 176.
    uint8_t chunk[512];
    for (int32_t done = 0; done < count;) {
        int32_t n = count - done < int32_t(sizeof(chunk)) ? count - done : int32_t(sizeof(chunk));
        for (int32_t i = 0; i < n; ++i) chunk[i] = uint8_t(~in[done + i]);
        if (fwrite(chunk, 1, size_t(n), stream) != size_t(n)) return Fail(message);
        done += n;
    }
    return true;
}

const char* CCatalogueFile::ReadToken() {
    static char token[kMaxText];
    // Comments are skipped in a loop, so a file of many comment lines costs
    // no stack.
    for (;;) {
        int length = 0;
        char ender = 0;  // the white space that ended the token, if any
        char c;
        // Stops at the end of the data, at a full buffer, or on a failed read. A longer word is
        // split, and its remaining characters become the next token.
        while (position < size && length < kMaxText - 1) {
            if (!Read(&c, 1)) break;
            if (isspace(static_cast<unsigned char>(c))) {
                if (length > 0) {
                    ender = c;
                    break;
                }
                continue;
            }
            token[length++] = c;
        }
        token[length] = 0;
        // Any token starting with // begins a comment. The rest of the line is skipped, unless the
        // token itself was ended by the newline. For example, "// note 5\n7" yields 7.
        if (length >= 2 && token[0] == '/' && token[1] == '/') {
            if (ender != '\n') {
                for (int skipped = 0; skipped < kMaxText - 1 && position < size; ++skipped) {
                    if (!Read(&c, 1) || c == '\n') break;
                }
            }
            continue;
        }
        return token;
    }
}

// An empty token at the end of the data gives 0.
int32_t CCatalogueFile::ReadInteger() { return CatalogueDecimal(ReadToken()); }

int32_t CatalogueDecimal(const char* text) {
    if (!text) return 0;
    const char* p = text;
    while (isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // The clamp stops at INT32_MAX + 1 rather than INT32_MAX, so "-2147483648" becomes exactly
        // INT32_MIN, while "99999999999" ends as INT32_MAX.
        if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1;  // clamp, keep scanning
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    return int32_t(value);
}
