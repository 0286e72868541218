/*
 * Builds an engine pack in memory and writes it out. Pack_Build checks the count and each name,
 * then works out where every file's bytes will start, after the header and the whole directory. It
 * then appends the header, names, offset/size pairs and contents, and complements every byte after
 * the header. Pack_Write builds first and writes the file only if that succeeds.
 */
#include "tools/pack/pack_writer.h"

#include <cstdio>

#include "engine/base/types.h"

namespace {

// Size (4), "ZPPAK" (5) and version (4): the only bytes left uncomplemented.
constexpr size_t kHeaderSize = 13;

// Little-endian: lowest byte first.
void Put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

}  // namespace

bool Pack_Build(const std::vector<SPackInput>& entries, std::vector<uint8_t>& pack, std::string& error) {
    if (entries.size() > kPackMaxFiles) {
        error = "too many files (over 65536)";
        return false;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string& name = entries[i].name;
        if (name.empty() || name.size() > kPackMaxName) {
            error = "name empty or too long (over 255 characters): " + name;
            return false;
        }
        // Each name is compared with every earlier one, letter case ignored.
        for (size_t j = 0; j < i; ++j) {
            if (SameTextNoCase(name.c_str(), entries[j].name.c_str())) {
                error = "duplicate entry " + name;
                return false;
            }
        }
    }

    // Directory first, then the contents in entry order.
    uint64_t offset = kHeaderSize + 4 + entries.size() * 8;
    // A name costs its length byte plus its bytes. Example: names "a" and "bc" give 13 + 4 + 16 +
    // 2 + 3 = 38, so the first file starts at 38.
    for (const SPackInput& entry : entries) offset += 1 + entry.name.size();
    std::vector<uint32_t> offsets;
    for (const SPackInput& entry : entries) {
        offsets.push_back(uint32_t(offset));
        offset += entry.bytes.size();
        // Checked after every file, so each offset and the final total fit the uint32 casts below.
        if (offset > kPackMaxSize) {
            error = "the pack would exceed 2 GiB";
            return false;
        }
    }
    pack.clear();
    pack.reserve(size_t(offset));
    // After the loop, offset is the pack's total size.
    Put32(pack, uint32_t(offset));
    pack.insert(pack.end(), {'Z', 'P', 'P', 'A', 'K'});
    Put32(pack, kPackVersion);
    Put32(pack, uint32_t(entries.size()));
    for (const SPackInput& entry : entries) {
        pack.push_back(uint8_t(entry.name.size()));
        pack.insert(pack.end(), entry.name.begin(), entry.name.end());
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        Put32(pack, offsets[i]);
        Put32(pack, uint32_t(entries[i].bytes.size()));
    }
    for (const SPackInput& entry : entries) pack.insert(pack.end(), entry.bytes.begin(), entry.bytes.end());
    for (size_t i = kHeaderSize; i < pack.size(); ++i) pack[i] = uint8_t(~pack[i]);
    return true;
}

bool Pack_Write(const char* path, const std::vector<SPackInput>& entries, std::string& error) {
    std::vector<uint8_t> pack;
    if (!Pack_Build(entries, pack, error)) return false;
    FILE* f = fopen(path, "wb");
    bool ok = f && fwrite(pack.data(), 1, pack.size(), f) == pack.size();
    // A failed fclose also fails, since buffered bytes may never have reached the file.
    if (f && fclose(f) != 0) ok = false;
    if (!ok) error = std::string("cannot write ") + path;
    return ok;
}
