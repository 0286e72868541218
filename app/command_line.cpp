#include "app/command_line.h"

#include <cctype>
#include <cstring>

unsigned long ReadWindowNumber(const char* text) {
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
    return value > 0xFFFFFFFFull ? kNoSuchWindow : static_cast<unsigned long>(value);
}

static void AppendWord(char* dst, size_t size, const char* word) {
    size_t used = strlen(dst);
    if (used && used + 1 < size) {
        dst[used++] = ' ';
        dst[used] = 0;
    }
    CopyText(dst + used, size - used, word);
}

void ParseCommandLine(int argc, const char* const* argv, const char* xscreensaverWindow, SCommandLine* out) {
    memset(out, 0, sizeof(*out));
    int i = 0;
    // The switch part: everything before the first "+name".
    for (; i < argc && argv[i][0] != '+'; ++i) AppendWord(out->text, sizeof(out->text), argv[i]);
    // Configuration lines.
    for (; i < argc; ++i) {
        if (argv[i][0] == '+') {
            if (out->overrideCount == kMaxOverrideLines) break;
            char* line = out->overrides[out->overrideCount];
            CopyText(line, kMaxText, argv[i] + 1);
            out->overridePointers[out->overrideCount] = line;
            ++out->overrideCount;
        } else if (out->overrideCount > 0) {
            AppendWord(out->overrides[out->overrideCount - 1], kMaxText, argv[i]);
        }
    }

    const char* text = out->text;
    size_t length = strlen(text);
    if (text[0] != '/') {
        // XScreenSaver hands its window over by switch or by variable.
        if (strncmp(text, "-root", 5) == 0 && (text[5] == 0 || text[5] == ' ')) {
            out->runMode = Wallpaper;
            out->desktop = true;
            return;
        }
        if (strncmp(text, "-window-id ", 11) == 0) {
            out->runMode = Wallpaper;
            out->window = ReadWindowNumber(text + 11);
            out->desktop = out->window == 0;
            return;
        }
        if (text[0] == 0 && xscreensaverWindow && xscreensaverWindow[0]) {
            out->runMode = Wallpaper;
            out->window = ReadWindowNumber(xscreensaverWindow);
            out->desktop = out->window == 0;
            return;
        }
        out->runMode = Settings;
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
