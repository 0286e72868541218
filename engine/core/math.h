#pragma once
// The engine's small math library: vectors, colours, 4x4 matrices, planes,
// rays, the six axis directions, clamping, power-of-two rounding and the one
// seeded random generator.
//
// Conventions, stated once for every user:
// - All components are 32-bit floats; angles are radians.
// - CMatrix is row-major: the element in row r, column c is m[4r + c].
//   Points are column vectors multiplied on the right (M * p), so the
//   translation of an affine matrix sits in m[3], m[7] and m[11] and the bottom
//   row is 0, 0, 0, 1. A * B applies B to a point first, then A.
//   OpenGL keeps the transpose of this layout: Transpose() a matrix before
//   glLoadMatrixf; a matrix read back with glGetFloatv is stored as it comes.
// - Rotations are right-handed: RotationZ(pi/2) turns +X into +Y.
// - kEpsilon (0.00001) is the one small-value tolerance of the geometry.
// - CVector3, CVector2 and CColor are tightly packed floats, so arrays of them
//   go to OpenGL's vertex, texture-coordinate and colour calls as they are.
// - Nothing here allocates or reports: the types are plain values and a
//   division by a zero scalar is not guarded.
//
// The random functions share one 15-bit linear congruential generator over a
// 32-bit state (state = state * 214013 + 2531011; value = (state >> 16) & 32767).
// The engine seeds it once at init; it starts from state 1 before that.

#include <cmath>
#include <cstddef>
#include <cstdint>

constexpr float kEpsilon = 0.00001f;
constexpr float kPi = 3.14159265358979f;

// ---------------------------------------------------------------------------
// CVector3: a point or direction. Default construction leaves it unset.
class CVector3 {
public:
    CVector3() = default;
    constexpr CVector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    constexpr explicit CVector3(float s) : x(s), y(s), z(s) {}

    CVector3 operator+(const CVector3& b) const { return CVector3(x + b.x, y + b.y, z + b.z); }
    CVector3 operator-(const CVector3& b) const { return CVector3(x - b.x, y - b.y, z - b.z); }
    CVector3 operator-() const { return CVector3(-x, -y, -z); }
    CVector3 operator*(float s) const { return CVector3(x * s, y * s, z * s); }
    // The reciprocal is formed once and multiplied into each component.
    CVector3 operator/(float s) const { return *this * (1.0f / s); }

    CVector3& operator+=(const CVector3& b) { x += b.x; y += b.y; z += b.z; return *this; }
    CVector3& operator*=(float s)           { x *= s; y *= s; z *= s; return *this; }
    CVector3& operator/=(float s)           { return *this *= (1.0f / s); }

    // Euclidean length.
    float    Length() const { return std::sqrt(x * x + y * y + z * z); }
    // Scales the vector to length s. A vector whose length divided by s is
    // below kEpsilon (or not a number, as for the zero vector and s = 0) is
    // left unchanged.
    void     SetLength(float s) {
        const float k = Length() / s;
        if (!(std::fabs(k) >= kEpsilon)) return;
        *this /= k;
    }
    // In place: SetLength(1). The zero vector stays zero.
    void     Normalize() { SetLength(1.0f); }
    // A normalised copy; this vector is unchanged.
    CVector3 Normalized() const { CVector3 v = *this; v.Normalize(); return v; }

    float x, y, z;
};
static_assert(sizeof(CVector3) == 3 * sizeof(float), "CVector3 must be three packed floats");

