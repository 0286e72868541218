// Splits arbitrary bytes into arguments at zero bytes and parses them as
// Lumeria's command line; the first argument also serves as XSCREENSAVER_WINDOW.
#include <cstdint>
#include <string>
#include <vector>

#include "app/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> words;
    size_t start = 0;
    for (size_t i = 0; i <= bytes.size(); ++i) {
        if (i == bytes.size() || bytes[i] == 0) {
            words.push_back(bytes.substr(start, i - start));
            start = i + 1;
        }
    }
    std::vector<const char*> args;
    for (const std::string& w : words) args.push_back(w.c_str());
    static SCommandLine line;
    ParseCommandLine(int(args.size()), args.data(), nullptr, &line);
    ParseCommandLine(int(args.size()) - 1, args.data() + 1, args[0], &line);
    return 0;
}
