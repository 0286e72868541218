#pragma once
// Shared set-up of the image, shader-set and lens-flare fuzz harnesses: one
// message, memory and file manager for the whole run, and the input put where
// the engine reads its data files from, without leaving anything behind.
//
// The message manager keeps no log (its reports are formatted and dropped),
// so that nothing grows from input to input. Each input becomes the whole of
// one file in memory, named through /proc; where that is not to be had, of a
// file in a private temporary folder (under $TMPDIR) that is removed when the
// harness ends. Nothing is written to the working folder, which libFuzzer
// often makes the corpus folder.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"
#include "engine/files/file_manager.h"
#include "engine/files/image_formats.h"

struct SFuzzEngine {
    CMessageManager messages;   // no log
    CMemoryManager  memory;
    CFileManager    files;
    int             input = -1;
    std::string     path;

    explicit SFuzzEngine(const char* appName) {
        memory.Init(&messages);
        files.Init(&messages, &memory, "/nonexistent-pack-folder");
        // Keeps a legal but huge picture from taking most of a short run.
        Image_SetReadPixelLimit(int64_t(1) << 22);
        input = memfd_create(appName, MFD_CLOEXEC);
        if (input >= 0) {
            path = "/proc/self/fd/" + std::to_string(input);
            return;
        }
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/" + appName + ".XXXXXX";
        if (!mkdtemp(pattern.data())) abort();
        Folder() = pattern;
        path = pattern + "/input";
        input = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (input < 0) abort();
        atexit([] {
            unlink((Folder() + "/input").c_str());
            rmdir(Folder().c_str());
        });
    }

    // The input becomes the whole file; its absolute name.
    std::string Put(const uint8_t* data, size_t size) {
        if (ftruncate(input, off_t(size)) != 0 || (size && pwrite(input, data, size, 0) != ssize_t(size))) abort();
        return path;
    }

private:
    static std::string& Folder() {
        static std::string folder;
        return folder;
    }
};
