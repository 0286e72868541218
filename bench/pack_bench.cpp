// Pack look-up and opening a packed file, with one pack of 5,000 entries.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"
#include "engine/files/file_manager.h"
#include "tests/support/core_managers.h"

namespace {

// Builds one pack file in the engine's folder, starts the engine on it, and times name look-ups
// and opening packed entries against it. World() builds the shared SPackWorld on first use, before
// any timed loop runs, and every benchmark then reads that same pack. The look-up cases compare
// the first entry, the last entry and a missing name. The open case opens and closes the first or
// the last entry once per iteration.
constexpr int kEntries = 5000;
constexpr int kEntryBytes = 4096;

// Writes a 32-bit field in little-endian order: Le32(0x01020304) gives the bytes 04 03 02 01.
std::string Le32(uint32_t value) {
    std::string bytes(4, 0);
    for (int i = 0; i < 4; ++i) bytes[size_t(i)] = char(value >> (8 * i));
    return bytes;
}

// Entry i lies in set i % 50, so EntryName(4999) is Data\Textures\Set49\texture4999.tga.
std::string EntryName(int i) {
    char name[64];
    snprintf(name, sizeof(name), "Data\\Textures\\Set%02d\\texture%04d.tga", i % 50, i);
    return name;
}

// One engine with a pack0.pak of kEntries files of kEntryBytes each, set up once.
struct SPackWorld {
    SPackWorld() {
        std::string names, entries, contents;
        // The directory holds a 4-byte count, an 8-byte offset and size for each entry, and each
        // name with a one-byte length before it. Its total size must be known before any entry
        // offset can be written.
        size_t directory = 4 + size_t(kEntries) * 8;
        for (int i = 0; i < kEntries; ++i) directory += 1 + EntryName(i).size();
        for (int i = 0; i < kEntries; ++i) {
            std::string name = EntryName(i);
            names += char(name.size()) + name;
            // Offsets count from the start of the file. They skip 13 header bytes (the size field,
            // five magic characters and one more 32-bit field), then the directory, then the
            // contents of earlier entries. Entry 1 therefore starts at 13 + directory + 4096.
            entries += Le32(uint32_t(13 + directory + contents.size())) + Le32(kEntryBytes);
            // Each entry is 4096 copies of the byte i, so the pack holds about 20 MB of contents.
            contents += std::string(kEntryBytes, char(i));
        }
        std::string body = Le32(kEntries) + names + entries + contents;
        // Everything after the header is stored complemented, byte by byte.
        for (char& c : body) c = char(~c);
        std::ofstream(core.folder.Join("pack0.pak"), std::ios::binary)
            << Le32(uint32_t(13 + body.size())) << "ZPPAK" << Le32(100) << body;

        core.Start("PackBench", kCoreFiles);
        // Aborts when the engine does not see all 5,000 entries, so no timings come from a pack it
        // failed to read.
        if (files.GetPack(0).GetFileCount() != kEntries) abort();
    }
    CCoreManagers    core;
    CMessageManager& messages = core.messages;
    CMemoryManager&  memory = core.memory;
    CFileManager&    files = core.files;
};

SPackWorld& World() {
    static SPackWorld world;
    return world;
}

void LookUp(benchmark::State& state, const std::string& name, int32_t expected) {
    SPackWorld& world = World();
    for (auto _ : state) {
        int32_t id = world.files.LookUp(name.c_str());
        benchmark::DoNotOptimize(id);
        if (id != expected) state.SkipWithError("wrong identifier");
    }
}

// These names differ in case from the stored ones, so the expected hits require a look-up that
// ignores case.
void BM_LookUpHitEarly(benchmark::State& state) { LookUp(state, "data\\textures\\set00\\TEXTURE0000.tga", 0); }
void BM_LookUpHitLate(benchmark::State& state) {
    LookUp(state, "data\\textures\\set49\\TEXTURE4999.tga", kEntries - 1);
}
void BM_LookUpMiss(benchmark::State& state) { LookUp(state, "Data\\Textures\\Set00\\missing.tga", -1); }

void BM_OpenPackedFile(benchmark::State& state) {
    SPackWorld& world = World();
    std::string name = EntryName(int(state.range(0)));
    CFile file;
    for (auto _ : state) {
        if (!world.files.Open(&file, name.c_str(), kFileReadBytes, false) || file.GetSize() != kEntryBytes)
            state.SkipWithError("open failed");
        file.Close();
    }
    // Each iteration counts as one 4096-byte entry, which gives a throughput figure.
    state.SetBytesProcessed(int64_t(state.iterations()) * kEntryBytes);
}

BENCHMARK(BM_LookUpHitEarly);
BENCHMARK(BM_LookUpHitLate);
BENCHMARK(BM_LookUpMiss);
BENCHMARK(BM_OpenPackedFile)->Arg(0)->Arg(kEntries - 1);

}  // namespace
