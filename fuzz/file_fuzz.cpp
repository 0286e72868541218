// Reads the input as a text file with the line reader (with and without the
// complement), then as a string list. Every line must come back terminated and
// at most 255 characters long, and the position must stay inside the file.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"
#include "engine/files/file.h"

namespace {
struct SFuzzWorld {
    SFuzzWorld() { memory.Init(&messages); }
    CMessageManager messages;   // no log: reports go nowhere
    CMemoryManager  memory;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SFuzzWorld world;
    if (size > (1u << 20)) return 0;
    CFile file;
    for (int complement = 0; complement < 2; ++complement) {
        if (!file.Open(&world.messages, &world.memory, "fuzz.txt", kFileReadText, false, int32_t(size), data)) abort();
        file.SetComplement(complement != 0);
        int32_t last = -1;
        while (!file.AtEnd()) {
            const char* line = file.ReadLine();
            if (strnlen(line, kMaxText) >= size_t(kMaxText)) abort();
            if (strstr(line, "//")) abort();
            if (file.GetPosition() <= last || file.GetPosition() > file.GetSize()) abort();
            last = file.GetPosition();
        }
    }

    if (size > 0) {
        if (!file.Open(&world.messages, &world.memory, "list.bin", kFileReadBytes, false, int32_t(size - 1), data + 1))
            abort();
        int32_t count = data[0] % 8;
        char slots[8 * kMaxText];
        memset(slots, 0xAA, sizeof(slots));
        for (int32_t i = 0; i < count; ++i) {
            char* slot = slots + i * kMaxText;
            if (!file.ReadStringList(slot, 1)) break;
            if (slot[kMaxText - 1] != 0) abort();   // a string never fills its whole slot
        }
        file.Seek(data[0] % 3, int32_t(size) - 2 * int32_t(data[0]));
        if (file.GetPosition() < 0 || (file.GetSize() > 0 && file.GetPosition() >= file.GetSize())) abort();
        uint8_t out[64];
        int32_t got = file.ReadUpTo(out, sizeof(out));
        if (got < 0 || got > int32_t(sizeof(out))) abort();
    }
    return 0;
}
