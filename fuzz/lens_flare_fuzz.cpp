// Fuzzes the lens-flare file reader: any input ends in a count of elements
// that the file really holds, or in a file error with nothing left allocated.

#include <cstring>

#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"
#include "engine/files/file.h"
#include "engine/scene/lens_flare.h"
#include "fuzz/image_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SFuzzEngine engine("lens_flare_fuzz");
    if (size > size_t(CFile::kMemoryLimit)) return 0;
    const int blocksBefore = engine.memory.GetLiveBlockCount();
    CFile file;
    file.Open(&engine.messages, &engine.memory, "input.lff", kFileReadBytes, true, int32_t(size), data);
    try {
        int32_t count = -1;
        SLensFlareElement* elements = LensFlare_ReadElements(file, &engine.memory, "input.lff", &count);
        // Whatever was read, the file held it.
        if (count < 0 || 17 + int64_t(count) * 24 > int64_t(size)) __builtin_trap();
        if ((elements != nullptr) != (count > 0)) __builtin_trap();
        if (count > 0 && memcmp(&elements[count - 1], data + 17 + (count - 1) * 24, 24) != 0) __builtin_trap();
        if (elements) engine.memory.Free(elements);
    } catch (const SFileErrorExceptionStruct& error) {
        if (strncmp(error.message, "Incorrect input.lff ", 20) != 0 && strncmp(error.message, "Failed to read", 14) != 0)
            __builtin_trap();
    }
    file.Close();
    if (engine.memory.GetLiveBlockCount() != blocksBefore) __builtin_trap();
    return 0;
}
