// The engine's one random generator: a 15-bit linear congruential generator
// over a 32-bit state. Everything that draws random numbers shares it, so a
// given seed replays the same scene. The state starts at 1 and changes only
// through SeedRandom and the draws themselves.
#include "engine/core/math.h"

namespace {

uint32_t g_randomState = 1;

// The float nearest 1/32767, so that the largest raw value maps to 1.0.
constexpr float kRandomScale = 3.0518509e-05f;

}  // namespace

void SeedRandom(uint32_t seed) { g_randomState = seed; }

int RandomInteger() {
    g_randomState = g_randomState * 214013u + 2531011u;
    return int((g_randomState >> 16) & uint32_t(kRandomMax));
}

float RandomUnit() { return float(RandomInteger()) * kRandomScale; }

float RandomSigned() { return 2.0f * RandomUnit() - 1.0f; }

float RandomRange(float lo, float hi) { return lo + RandomUnit() * (hi - lo); }

float RandomAround(float centre, float spread) { return RandomSigned() * spread + centre; }
