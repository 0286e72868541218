// Fennick's command line and the companion programs' settings lines on
// arbitrary text. The parsed numbers must round-trip through the scrambling.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalogue/catalogue_file.h"
#include "tools/fennick/fennick_action.h"
#include "catalogue/hollin_settings.h"
#include "catalogue/scramble.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string line(reinterpret_cast<const char*>(data), size);
    line = line.c_str();  // a command line ends at its first zero byte

    SFennickCommand command;
    FennickParseCommand(line.c_str(), &command);
    if (command.action && !strchr("mdou", command.action)) abort();
    if (command.hasProduct) {
        if (command.productId == -1) abort();
        // Sending the id again gives text that reads back as the same id,
        // whenever the id is one a sender can produce.
        if (command.productId >= -1 && command.productId <= 9999 &&
            DescrambleId(CatalogueDecimal(std::to_string(ScrambleId(command.productId)).c_str())) !=
                command.productId)
            abort();
    }
    if (command.hasVersion && command.action != 'u') abort();

    SHollinSettings settings;
    HollinDefaultSettings(&settings);
    HollinParseSettings(reinterpret_cast<const char*>(data), int(size), &settings);
    for (const char* field : {settings.site, settings.store, settings.vendor, settings.referrer})
        if (strlen(field) >= kMaxText) abort();
    return 0;
}
