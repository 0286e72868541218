// The math that is not inline: the ray against a triangle, and the engine's
// one random generator, a 15-bit linear congruential generator over a 32-bit
// state. Everything that draws random numbers shares it, so a
// given seed replays the same scene. The state starts at 1 and changes only
// through SeedRandom and the draws themselves.
#include "engine/core/math.h"

#include <algorithm>
#include <cmath>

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

// ---------------------------------------------------------------------------
// Ray against triangle

namespace {

// Whether point lies in the triangle p0, p1, p2 of the plane with normal n;
// edges and corners count as inside. Works in the coordinate plane that the
// normal's largest component leaves out.
bool InsideTriangle(const CVector3& n, const CVector3& p0, const CVector3& p1, const CVector3& p2,
                    const CVector3& point) {
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    const float m = std::max(ax, std::max(ay, az));
    int u = 0, v = 1;   // drop Z: (x, y)
    if (std::fabs(ax - m) < kEpsilon) {
        u = 1;
        v = 2;          // drop X: (y, z)
    } else if (std::fabs(ay - m) < kEpsilon) {
        u = 0;
        v = 2;          // drop Y: (x, z)
    }
    const float* q0 = &p0.x;
    const float* q1 = &p1.x;
    const float* q2 = &p2.x;
    const float* q = &point.x;
    const float a = q1[u] - q0[u], b = q1[v] - q0[v];
    const float d = q2[u] - q0[u], c = q2[v] - q0[v];
    const float h = q[u] - q0[u], k = q[v] - q0[v];
    float gamma, beta;
    if (std::fabs(a) < kEpsilon) {
        if (d == 0.0f) return false;
        gamma = h / d;
        if (!(gamma >= 0.0f && gamma <= 1.0f) || b == 0.0f) return false;
        beta = (k - c * gamma) / b;
    } else {
        const float den = a * c - d * b;
        if (den == 0.0f) return false;
        gamma = (a * k - h * b) / den;
        if (!(gamma >= 0.0f && gamma <= 1.0f)) return false;
        beta = (h - d * gamma) / a;
    }
    return beta >= 0.0f && beta + gamma <= 1.0f;
}

}  // namespace

bool RayHitsTriangle(const CRay& ray, const CVector3& p0, const CVector3& p1, const CVector3& p2, float& t) {
    const CPlane plane(p0, p1, p2);
    if (!plane.IntersectRay(ray, t)) return false;
    return InsideTriangle(plane.normal, p0, p1, p2, ray.origin + ray.direction * t);
}
