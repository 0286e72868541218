// zflare: the content maker's lens-flare tool.
//
//   zflare write LIST OUT.lff   write a flare file from a text list of elements
//                               (LIST "-" reads standard input)
//   zflare print FILE.lff       print a flare file as a text list, read by the
//                               engine's own flare reader
//
// The text list is described in flare_writer.h: one element per line, "frame
// red green blue size position". Paths are taken as typed, relative ones from
// the current folder; pack files are not consulted. Exit status: 0 done, 1 a
// file could not be read or written, 2 usage.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "engine/files/file.h"
#include "engine/scene/lens_flare.h"
#include "tools/flare/flare_writer.h"
#include "tools/tool_engine.h"

namespace {

int Usage() {
    fprintf(stderr,
            "usage: zflare write LIST OUT.lff   write a flare from a text list (\"-\": standard input)\n"
            "       zflare print FILE.lff       print a flare as a text list\n");
    return 2;
}

int Write(const char* listPath, const char* out) {
    std::stringstream text;
    if (strcmp(listPath, "-") == 0) {
        text << std::cin.rdbuf();
    } else {
        std::ifstream in(listPath, std::ios::binary);
        if (!in) {
            fprintf(stderr, "zflare: cannot read %s\n", listPath);
            return 1;
        }
        text << in.rdbuf();
    }
    SWriterFlare flare;
    std::string error;
    if (!FlareWriter_Parse(text.str(), &flare, &error) || !FlareWriter_Write(flare, out, &error)) {
        fprintf(stderr, "zflare: %s: %s\n", strcmp(listPath, "-") == 0 ? "standard input" : listPath,
                error.c_str());
        return 1;
    }
    return 0;
}

int Print(const char* name) {
    CToolEngine engine("zflare");
    if (!engine.Init()) return 1;
    const int mark = engine.Mark();
    try {
        CFile file;
        engine.files.Open(&file, name, kFileReadBytes, true);
        int32_t count = 0;
        SLensFlareElement* elements = LensFlare_ReadElements(file, &engine.memory, name, &count);
        SWriterFlare flare;
        for (int32_t i = 0; i < count; ++i) {
            const SLensFlareElement& e = elements[i];
            flare.elements.push_back({e.frame, e.red, e.green, e.blue, e.size, e.position});
        }
        fputs(FlareWriter_Format(flare).c_str(), stdout);
        return 0;
    } catch (const SFileErrorExceptionStruct& error) {
        engine.messages.Error("%s", error.message);
    } catch (const SFatalErrorExceptionStruct& error) {
        fprintf(stderr, "zflare: %s\n", error.message);
        return 1;
    }
    engine.PrintErrors(mark);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && strcmp(argv[1], "write") == 0) return Write(argv[2], argv[3]);
    if (argc == 3 && strcmp(argv[1], "print") == 0) return Print(argv[2]);
    return Usage();
}
