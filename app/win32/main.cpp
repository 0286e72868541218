// Lumeria's entry point on Windows. The screensaver host hands over one
// command-line text ("/s", "/p 1234", "/c:5678"); its words become the
// arguments of LumeriaMain, which joins them again with single spaces. A text
// whose first character is not "/" opens the settings.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cctype>
#include <cstring>

#include "app/lumeria.h"
#include "engine/base/types.h"

namespace {

constexpr int kMaxWords = 128;

// Splits text in place at white space; returns how many words it found.
int SplitWords(char* text, const char* words[], int capacity) {
    int count = 0;
    char* p = text;
    while (*p && count < capacity) {
        while (*p && isspace(static_cast<unsigned char>(*p))) *p++ = 0;
        if (!*p) break;
        words[count++] = p;
        while (*p && !isspace(static_cast<unsigned char>(*p))) ++p;
    }
    return count;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
    static char text[4096];
    CopyText(text, sizeof(text), commandLine ? commandLine : "");
    const char* words[kMaxWords];
    int count = SplitWords(text, words, kMaxWords);
    if (count > 0 && words[0][0] != '/') count = 0;
    return LumeriaMain(count, words, nullptr);
}
