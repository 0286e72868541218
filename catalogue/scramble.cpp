// The two directions of the scrambled numbers; the rule is in scramble.h.
#include "catalogue/scramble.h"

int32_t Scramble(int32_t value, SScramblePair pair) {
    // Unsigned arithmetic wraps where signed would overflow.
    uint32_t sum = uint32_t(value) + uint32_t(pair.addend);
    return int32_t(~(sum * uint32_t(pair.multiplier)));
}

int32_t Descramble(int32_t scrambled, SScramblePair pair) {
    // ~x never overflows, x / multiplier shrinks it, and the subtraction
    // cannot leave the 32-bit range for multipliers above 1.
    int32_t product = ~scrambled;
    return product / pair.multiplier - pair.addend;
}
