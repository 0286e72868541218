// zpak: builds, lists and unpacks the engine's pack files.
//
//   zpak create OUT.pak [-C DIR] FILES...   pack FILES (folders recursively),
//                                           named by their paths under DIR
//   zpak list PAK                           print each entry's size and name
//   zpak extract PAK [DIR]                  write every entry under DIR (default ".")
//
// Pack layout (little-endian): total size (4), "ZPPAK", version 100 (4); then,
// every byte complemented: file count (4), the names (a length byte and that
// many bytes, backslash as separator), one entry per file (offset from the
// start of the pack, size; 4 bytes each), and the files' bytes in entry order.
//
// The reader trusts nothing in a pack: the size field, the count, every name
// and every entry are checked against the file before use, and a name that
// is empty, absolute or contains a ".." part is refused, so extraction never
// writes outside DIR. Failures go to stderr and end the program with 1; a
// wrong command line ends it with 2.


#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/platform/sys_files.h"
#include "tools/pack/pack_writer.h"

namespace {

constexpr uint32_t kVersion = kPackVersion;
constexpr size_t kHeaderSize = 13;
constexpr size_t kMaxFiles = kPackMaxFiles;
constexpr size_t kMaxName = kPackMaxName;
constexpr uint64_t kMaxPack = kPackMaxSize;

struct SInput {
    std::string name;   // entry name, backslashes
    std::string path;   // on disk
    uint32_t size = 0;
};

[[noreturn]] __attribute__((format(printf, 1, 2))) void Fail(const char* format, ...) {
    fprintf(stderr, "zpak: ");
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fprintf(stderr, "\n");
    exit(1);
}

int Usage() {
    fprintf(stderr,
            "usage: zpak create OUT.pak [-C DIR] FILES...\n"
            "       zpak list PAK\n"
            "       zpak extract PAK [DIR]\n");
    return 2;
}

uint32_t Get32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

bool ReadWhole(const std::string& path, std::vector<uint8_t>& out) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    out.clear();
    uint8_t chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof(chunk), f)) > 0) {
        out.insert(out.end(), chunk, chunk + got);
        if (out.size() > kMaxPack) break;
    }
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

bool WriteWhole(const std::string& path, const uint8_t* bytes, size_t count) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(bytes, 1, count, f) == count;
    return fclose(f) == 0 && ok;
}

