#pragma once
// Writing of the engine's pack files, shared by zpak and the content generator.
//
// Pack layout (little-endian): total size (4), "ZPPAK", version 100 (4); then,
// every byte complemented: file count (4), the names (a length byte and that
// many bytes, backslash as separator), one entry per file (offset from the
// start of the pack, size; 4 bytes each), and the files' bytes in entry order.

#include <cstdint>
#include <string>
#include <vector>

struct SPackInput {
    std::string          name;    // as the engine opens it, backslashes, at most 255 bytes
    std::vector<uint8_t> bytes;
};

constexpr uint32_t kPackVersion  = 100;
constexpr size_t   kPackMaxFiles = 65536;
constexpr size_t   kPackMaxName  = 255;
constexpr uint64_t kPackMaxSize  = 0x7FFFFFFF;   // the engine measures files in 32-bit signed sizes

// The whole pack in memory. False, with the reason in error, for an empty or
// too long name, a name given twice (letter case ignored), too many files or
// a pack over 2 GiB.
bool Pack_Build(const std::vector<SPackInput>& entries, std::vector<uint8_t>& pack, std::string& error);
// Pack_Build, then the bytes written to path (replacing it).
bool Pack_Write(const char* path, const std::vector<SPackInput>& entries, std::string& error);
