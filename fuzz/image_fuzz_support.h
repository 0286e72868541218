#pragma once
// Shared set-up of the image and shader-set fuzz harnesses: one message,
// memory and file manager for the whole run, the log in the current folder,
// and each input written to "input.<ext>" there and read back by name the way
// the engine reads its data files.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"
#include "engine/files/file_manager.h"
#include "engine/files/image_formats.h"

struct SFuzzEngine {
    CMessageManager messages;
    CMemoryManager  memory;
    CFileManager    files;
    std::string     folder;

    explicit SFuzzEngine(const char* appName) {
        char cwd[1024];
        folder = getcwd(cwd, sizeof(cwd)) ? cwd : "/tmp";
        messages.Init(folder.c_str(), appName);
        memory.Init(&messages);
        files.Init(&messages, &memory, "/nonexistent-pack-folder");
        // Keeps a legal but huge picture from taking most of a short run.
        Image_SetReadPixelLimit(int64_t(1) << 22);
    }

    // Writes the input to a file of the given extension; its absolute name.
    std::string Put(const uint8_t* data, size_t size, const char* extension) {
        std::string name = folder + "/input." + extension;
        if (FILE* f = fopen(name.c_str(), "wb")) {
            if (size) fwrite(data, 1, size, f);
            fclose(f);
        }
        return name;
    }
};
