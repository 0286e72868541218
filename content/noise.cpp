/*
 * Deterministic randomness for the generators: a seeded 64-bit stream for drawing values, and
 * integer hashing that gives each lattice corner a gradient, blended into smooth 2D or 3D noise
 * and summed over octaves. Nothing is global, so the same seed and inputs always give the same
 * numbers. The fractal sums call the noise once per octave, shifting the seed by 101 each time so
 * the octaves differ.
 */
#include "content/noise.h"

#include <cmath>

uint64_t CRandom::Next() {
    // The state moves by a fixed step on every call; the shifts and multiplies that follow
    // scramble it, so consecutive outputs differ widely even for neighbouring seeds.
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The top 24 bits scaled by 2^-24 fit a float exactly, so the result lies in [0, 1) and never
// reaches 1.
float CRandom::Unit() { return float(Next() >> 40) * (1.0f / 16777216.0f); }
float CRandom::Range(float lo, float hi) { return lo + (hi - lo) * Unit(); }
// For n <= 0 this returns 0 without drawing, so the stream does not advance.
int CRandom::Below(int n) { return n <= 0 ? 0 : int(Next() % uint64_t(n)); }

namespace {

uint32_t Mix(uint32_t h) {
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

uint32_t HashInts(int x, int y, int z, uint32_t seed) {
    return Mix(uint32_t(x) * 0x8DA6B343u ^ Mix(uint32_t(y) * 0xD8163841u ^ Mix(uint32_t(z) * 0xCB1AB31Fu ^ seed)));
}

float Fade(float t) { return t * t * t * (t * (t * 6 - 15) + 10); }

float Grad2(int x, int y, uint32_t seed, float dx, float dy) {
    // The low 16 bits choose one of 65536 evenly spaced angles, so each gradient has unit length.
    float angle = float(HashInts(x, y, 0, seed) & 0xFFFF) * (6.2831853f / 65536.0f);
    return std::cos(angle) * dx + std::sin(angle) * dy;
}

float Grad3(int x, int y, int z, uint32_t seed, float dx, float dy, float dz) {
    // Twelve edge directions of a cube.
    static const float kDirs[12][3] = {{1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {1, 0, 1}, {-1, 0, 1},
                                       {1, 0, -1}, {-1, 0, -1}, {0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1}};
    const float* d = kDirs[HashInts(x, y, z, seed) % 12];
    return d[0] * dx + d[1] * dy + d[2] * dz;
}

// A period of zero or less means no tiling; otherwise negatives fold up, e.g. Wrap(-1, 4) = 3.
int Wrap(int v, int period) {
    if (period <= 0) return v;
    v %= period;
    return v < 0 ? v + period : v;
}

}  // namespace

float Hash2(int x, int y, uint32_t seed) { return float(HashInts(x, y, 7, seed) >> 8) * (1.0f / 16777216.0f); }

float Noise2(float x, float y, uint32_t seed, int periodX, int periodY) {
    int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    float fx = x - float(x0), fy = y - float(y0);
    // Wrapping the corner indices makes the noise tile: with periodX 4, x = 3.5 blends corners 3
    // and 0.
    int xa = Wrap(x0, periodX), xb = Wrap(x0 + 1, periodX);
    int ya = Wrap(y0, periodY), yb = Wrap(y0 + 1, periodY);
    float n00 = Grad2(xa, ya, seed, fx, fy), n10 = Grad2(xb, ya, seed, fx - 1, fy);
    float n01 = Grad2(xa, yb, seed, fx, fy - 1), n11 = Grad2(xb, yb, seed, fx - 1, fy - 1);
    float u = Fade(fx), v = Fade(fy);
    return 1.41f * Lerp(Lerp(n00, n10, u), Lerp(n01, n11, u), v);
}

float Noise3(float x, float y, float z, uint32_t seed) {
    int x0 = int(std::floor(x)), y0 = int(std::floor(y)), z0 = int(std::floor(z));
    float fx = x - float(x0), fy = y - float(y0), fz = z - float(z0);
    float u = Fade(fx), v = Fade(fy), w = Fade(fz);
    float c[2][2][2];
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i)
                c[k][j][i] = Grad3(x0 + i, y0 + j, z0 + k, seed, fx - float(i), fy - float(j), fz - float(k));
    float a = Lerp(Lerp(c[0][0][0], c[0][0][1], u), Lerp(c[0][1][0], c[0][1][1], u), v);
    float b = Lerp(Lerp(c[1][0][0], c[1][0][1], u), Lerp(c[1][1][0], c[1][1][1], u), v);
    return Lerp(a, b, w);
}

float Fbm2(float x, float y, uint32_t seed, int octaves, float gain, int periodX, int periodY) {
    float sum = 0, amplitude = 1, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * Noise2(x, y, seed + uint32_t(i) * 101u, periodX, periodY);
        norm += amplitude;
        amplitude *= gain;
        x *= 2;
        y *= 2;
        // Each octave doubles the frequency, so doubling the lattice period keeps every octave
        // tiling over the same span.
        periodX *= 2;
        periodY *= 2;
    }
    return sum / norm;
}

float Fbm3(float x, float y, float z, uint32_t seed, int octaves, float gain) {
    float sum = 0, amplitude = 1, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * Noise3(x, y, z, seed + uint32_t(i) * 101u);
        norm += amplitude;
        amplitude *= gain;
        x *= 2;
        y *= 2;
        z *= 2;
    }
    return sum / norm;
}
