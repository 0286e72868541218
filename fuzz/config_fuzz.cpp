// Feeds arbitrary bytes to the configuration as its file (through the file
// manager's Load), checks that what Save writes reads back to the same
// values, then applies every line of the bytes directly with ExecuteLine.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/garden_scene.h"
#include "engine/core/config.h"
#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"
#include "engine/files/config_file.h"
#include "engine/files/file_manager.h"
#include "tests/support/scratch_folder.h"

namespace {

struct SRig {
    std::string     folder;
    CMessageManager messages;
    CMemoryManager  memory;
    CFileManager    files;
    CConfig         config;
    CGardenScene    scene;
};

SRig* TheRig() {
    static SRig* rig = nullptr;
    if (rig) return rig;
    // The rig lives as long as the process; its folder, under $TMPDIR, goes
    // when the harness exits.
    static CScratchFolder scratch;
    rig = new SRig;
    rig->folder = scratch.Path();
    rig->messages.Init(rig->folder.c_str(), "ConfigFuzz");
    rig->messages.SetSpacing(false);
    rig->memory.Init(&rig->messages);
    rig->files.Init(&rig->messages, &rig->memory, rig->folder.c_str());
    rig->config.Init(&rig->messages, &rig->memory, ConfigFileAccess(&rig->files), rig->folder.c_str(), "Fuzz");
    rig->scene.AddVariables(&rig->config);
    return rig;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SRig* rig = TheRig();
    CConfig& config = rig->config;
    std::string path = rig->folder + "/Fuzz.ini";

    // 1. The bytes as the configuration file.
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    config.Load();

    // 2. Saving and loading again keeps every archived value.
    static char before[CConfig::kMaxEntries][kMaxText];
    const int count = config.GetCount();
    for (int i = 0; i < count; ++i) {
        const char* text = config.ValueText(i);
        if (strlen(text) >= size_t(kMaxText)) abort();
        snprintf(before[i], kMaxText, "%s", text);
    }
    config.Save();
    config.Load();
    for (int i = 0; i < count; ++i) {
        const SConfigCommand* e = config.GetEntry(i);
        if (!e->archived || e->readOnly || e->kind == kConfigCommand) continue;
        if (strcmp(before[i], config.ValueText(i)) != 0) {
            fprintf(stderr, "%s: \"%s\" saved, \"%s\" read back\n", e->name, before[i], config.ValueText(i));
            abort();
        }
    }

    // 3. Every line of the bytes applied directly, of any length.
    char* lines = static_cast<char*>(malloc(size + 1));
    memcpy(lines, data, size);
    lines[size] = 0;
    for (size_t start = 0; start <= size;) {
        size_t end = start;
        while (end < size && lines[end] != '\n') ++end;
        lines[end] = 0;
        char name[kMaxText];
        int result = config.ExecuteLine(lines + start, name, sizeof(name));
        if (result < kConfigApplied || result > kConfigEmptyLine) abort();
        start = end + 1;
    }
    free(lines);
    config.Frame();
    config.ResetAll();
    return 0;
}
