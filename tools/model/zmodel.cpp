// zmodel: the content maker's model writer.
//
//   zmodel DESCRIPTION OUT.mlf   write OUT.mlf and its shader set OUT.srf from
//                                a text description (model_writer.h)
//
// Paths are taken as typed. Notes about a model that is valid but may not
// look as meant go to standard error. Exit status: 0 done, 1 a file could not
// be read, checked or written, 2 usage.

#include <cstdio>
#include <cstring>
#include <string>

#include "tools/model/model_writer.h"

namespace {

int Usage() {
    fprintf(stderr, "usage: zmodel DESCRIPTION OUT.mlf   write a model file and its shader set\n");
    return 2;
}

int Write(const char* description, const char* out) {
    SWriterModel model;
    std::string error;
    if (!ModelWriter_ReadDescription(description, &model, &error) || !ModelWriter_Write(model, out, &error)) {
        fprintf(stderr, "zmodel: %s\n", error.c_str());
        return 1;
    }
    const std::string notes = ModelWriter_Notes(model);
    if (!notes.empty()) fprintf(stderr, "zmodel: note: %s", notes.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return Usage();
    return Write(argv[1], argv[2]);
}