inline CVector3 MultiplyComponents(const CVector3& a, const CVector3& b) {
    return CVector3(a.x * b.x, a.y * b.y, a.z * b.z);
}
inline float Dot(const CVector3& a, const CVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline CVector3 Cross(const CVector3& a, const CVector3& b) {
    return CVector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// The six axis directions. Entry i is also the outward direction of face i of
// an axis-aligned box: -X, +X, -Y, +Y, -Z, +Z.
inline constexpr CVector3 kAxes[6] = {
    CVector3(-1.0f, 0.0f, 0.0f), CVector3(1.0f, 0.0f, 0.0f),
    CVector3(0.0f, -1.0f, 0.0f), CVector3(0.0f, 1.0f, 0.0f),
    CVector3(0.0f, 0.0f, -1.0f), CVector3(0.0f, 0.0f, 1.0f),
};

// ---------------------------------------------------------------------------
// CVector2: a texture coordinate or a screen/mouse position.
class CVector2 {
public:
    CVector2() = default;
    constexpr CVector2(float x_, float y_) : x(x_), y(y_) {}

    CVector2 operator-(const CVector2& b) const { return CVector2(x - b.x, y - b.y); }
    CVector2 operator*(float s) const { return CVector2(x * s, y * s); }
    // True when both components are at most those of b (rectangle tests).
    bool     AllLessOrEqual(const CVector2& b) const { return x <= b.x && y <= b.y; }

    float x, y;
};
static_assert(sizeof(CVector2) == 2 * sizeof(float), "CVector2 must be two packed floats");

// ---------------------------------------------------------------------------
// CColor: an RGBA colour, components nominally 0..1.
class CColor {
public:
    CColor() = default;
    constexpr CColor(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}

    // Four contiguous floats r, g, b, a for glLightfv and glMaterialfv; valid
    // while this colour lives.
    const float* AsArray() const { return &r; }

    float r, g, b, a;
};
static_assert(sizeof(CColor) == 4 * sizeof(float), "CColor must be four packed floats");
static_assert(offsetof(CColor, a) == 3 * sizeof(float), "CColor components must be in order");

// ---------------------------------------------------------------------------
inline void Swap(float& a, float& b) {
    const float t = a;
    a = b;
    b = t;
}

// ---------------------------------------------------------------------------
// CMatrix: 4x4, row-major, column vectors (see the conventions above).
// Default construction leaves the elements unset.
class CMatrix {
public:
    CMatrix() = default;

    static CMatrix Identity() {
        CMatrix r;
        for (int i = 0; i < 16; ++i) r.m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
        return r;
    }
    static CMatrix Scaling(const CVector3& v) {
        CMatrix r = Identity();
        r.m[0] = v.x;
        r.m[5] = v.y;
        r.m[10] = v.z;
        return r;
    }
    static CMatrix Translation(const CVector3& v) {
        CMatrix r = Identity();
        r.m[3] = v.x;
        r.m[7] = v.y;
        r.m[11] = v.z;
        return r;
    }
    static CMatrix RotationX(float a) {
        const float c = std::cos(a), s = std::sin(a);
        CMatrix r = Identity();
        r.m[5] = c;  r.m[6] = -s;
        r.m[9] = s;  r.m[10] = c;
        return r;
    }
    static CMatrix RotationY(float a) {
        const float c = std::cos(a), s = std::sin(a);
        CMatrix r = Identity();
        r.m[0] = c;  r.m[2] = s;
        r.m[8] = -s; r.m[10] = c;
        return r;
    }
    static CMatrix RotationZ(float a) {
        const float c = std::cos(a), s = std::sin(a);
        CMatrix r = Identity();
        r.m[0] = c;  r.m[1] = -s;
        r.m[4] = s;  r.m[5] = c;
        return r;
    }

    // Row-by-column product, this on the left. Safe when the result is
    // assigned back to either operand.
    CMatrix operator*(const CMatrix& b) const {
        CMatrix r;
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                r.m[4 * i + j] = m[4 * i] * b.m[j] + m[4 * i + 1] * b.m[4 + j] +
                                 m[4 * i + 2] * b.m[8 + j] + m[4 * i + 3] * b.m[12 + j];
            }
        }
        return r;
    }
    // In place: this = this * b (b acts on points first).
    CMatrix& operator*=(const CMatrix& b) { *this = *this * b; return *this; }

    // In place: this = this * Translation(v).
    void     Translate(const CVector3& v) { *this *= Translation(v); }
    // In place: this = this * RotationX(a).
    void     RotateX(float a) { *this *= RotationX(a); }
    // In place: this = this * RotationZ(a).
    void     RotateZ(float a) { *this *= RotationZ(a); }
    // In place: swaps rows and columns.
    void     Transpose() {
        Swap(m[1], m[4]);
        Swap(m[2], m[8]);
        Swap(m[3], m[12]);
        Swap(m[6], m[9]);
        Swap(m[7], m[13]);
        Swap(m[11], m[14]);
    }
    // M * (p, 1) without the bottom row: no perspective division.
    CVector3 TransformPoint(const CVector3& p) const {
        return CVector3(m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3],
                        m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
                        m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]);
    }

    float m[16];
};

