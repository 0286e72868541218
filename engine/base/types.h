#pragma once
// Shared basics of the Zephra Engine: the fixed text size, a bounded copy and
// the comparison of names without regard to letter case.
//
// Every name, path, message and configuration value in the engine is a fixed
// buffer of kMaxText characters (255 and a terminator). Copies into such a
// buffer always go through CopyText, which cuts and terminates.

#include <cstddef>
#include <cstdint>

constexpr int kMaxText = 256;

// Copies at most size-1 characters of src into dst and terminates it.
// A null src gives an empty text. Returns dst.
inline char* CopyText(char* dst, size_t size, const char* src) {
    if (size == 0) return dst;
    size_t i = 0;
    if (src) {
        for (; i + 1 < size && src[i]; ++i) dst[i] = src[i];
    }
    dst[i] = 0;
    return dst;
}

template <size_t N>
inline char* CopyText(char (&dst)[N], const char* src) {
    return CopyText(dst, N, src);
}

// Names compare without regard to the letters A..Z / a..z; every other byte,
// including those above 127, compares as it is, whatever the locale.
inline char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

inline bool SameTextNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (LowerAscii(*a) != LowerAscii(*b)) return false;
        if (!*a) return true;
    }
}
