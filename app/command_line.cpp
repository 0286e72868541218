#include "app/command_line.h"

#include <cctype>
#include <cstring>

SysWindowId ReadWindowNumber(const char* text) {
    if (!text) return 0;
    while (*text && isspace(static_cast<unsigned char>(*text))) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    // Digits past 32 bits keep the value above the limit instead of wrapping.
    uint64_t value = 0;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && isxdigit(static_cast<unsigned char>(text[2]))) {
        for (text += 2; isxdigit(static_cast<unsigned char>(*text)); ++text) {
            int c = tolower(static_cast<unsigned char>(*text));
            if (value <= 0xFFFFFFFFull) value = value * 16 + unsigned(c <= '9' ? c - '0' : c - 'a' + 10);
        }
    } else {
        for (; isdigit(static_cast<unsigned char>(*text)); ++text)
            if (value <= 0xFFFFFFFFull) value = value * 10 + unsigned(*text - '0');
    }
    if (negative) return 0;  // window ids are never negative
    return value > 0xFFFFFFFFull ? kNoSuchWindow : static_cast<SysWindowId>(value);
}

static void AppendWord(char* dst, size_t size, const char* word) {
    size_t used = strlen(dst);
    if (used && used + 1 < size) {
        dst[used++] = ' ';
        dst[used] = 0;
    }
    CopyText(dst + used, size - used, word);
}

static bool IsOption(const char* word, const char* name) {
    // XScreenSaver 6 hands a hack its options with two dashes, older hosts with one.
    if (word[0] != '-') return false;
    if (word[1] == '-') ++word;
    return strcmp(word + 1, name) == 0;
}

// A switch part that is not a "/" switch: XScreenSaver's conventions, else the
// settings dialog. A host's command line holds only "-root" and "-window-id ID"
// (with one dash or two); when XSCREENSAVER_WINDOW is set, such a command line
// (the empty one too) draws into that window unless "-window-id" names another.
static void ReadHostOptions(const char* text, const char* xscreensaverWindow, SCommandLine* out) {
    char words[kMaxText];
    CopyText(words, text);
    bool root = false, hostOnly = true;
    SysWindowId window = 0;
    bool windowGiven = false;
    char* save = nullptr;
    for (char* word = strtok_r(words, " ", &save); word; word = strtok_r(nullptr, " ", &save)) {
        if (IsOption(word, "root")) {
            root = true;
        } else if (IsOption(word, "window-id")) {
            char* id = strtok_r(nullptr, " ", &save);
            if (!id) {
                hostOnly = false;
                break;
            }
            window = ReadWindowNumber(id);
            windowGiven = true;
        } else {
            hostOnly = false;
            break;
        }
    }
    out->runMode = Settings;
    if (!hostOnly) return;
    bool hostWindow = xscreensaverWindow && xscreensaverWindow[0];
    if (hostWindow && !windowGiven) {
        window = ReadWindowNumber(xscreensaverWindow);
        windowGiven = true;
    }
    if (!windowGiven && !root) return;  // an empty command line and no host
    out->runMode = Wallpaper;
    out->window = window;
    out->desktop = window == 0;
    out->hosted = true;
    out->hostVariable = hostWindow;
}

int ChooseHostedMode(const SCommandLine& line, int width, int height, int screenWidth, int screenHeight,
                     bool topLevel) {
    if (!line.hosted || line.desktop) return line.runMode;
    if (width > 0 && height > 0 && 2 * width < screenWidth && 2 * height < screenHeight) return Preview;
    if (!line.hostVariable) return Wallpaper;
    return topLevel ? Screensaver : Preview;
}

void ParseCommandLine(int argc, const char* const* argv, const char* xscreensaverWindow, SCommandLine* out) {
    memset(out, 0, sizeof(*out));
    int i = 0;
    // The switch part: everything before the first "+name", but for the
    // output a wallpaper lies on ("--output NAME", also "--output=NAME").
    for (; i < argc && argv[i][0] != '+'; ++i) {
        if (strcmp(argv[i], "--output") == 0 && i + 1 < argc) {
            CopyText(out->output, kMaxText, argv[++i]);
            out->outputGiven = true;
        } else if (strncmp(argv[i], "--output=", 9) == 0) {
            CopyText(out->output, kMaxText, argv[i] + 9);
            out->outputGiven = true;
        } else {
            AppendWord(out->text, sizeof(out->text), argv[i]);
        }
    }
    // Configuration lines: "+name" and the arguments up to the next "+name".
    for (; i < argc; ++i) {
        if (argv[i][0] != '+') continue;   // a word before any "+name"
        if (out->overrideCount == kMaxOverrideLines) break;
        char* line = out->overrides[out->overrideCount];
        CopyText(line, kMaxConfigLine, argv[i] + 1);
        out->overridePointers[out->overrideCount] = line;
        ++out->overrideCount;
        int words = 0;
        while (i + 1 + words < argc && argv[i + 1 + words][0] != '+') ++words;
        const char* only = words == 1 ? argv[i + 1] : nullptr;
        const size_t onlyLength = only ? strlen(only) : 0;
        if (only && !(onlyLength >= 2 && only[0] == '"' && only[onlyLength - 1] == '"')) {
            char value[kMaxQuotedText];
            ConfigQuoteText(only, value, int(sizeof(value)));
            AppendWord(line, kMaxConfigLine, value);
        } else {
            for (int w = 1; w <= words; ++w) AppendWord(line, kMaxConfigLine, argv[i + w]);
        }
        i += words;
    }

    const char* text = out->text;
    size_t length = strlen(text);
    if (text[0] != '/') {
        if (strcmp(text, "--help") == 0 || strcmp(text, "-h") == 0) {
            out->runMode = Help;
            return;
        }
        if (strcmp(text, "--version") == 0) {
            out->runMode = Version;
            return;
        }
        ReadHostOptions(text, xscreensaverWindow, out);
        return;
    }
    const char* rest = length > 3 ? text + 3 : nullptr;
    switch (text[1]) {
        case 'p':
        case 'P':
            out->runMode = Preview;
            out->window = ReadWindowNumber(rest);
            out->forceCursor = true;
            break;
        case 's':
        case 'S':
            out->runMode = Screensaver;
            break;
        case 'c':
        case 'C':
        case 'r':
        case 'R':
            out->runMode = Settings;
            out->window = ReadWindowNumber(rest);
            break;
        case 'w':
        case 'W':
            out->runMode = Wallpaper;
            out->window = ReadWindowNumber(rest);
            out->desktop = out->window == 0;
            break;
        case 'o':
        case 'O':
            out->runMode = WallpaperSettings;
            out->window = ReadWindowNumber(rest);
            break;
        default:
            out->runMode = Unrecognised;
            break;
    }
}
