// Feeds arbitrary bytes to the settings loader as the binary settings file,
// then writes the settings back out as the dialogs would.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/settings.h"
#include "tests/support/scratch_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Under $TMPDIR, removed when the harness exits.
    static CScratchFolder folder;
    std::string dat = folder.Join("Lumeria.dat"), ini = folder.Join("Lumeria.ini");
    FILE* f = fopen(dat.c_str(), "wb");
    if (!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    SScreensaverSettings settings;
    LoadScreensaverSettings(dat.c_str(), ini.c_str(), &settings);
    SaveScreensaverSettings(dat.c_str(), ini.c_str(), settings);
    return 0;
}
