// lumeria_content: makes every data file of the garden from a seed and packs
// them into one pack file.
//
//   lumeria_content OUT.pak [--seed N] [--staging DIR] [--reference-layer]
//
// --reference-layer makes a stand-in garden instead, for measuring: one
// textured layer over the whole window and nothing else in view.
//
// The files are written under the staging folder (default OUT.pak's folder
// plus "/content-staging") by their engine names, then packed. One line per
// file shows its name, size and the time it took. The same seed gives the
// same bytes. Exit status 0 on success, 1 on any failure, 2 for a wrong
// command line.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "content/garden.h"
#include "content/output.h"
#include "tools/pack/pack_writer.h"

namespace {

int Usage() {
    fprintf(stderr, "usage: lumeria_content OUT.pak [--seed N] [--staging DIR] [--reference-layer]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    std::string out = argv[1];
    unsigned seed = 20260617;
    std::string staging;
    bool reference = false;
    for (int i = 2; i < argc; ++i) {
        if (strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
            seed = unsigned(strtoul(argv[++i], nullptr, 10));
        } else if (strcmp(argv[i], "--reference-layer") == 0) {
            reference = true;
        } else if (strcmp(argv[i], "--staging") == 0 && i + 1 < argc) {
            staging = argv[++i];
        } else {
            return Usage();
        }
    }
    if (staging.empty()) {
        size_t slash = out.find_last_of('/');
        staging = (slash == std::string::npos ? std::string(".") : out.substr(0, slash)) + "/content-staging";
    }

    auto start = std::chrono::steady_clock::now();
    printf("Generating the garden's content (seed %u)\n", seed);
    CContentOutput output;
    if (!output.Init(staging)) {
        fprintf(stderr, "content: cannot create %s\n", staging.c_str());
        return 1;
    }
    bool ok = reference ? MakeReferenceLayer(output, seed) : MakeGarden(output, seed);
    if (ok && output.HadError()) {
        fprintf(stderr, "content: the engine's writers reported errors (see %s/content.html)\n", staging.c_str());
        ok = false;
    }
    std::vector<SPackInput> entries;
    size_t total = 0;
    for (const SGeneratedFile& file : output.Files()) {
        entries.push_back(SPackInput{file.name, file.bytes});
        total += file.bytes.size();
    }
    output.Shutdown();
    if (!ok) return 1;
    std::string error;
    if (!Pack_Write(out.c_str(), entries, error)) {
        fprintf(stderr, "content: %s\n", error.c_str());
        return 1;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("Packed %zu files (%zu bytes) into %s in %.2f s\n", entries.size(), total, out.c_str(), seconds);
    return 0;
}
