// Loads the input as pack0.pak through the file manager, then opens and reads
// every entry it lists and looks a few names up. Malformed packs must be
// refused or their entries fail cleanly: no crash, no read past a buffer, no
// fatal error from an allocation that the pack's size cannot back.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"
#include "engine/files/file_manager.h"

namespace {

struct SFuzzWorld {
    SFuzzWorld() {
        char pattern[] = "/tmp/lumeria-packfuzz-XXXXXX";
        if (!mkdtemp(pattern)) abort();
        folder = pattern;
        path = folder + "/pack0.pak";
        // The message manager is left without a log: reports go nowhere.
        memory.Init(&messages);
        CFile::SetBaseFolder(folder.c_str());
    }
    ~SFuzzWorld() {
        unlink(path.c_str());
        rmdir(folder.c_str());
    }
    std::string     folder;
    std::string     path;
    CMessageManager messages;
    CMemoryManager  memory;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SFuzzWorld world;
    FILE* f = fopen(world.path.c_str(), "wb");
    if (!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);

    CFileManager files;
    files.Init(&world.messages, &world.memory, world.folder.c_str());
    const CPackFile& pack = files.GetPack(0);
    int32_t count = pack.IsClosed() ? 0 : pack.GetFileCount();
    CFile file;
    for (int32_t i = 0; i < count && i < 64; ++i) {
        const char* name = pack.GetEntryName(i);
        int32_t id = files.LookUp(name);
        // Every listed name is found in slot 0, except one holding a doubled
        // backslash: look-ups fold such runs to one, so it cannot be named.
        if (!strstr(name, "\\\\") && (id < 0 || id >= 65536)) abort();
        if (files.Open(&file, name, kFileReadBytes, false)) {
            uint8_t buffer[256];
            while (!file.AtEnd()) {
                int32_t take = file.GetSize() - file.GetPosition();
                if (take > int32_t(sizeof(buffer))) take = sizeof(buffer);
                if (!file.Read(buffer, take)) abort();
            }
        }
        try {
            files.Open(&file, name, kFileReadBytes, true);
        } catch (const SFileErrorExceptionStruct&) {
        }
    }
    files.LookUp("Data\\\\Textures\\\\missing.tga");
    files.Shutdown();
    return 0;
}