// Splits a name on '\\' and '/' into its non-empty parts; false when a part
// is "..", so the name could leave the folder it is placed under.
bool SplitName(const std::string& name, std::vector<std::string>& parts) {
    parts.clear();
    std::string part;
    for (size_t i = 0; i <= name.size(); ++i) {
        char c = i < name.size() ? name[i] : '\\';
        if (c == '\\' || c == '/') {
            if (part == "..") return false;
            if (!part.empty() && part != ".") parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// create

void AddInput(const std::string& root, const std::string& relative, std::vector<SInput>& inputs) {
    std::string path = relative.empty() ? root : root + Sys_PathSeparator() + relative;
    if (!Sys_PathExists(path.c_str())) Fail("cannot find %s", path.c_str());
    if (Sys_IsFolder(path.c_str())) {
        std::vector<std::string> children;
        auto collect = [](const char* name, bool, void* user) {
            static_cast<std::vector<std::string>*>(user)->push_back(name);
        };
        if (!Sys_ListFolder(path.c_str(), collect, &children)) Fail("cannot read folder %s", path.c_str());
        std::sort(children.begin(), children.end());
        for (const std::string& child : children)
            AddInput(root, relative.empty() ? child : relative + Sys_PathSeparator() + child, inputs);
        return;
    }
    if (!Sys_IsFile(path.c_str())) Fail("%s is not a file", path.c_str());
    std::vector<std::string> parts;
    if (!SplitName(relative, parts) || parts.empty()) Fail("%s does not lie under the pack's folder", relative.c_str());
    SInput input;
    for (size_t i = 0; i < parts.size(); ++i) input.name += (i ? "\\" : "") + parts[i];
    if (input.name.size() > kMaxName) Fail("name too long (over 255 characters): %s", input.name.c_str());
    SSysFile* file = Sys_OpenFile(path.c_str(), "rb");
    const int64_t size = file ? Sys_FileLength(file) : -1;
    if (file) Sys_CloseFile(file);
    if (size < 0) Fail("cannot read %s", path.c_str());
    if (uint64_t(size) > kMaxPack) Fail("%s is too large for a pack", path.c_str());
    input.path = path;
    input.size = uint32_t(size);
    inputs.push_back(input);
}

int Create(int argc, char** argv) {
    if (argc < 1) return Usage();
    std::string out = argv[0];
    std::string root = ".";
    int first = 1;
    if (argc >= 3 && strcmp(argv[1], "-C") == 0) {
        root = argv[2];
        first = 3;
    }
    if (first >= argc) return Usage();
    std::vector<SInput> inputs;
    for (int i = first; i < argc; ++i) {
        if (argv[i][0] == '/') Fail("%s: give files relative to the pack's folder (-C)", argv[i]);
        AddInput(root, argv[i], inputs);
    }
    if (inputs.size() > kMaxFiles) Fail("too many files (over 65536)");
    std::vector<SPackInput> entries(inputs.size());
    uint64_t total = 0;
    for (size_t i = 0; i < inputs.size(); ++i) {
        total += inputs[i].size;
        if (total > kMaxPack) Fail("the pack would exceed 2 GiB");
        entries[i].name = inputs[i].name;
        if (!ReadWhole(inputs[i].path, entries[i].bytes) || entries[i].bytes.size() != inputs[i].size)
            Fail("cannot read %s", inputs[i].path.c_str());
    }
    std::string error;
    if (!Pack_Write(out.c_str(), entries, error)) Fail("%s", error.c_str());
    return 0;
}

// ---------------------------------------------------------------------------
// list, extract

struct SEntry {
    std::string name;
    uint32_t offset;
    uint32_t size;
};

// Reads and checks the whole pack; fails with a message on any inconsistency.
void LoadPack(const char* path, std::vector<uint8_t>& pack, std::vector<SEntry>& entries) {
    if (!ReadWhole(path, pack)) Fail("cannot read %s", path);
    if (pack.size() > kMaxPack) Fail("%s: too large to be a pack", path);
    if (pack.size() < kHeaderSize + 4 || memcmp(pack.data() + 4, "ZPPAK", 5) != 0) Fail("%s: not a pack file", path);
    if (Get32(pack.data()) != pack.size()) Fail("%s: size field does not match the file's size", path);
    if (Get32(pack.data() + 9) != kVersion) Fail("%s: unsupported pack version", path);
    for (size_t i = kHeaderSize; i < pack.size(); ++i) pack[i] = uint8_t(~pack[i]);

    size_t at = kHeaderSize;
    uint32_t count = Get32(pack.data() + at);
    at += 4;
    if (count > kMaxFiles || uint64_t(count) * 9 > pack.size() - at) Fail("%s: impossible file count", path);
    entries.resize(count);
    for (SEntry& entry : entries) {
        if (at >= pack.size()) Fail("%s: directory cut short", path);
        size_t length = pack[at++];
        if (length > pack.size() - at) Fail("%s: directory cut short", path);
        const char* text = reinterpret_cast<const char*>(pack.data() + at);
        entry.name.assign(text, strnlen(text, length));   // a stored name may end with its own zero
        at += length;
    }
    for (SEntry& entry : entries) {
        if (8 > pack.size() - at) Fail("%s: directory cut short", path);
        entry.offset = Get32(pack.data() + at);
        entry.size = Get32(pack.data() + at + 4);
        at += 8;
        if (uint64_t(entry.offset) + entry.size > pack.size())
            Fail("%s: entry %s lies past the end of the pack", path, entry.name.c_str());
    }
}

int List(int argc, char** argv) {
    if (argc != 1) return Usage();
    std::vector<uint8_t> pack;
    std::vector<SEntry> entries;
    LoadPack(argv[0], pack, entries);
    for (const SEntry& entry : entries) printf("%10u  %s\n", entry.size, entry.name.c_str());
    return 0;
}

void MakeFolder(const std::string& path) {
    if (Sys_CreateFolder(path.c_str())) return;
    Fail("cannot create folder %s", path.c_str());
}

int Extract(int argc, char** argv) {
    if (argc < 1 || argc > 2) return Usage();
    std::string root = argc == 2 ? argv[1] : ".";
    std::vector<uint8_t> pack;
    std::vector<SEntry> entries;
    LoadPack(argv[0], pack, entries);
    // Every name is checked before anything is written.
    std::vector<std::vector<std::string>> split(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string& name = entries[i].name;
        if (name.empty() || name[0] == '\\' || name[0] == '/' || !SplitName(name, split[i]) || split[i].empty())
            Fail("unsafe entry name \"%s\" refused", name.c_str());
    }
    MakeFolder(root);
    for (size_t i = 0; i < entries.size(); ++i) {
        std::string path = root;
        for (size_t p = 0; p + 1 < split[i].size(); ++p) {
            path += Sys_PathSeparator() + split[i][p];
            MakeFolder(path);
        }
        path += Sys_PathSeparator() + split[i].back();
        if (!WriteWhole(path, pack.data() + entries[i].offset, entries[i].size)) Fail("cannot write %s", path.c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const char* command = argv[1];
    if (strcmp(command, "create") == 0) return Create(argc - 2, argv + 2);
    if (strcmp(command, "list") == 0) return List(argc - 2, argv + 2);
    if (strcmp(command, "extract") == 0) return Extract(argc - 2, argv + 2);
    return Usage();
}
