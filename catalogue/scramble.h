#pragma once
// The scrambled numbers that products hand to Fennick on its command line.
//
// Sending: add the addend, multiply by the multiplier (32-bit arithmetic) and
// complement every byte; the result is written as a signed decimal integer.
// Receiving reverses it: complement, divide by the multiplier (truncating),
// subtract the addend. Product ids and versions use different pairs. Every
// number from -1 to 9999 survives the round trip; -1 stands for no value.

#include <cstdint>

struct SScramblePair {
    int32_t addend;
    int32_t multiplier;  // positive
};

constexpr SScramblePair kScrambleId = {4813, 2711};
constexpr SScramblePair kScrambleVersion = {1291, 6079};

int32_t Scramble(int32_t value, SScramblePair pair);
int32_t Descramble(int32_t scrambled, SScramblePair pair);

inline int32_t ScrambleId(int32_t id) { return Scramble(id, kScrambleId); }
inline int32_t DescrambleId(int32_t text) { return Descramble(text, kScrambleId); }
inline int32_t ScrambleVersion(int32_t version) { return Scramble(version, kScrambleVersion); }
inline int32_t DescrambleVersion(int32_t text) { return Descramble(text, kScrambleVersion); }