// ---------------------------------------------------------------------------
// CRay: origin and direction; the direction is normalised only on request.
class CRay {
public:
    CRay() = default;
    CRay(const CVector3& origin_, const CVector3& direction_) : origin(origin_), direction(direction_) {}

    void NormalizeDirection() { direction.Normalize(); }

    CVector3 origin;
    CVector3 direction;
};

// ---------------------------------------------------------------------------
// CPlane: normal . p + d = 0. Every constructor but the default one
// normalises, except that a normal shorter than kEpsilon is left as it is.
class CPlane {
public:
    CPlane() = default;
    // Counter-clockwise p1, p2, p3 seen from the front give a normal towards
    // the viewer.
    CPlane(const CVector3& p1, const CVector3& p2, const CVector3& p3)
        : normal(Cross(p2 - p1, p3 - p1)), d(0.0f) {
        d = -Dot(normal, p1);
        Normalize();
    }
    CPlane(const CVector3& n, const CVector3& p) : normal(n), d(-Dot(n, p)) { Normalize(); }
    CPlane(float a, float b, float c, float e) : normal(a, b, c), d(e) { Normalize(); }

    // Signed distance, positive on the side the normal points to (a true
    // distance once normalised).
    float Distance(const CVector3& p) const { return Dot(normal, p) + d; }

    void  Normalize() {
        const float len = normal.Length();
        if (len < kEpsilon) return;
        const float inv = 1.0f / len;
        normal *= inv;
        d *= inv;
    }

    // Writes the ray parameter of the crossing into t and returns t > 0. A ray
    // parallel to the plane (|normal . direction| < kEpsilon) returns false
    // and leaves t alone.
    bool  IntersectRay(const CRay& ray, float& t) const {
        const float den = Dot(normal, ray.direction);
        if (std::fabs(den) < kEpsilon) return false;
        t = -(Dot(normal, ray.origin) + d) / den;
        return t > 0.0f;
    }

    CVector3 normal;
    float    d;
};

// Whether the ray (its direction normalised) meets the triangle p0, p1, p2 in
// front of its origin; t gets the distance along it. Edges and corners count.
bool RayHitsTriangle(const CRay& ray, const CVector3& p0, const CVector3& p1, const CVector3& p2, float& t);

// ---------------------------------------------------------------------------
// max(lo, min(value, hi)): lo wins when hi < lo.
inline int Clamp(int value, int lo, int hi) {
    const int t = value < hi ? value : hi;
    return lo > t ? lo : t;
}
inline float Clamp(float value, float lo, float hi) {
    const float t = value < hi ? value : hi;
    return lo > t ? lo : t;
}

// The power of two nearest to n, ties going to the larger one (3 -> 4,
// 5 -> 4, 6 -> 8); 1 gives 1, 0 and negative values give 0. Results are
// capped at 2^30, the largest power of two an int holds.
inline int NearestPowerOfTwo(int n) {
    int64_t b = 1;
    while (b < n) b <<= 1;
    const int64_t result = (b - n > n - b / 2) ? b / 2 : b;
    return result > (int64_t(1) << 30) ? (1 << 30) : int(result);
}

// ---------------------------------------------------------------------------
// Random numbers, all from the one generator.
constexpr int kRandomMax = 32767;

void  SeedRandom(uint32_t seed);              // sets the generator's state
int   RandomInteger();                        // next raw value, 0 .. kRandomMax
float RandomUnit();                           // raw * 3.0518509e-05: 0.0 .. 1.0 inclusive
float RandomSigned();                         // 2 * RandomUnit() - 1: -1.0 .. 1.0
float RandomRange(float lo, float hi);        // lo + RandomUnit() * (hi - lo)
float RandomAround(float centre, float spread);  // RandomSigned() * spread + centre
