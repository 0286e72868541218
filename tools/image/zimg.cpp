// zimg: the content maker's picture converter, built on the engine's own
// image readers and writers.
//
//   zimg IN OUT     read IN and write OUT, each in the format of its extension
//                   ("igf", "tga" or "jpg", letter case ignored)
//   zimg info FILE  print the width, height and depth of FILE: "W H D"
//
// Paths are taken as typed, relative ones from the current folder; pack files
// are not consulted. The engine's log goes to a temporary folder that is
// removed on exit; every error it records is also printed to standard error.
// Exit status: 0 done, 1 a file could not be read or written, 2 usage.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"
#include "engine/files/file_manager.h"
#include "engine/files/image.h"
#include "engine/files/image_formats.h"

namespace {

int Usage() {
    fprintf(stderr,
            "usage: zimg IN OUT      convert between .igf, .tga and .jpg\n"
            "       zimg info FILE   print width, height and depth\n");
    return 2;
}

// The engine's error reports since index first, without their log framing.
void PrintErrors(const CMessageManager& messages, int first) {
    for (int i = first; i < messages.GetStoreCount(); ++i) {
        if (messages.GetStoredKind(i) != 2) continue;
        std::string text = messages.GetStoredText(i);
        size_t begin = text.find_first_not_of("\n");
        size_t end = text.find_last_not_of("\n");
        if (begin == std::string::npos) continue;
        fprintf(stderr, "zimg: %s\n", text.substr(begin, end - begin + 1).c_str());
    }
}

class CTool {
public:
    CTool() : logFolder{} {}
    ~CTool() {
        files.Shutdown();
        memory.Shutdown();
        messages.Shutdown();
        if (logFolder[0]) {
            std::string log = std::string(logFolder) + "/zimg.html";
            unlink(log.c_str());
            rmdir(logFolder);
        }
    }

    bool Init() {
        const char* tmp = getenv("TMPDIR");
        snprintf(logFolder, sizeof(logFolder), "%s/zimg-XXXXXX", tmp && tmp[0] ? tmp : "/tmp");
        if (!mkdtemp(logFolder)) {
            logFolder[0] = 0;
            fprintf(stderr, "zimg: cannot create a temporary folder\n");
            return false;
        }
        char cwd[kMaxText];
        if (!getcwd(cwd, sizeof(cwd))) {
            fprintf(stderr, "zimg: cannot find the current folder\n");
            return false;
        }
        messages.Init(logFolder, "zimg");
        memory.Init(&messages);
        files.SetBaseFolder(cwd);
        files.Init(&messages, &memory, logFolder);   // an empty folder: no packs
        return true;
    }

    int Info(const char* name) {
        CImage image;
        int first = messages.GetStoreCount();
        if (!Image_Read(&messages, &memory, &files, name, &image)) {
            PrintErrors(messages, first);
            return 1;
        }
        printf("%d %d %d\n", image.GetWidth(), image.GetHeight(), image.GetDepth());
        return 0;
    }

    int Convert(const char* in, const char* out) {
        if (Image_GetFileType(out) == kImageFileUnknown) {
            fprintf(stderr, "zimg: Unknown \"%s\" image type\n", out);
            return 1;
        }
        CImage image;
        int first = messages.GetStoreCount();
        if (!Image_Read(&messages, &memory, &files, in, &image) ||
            !Image_Write(&messages, &memory, &files, out, &image)) {
            PrintErrors(messages, first);
            return 1;
        }
        return 0;
    }

private:
    char            logFolder[kMaxText];
    CMessageManager messages;
    CMemoryManager  memory;
    CFileManager    files;
};

}  // namespace

int main(int argc, char** argv) {
    bool info = argc == 3 && strcmp(argv[1], "info") == 0;
    if (argc != 3) return Usage();
    CTool tool;
    if (!tool.Init()) return 1;
    try {
        return info ? tool.Info(argv[2]) : tool.Convert(argv[1], argv[2]);
    } catch (const SFatalErrorExceptionStruct& e) {
        fprintf(stderr, "zimg: %s\n", e.message);
        return 1;
    }
}
