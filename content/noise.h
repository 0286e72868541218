#pragma once
// Deterministic random numbers and smooth noise for the content generator.
// Everything here depends only on its seed, never on the machine or the clock.

#include <cstdint>

// A small 64-bit generator (splitmix64); one per task, seeded from the run's seed.
class CRandom {
public:
    explicit CRandom(uint64_t seed) : state(seed) {}
    uint64_t Next();
    float    Unit();                       // [0, 1)
    float    Range(float lo, float hi);    // [lo, hi)
    int      Below(int n);                 // 0 .. n-1
private:
    uint64_t state;
};

// Gradient noise in two and three dimensions, about -1..1, tiling with the
// given integer periods (0: no tiling).
float Noise2(float x, float y, uint32_t seed, int periodX = 0, int periodY = 0);
float Noise3(float x, float y, float z, uint32_t seed);
// Sums of octaves, each of twice the frequency and gain times the amplitude;
// the result is normalised to about -1..1.
float Fbm2(float x, float y, uint32_t seed, int octaves, float gain = 0.5f, int periodX = 0, int periodY = 0);
float Fbm3(float x, float y, float z, uint32_t seed, int octaves, float gain = 0.5f);
// Hash of integers to [0, 1).
float Hash2(int x, int y, uint32_t seed);

inline float Lerp(float a, float b, float t) { return a + (b - a) * t; }
inline float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
inline float SmoothStep(float e0, float e1, float x) {
    float t = Clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}
