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

#include <cstdio>
#include <cstring>

#include "engine/files/image.h"
#include "engine/files/image_formats.h"
#include "tools/tool_engine.h"

namespace {

int Usage() {
    fprintf(stderr,
            "usage: zimg IN OUT      convert between .igf, .tga and .jpg\n"
            "       zimg info FILE   print width, height and depth\n");
    return 2;
}

class CTool {
public:
    CTool() : engine("zimg") {}

    bool Init() { return engine.Init(); }

    int Info(const char* name) {
        CImage image;
        int mark = engine.Mark();
        if (!Image_Read(&engine.messages, &engine.memory, &engine.files, name, &image)) {
            engine.PrintErrors(mark);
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
        int mark = engine.Mark();
        if (!Image_Read(&engine.messages, &engine.memory, &engine.files, in, &image) ||
            !Image_Write(&engine.messages, &engine.memory, &engine.files, out, &image)) {
            engine.PrintErrors(mark);
            return 1;
        }
        return 0;
    }

private:
    CToolEngine engine;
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
