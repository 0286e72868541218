/*
 * Unit tests for the engine's math header: vector arithmetic and length setting, the 4x4 matrix
 * builders with their layout and product order, planes built from points, a normal or
 * coefficients, ray hits, scalar helpers, and the seeded random generator. Vectors are compared
 * within a fixed tolerance and matrices element by element, and Counting gives matrices whose
 * sixteen elements all differ so that swapped indices show. The random tests depend on call order:
 * each reseeds before it draws, because every draw advances the one state that SeedRandom sets.
 */
#include "engine/core/math.h"

#include <climits>
#include <cmath>

#include <gtest/gtest.h>

namespace {

// Absolute tolerance for near checks, so float rounding in rotations by kPi passes, where a
// quarter turn leaves about 1e-8 instead of an exact 0.
constexpr float kTol = 1e-5f;

void ExpectVec(const CVector3& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, kTol);
    EXPECT_NEAR(v.y, y, kTol);
    EXPECT_NEAR(v.z, z, kTol);
}

// Float equality within a few units in the last place, reporting the index so a transposed or
// shifted element is named.
void ExpectSameMatrix(const CMatrix& a, const CMatrix& b) {
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(a.m[i], b.m[i]) << "element " << i;
}

// A matrix with sixteen different elements, so swapped indices show.
CMatrix Counting(float base) {
    CMatrix r;
    // Counting(0) holds 0..15, so row r is 4r..4r+3 and any element's value gives its index.
    for (int i = 0; i < 16; ++i) r.m[i] = base + float(i);
    return r;
}

TEST(Vector3, ArithmeticAndProducts) {
    const CVector3 a(1, 2, 3), b(4, -5, 6);
    ExpectVec(a + b, 5, -3, 9);
    ExpectVec(a - b, -3, 7, -3);
    ExpectVec(-a, -1, -2, -3);
    ExpectVec(a * 2.0f, 2, 4, 6);
    ExpectVec(b / 2.0f, 2, -2.5f, 3);
    ExpectVec(CVector3(7.0f), 7, 7, 7);
    ExpectVec(MultiplyComponents(a, b), 4, -10, 18);
    EXPECT_FLOAT_EQ(Dot(a, b), 4 - 10 + 18);
    ExpectVec(Cross(CVector3(1, 0, 0), CVector3(0, 1, 0)), 0, 0, 1);
    ExpectVec(Cross(a, b), 2 * 6 - 3 * -5, 3 * 4 - 1 * 6, 1 * -5 - 2 * 4);
    EXPECT_FLOAT_EQ(CVector3(3, 0, 4).Length(), 5);

    CVector3 c = a;
    c += b;
    ExpectVec(c, 5, -3, 9);
    c *= 2.0f;
    ExpectVec(c, 10, -6, 18);
    c /= 4.0f;
    ExpectVec(c, 2.5f, -1.5f, 4.5f);
}

TEST(Vector3, SetLengthAndNormalize) {
    // The length becomes the target, whatever it was.
    CVector3 v(3, 0, 4);
    // Length 5 to 2 scales each component by 2/5: (3,0,4) becomes (1.2,0,1.6); going on to 10
    // scales by 5 to (6,0,8).
    v.SetLength(2);
    ExpectVec(v, 1.2f, 0, 1.6f);
    v.SetLength(10);
    ExpectVec(v, 6, 0, 8);

    CVector3 zero(0.0f);
    zero.Normalize();
    ExpectVec(zero, 0, 0, 0);
    zero.SetLength(0);  // 0 / 0 must not turn it into NaNs
    ExpectVec(zero, 0, 0, 0);

    // Length / target = 1e-6 is below the tolerance: unchanged.
    CVector3 tiny(1e-6f, 0, 0);
    tiny.SetLength(1);
    EXPECT_EQ(tiny.x, 1e-6f);
    // Same ratio the other way: target 1e7 over length 10 is also 1e6 apart, so the vector stays
    // as it is.
    CVector3 big(10, 0, 0);
    big.SetLength(1e7f);
    EXPECT_EQ(big.x, 10.0f);

    const CVector3 w(0, -2, 0);
    ExpectVec(w.Normalized(), 0, -1, 0);
    // Normalized returns a new vector and leaves w at length 2, unlike Normalize, which changes
    // its own object.
    ExpectVec(w, 0, -2, 0);
}

TEST(Vector2AndColor, Operations) {
    const CVector2 a(3, 4), b(1, 6);
    const CVector2 d = a - b;
    EXPECT_FLOAT_EQ(d.x, 2);
    EXPECT_FLOAT_EQ(d.y, -2);
    const CVector2 s = a * 0.5f;
    EXPECT_FLOAT_EQ(s.x, 1.5f);
    EXPECT_FLOAT_EQ(s.y, 2);
    EXPECT_TRUE(a.AllLessOrEqual(a));
    EXPECT_TRUE(CVector2(1, 4).AllLessOrEqual(a));
    EXPECT_FALSE(a.AllLessOrEqual(b));   // x greater
    EXPECT_FALSE(b.AllLessOrEqual(a));   // y greater

    const CColor c(0.1f, 0.2f, 0.3f, 0.4f);
    // The four channels sit one after another in r, g, b, a order, so the pointer can be read as a
    // four-float array.
    const float* p = c.AsArray();
    EXPECT_EQ(p[0], 0.1f);
    EXPECT_EQ(p[1], 0.2f);
    EXPECT_EQ(p[2], 0.3f);
    EXPECT_EQ(p[3], 0.4f);
}

// The axis table is usable in constant expressions.
static_assert(kAxes[0].x == -1 && kAxes[1].x == 1 && kAxes[2].y == -1 && kAxes[3].y == 1 &&
              kAxes[4].z == -1 && kAxes[5].z == 1);
static_assert(kAxes[0].y == 0 && kAxes[0].z == 0 && kAxes[5].x == 0 && kAxes[5].y == 0);

TEST(Matrix, BuildersLayout) {
    const CMatrix id = CMatrix::Identity();
    // The ones sit at 0, 5, 10 and 15, every fifth element, which is the diagonal of a 4x4 stored
    // in sixteen floats.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(id.m[i], (i == 0 || i == 5 || i == 10 || i == 15) ? 1.0f : 0.0f);

    const CMatrix t = CMatrix::Translation(CVector3(1, 2, 3));
    // The offset goes in elements 3, 7 and 11, the last column of a row-major matrix, and the
    // bottom row stays 0,0,0,1.
    EXPECT_EQ(t.m[3], 1.0f);
    EXPECT_EQ(t.m[7], 2.0f);
    EXPECT_EQ(t.m[11], 3.0f);
    EXPECT_EQ(t.m[12], 0.0f);
    EXPECT_EQ(t.m[15], 1.0f);

    const CMatrix s = CMatrix::Scaling(CVector3(2, 3, 4));
    ExpectVec(s.TransformPoint(CVector3(1, 1, 1)), 2, 3, 4);
    EXPECT_EQ(s.m[15], 1.0f);
}

TEST(Matrix, RightHandedRotations) {
    // A quarter turn is right-handed about each axis: about Z, X goes to Y; about X, Y goes to Z;
    // about Y, Z goes to X; the next three lines check the second axis goes to minus the first.
    const float q = kPi / 2;
    ExpectVec(CMatrix::RotationZ(q).TransformPoint(CVector3(1, 0, 0)), 0, 1, 0);
    ExpectVec(CMatrix::RotationX(q).TransformPoint(CVector3(0, 1, 0)), 0, 0, 1);
    ExpectVec(CMatrix::RotationY(q).TransformPoint(CVector3(0, 0, 1)), 1, 0, 0);
    ExpectVec(CMatrix::RotationZ(q).TransformPoint(CVector3(0, 1, 0)), -1, 0, 0);
    ExpectVec(CMatrix::RotationX(q).TransformPoint(CVector3(0, 0, 1)), 0, -1, 0);
    ExpectVec(CMatrix::RotationY(q).TransformPoint(CVector3(1, 0, 0)), 0, 0, -1);
    // Each rotation leaves its own axis alone.
    ExpectVec(CMatrix::RotationZ(0.7f).TransformPoint(CVector3(0, 0, 2)), 0, 0, 2);
    ExpectVec(CMatrix::RotationX(0.7f).TransformPoint(CVector3(2, 0, 0)), 2, 0, 0);
    ExpectVec(CMatrix::RotationY(0.7f).TransformPoint(CVector3(0, 2, 0)), 0, 2, 0);
}

TEST(Matrix, ProductOrder) {
    const CMatrix t = CMatrix::Translation(CVector3(1, 2, 3));
    const CMatrix s = CMatrix::Scaling(CVector3(2, 2, 2));
    // The right-hand factor acts first: t*s scales (1,1,1) to (2,2,2), then moves it to (3,4,5);
    // s*t moves it to (2,3,4), then scales it to (4,6,8).
    ExpectVec((t * s).TransformPoint(CVector3(1, 1, 1)), 3, 4, 5);
    ExpectVec((s * t).TransformPoint(CVector3(1, 1, 1)), 4, 6, 8);

    // Row-by-column against a product worked out by hand.
    const CMatrix a = Counting(0), b = Counting(1);
    const CMatrix p = a * b;
    // Row 0 of a is 0,1,2,3; column 0 of b is 1,5,9,13; column 3 is 4,8,12,16.
    EXPECT_FLOAT_EQ(p.m[0], 0 * 1 + 1 * 5 + 2 * 9 + 3 * 13);
    EXPECT_FLOAT_EQ(p.m[3], 0 * 4 + 1 * 8 + 2 * 12 + 3 * 16);
    // Row 3 of a is 12..15; column 1 of b is 2,6,10,14.
    EXPECT_FLOAT_EQ(p.m[13], 12 * 2 + 13 * 6 + 14 * 10 + 15 * 14);
}

TEST(Matrix, ProductIntoOperandAndInPlaceForms) {
    const CMatrix a = Counting(0), b = Counting(1);
    const CMatrix expected = a * b;

    // Each form writes the product into a matrix that is also an operand, so the result must match
    // a product kept in a separate matrix.
    CMatrix left = a;
    left = left * b;
    ExpectSameMatrix(left, expected);
    CMatrix right = b;
    right = a * right;
    ExpectSameMatrix(right, expected);
    CMatrix self = a;
    self = self * self;
    ExpectSameMatrix(self, a * a);
    CMatrix inPlace = a;
    inPlace *= b;
    ExpectSameMatrix(inPlace, expected);

    const CVector3 v(1, -2, 0.5f);
    CMatrix m = a;
    // Translate, RotateX and RotateZ multiply on the right, m = m * builder, so the new step
    // applies to points before what m already held.
    m.Translate(v);
    ExpectSameMatrix(m, a * CMatrix::Translation(v));
    m = a;
    m.RotateX(0.3f);
    ExpectSameMatrix(m, a * CMatrix::RotationX(0.3f));
    m = a;
    m.RotateZ(-1.1f);
    ExpectSameMatrix(m, a * CMatrix::RotationZ(-1.1f));
}

TEST(Matrix, Transpose) {
    const CMatrix a = Counting(0);
    CMatrix t = a;
    // Element r,c of the result is element c,r of the original; transposing twice gives back a.
    t.Transpose();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(t.m[4 * r + c], a.m[4 * c + r]);
    t.Transpose();
    ExpectSameMatrix(t, a);
}

TEST(Plane, Constructors) {
    const CPlane p(CVector3(0, 0, 0), CVector3(1, 0, 0), CVector3(0, 1, 0));
    ExpectVec(p.normal, 0, 0, 1);
    EXPECT_NEAR(p.d, 0, kTol);
    // Distance is signed: dot(normal, point) + d, positive on the side the normal faces.
    EXPECT_NEAR(p.Distance(CVector3(0, 0, 5)), 5, kTol);
    EXPECT_NEAR(p.Distance(CVector3(3, -4, -2)), -2, kTol);

    // Clockwise seen from +Z: the normal points away from the viewer.
    const CPlane cw(CVector3(0, 0, 1), CVector3(0, 2, 1), CVector3(2, 0, 1));
    ExpectVec(cw.normal, 0, 0, -1);
    EXPECT_NEAR(cw.d, 1, kTol);

    // The normal (0,0,2) is scaled to unit length and d is minus its dot with the point (7,8,3),
    // which is -3.
    const CPlane np(CVector3(0, 0, 2), CVector3(7, 8, 3));
    ExpectVec(np.normal, 0, 0, 1);
    EXPECT_NEAR(np.d, -3, kTol);

    // All four coefficients are divided by the normal's length 5: (0,3,4,10) becomes
    // (0,0.6,0.8,2).
    const CPlane fp(0, 3, 4, 10);
    ExpectVec(fp.normal, 0, 0.6f, 0.8f);
    EXPECT_NEAR(fp.d, 2, kTol);
}

TEST(Plane, TinyNormalStaysUnnormalised) {
    // Sides of 1e-3 give a cross product of length 1e-6; each form keeps so short a normal and its
    // d unscaled rather than dividing by nearly zero.
    const CPlane three(CVector3(0, 0, 0), CVector3(1e-3f, 0, 0), CVector3(0, 1e-3f, 0));
    EXPECT_FLOAT_EQ(three.normal.z, 1e-6f);
    const CPlane np(CVector3(0, 2e-6f, 0), CVector3(0, 1, 0));
    EXPECT_FLOAT_EQ(np.normal.y, 2e-6f);
    EXPECT_FLOAT_EQ(np.d, -2e-6f);
    const CPlane fp(1e-6f, 0, 0, 5);
    EXPECT_FLOAT_EQ(fp.normal.x, 1e-6f);
    EXPECT_FLOAT_EQ(fp.d, 5);
}

TEST(Plane, IntersectRay) {
    // The ground plane z = 0, normal up; t is measured in lengths of the direction, so (0,0,-2)
    // from z = 5 gives 2.5.
    const CPlane ground(CVector3(0, 0, 1), CVector3(0, 0, 0));
    struct Case {
        const char* name;
        CVector3 origin, direction;
        bool hit;
        float t;
    } cases[] = {
        {"towards", {1, 2, 5}, {0, 0, -1}, true, 5},
        {"towards, long direction", {0, 0, 5}, {0, 0, -2}, true, 2.5f},
        {"from below", {0, 0, -4}, {0, 0, 1}, true, 4},
        {"away", {0, 0, 5}, {0, 0, 1}, false, -5},
        {"starts on plane", {3, 3, 0}, {0, 0, 1}, false, 0},
    };
    for (const Case& c : cases) {
        // Preset so each case shows whether t is written: a ray pointing away is not a hit yet
        // still reports -5, and one starting on the plane reports 0 and no hit.
        float t = 123;
        EXPECT_EQ(ground.IntersectRay(CRay(c.origin, c.direction), t), c.hit) << c.name;
        EXPECT_NEAR(t, c.t, kTol) << c.name;
    }

    float t = 123;
    // A direction with no Z part is parallel to the plane, so no hit and no t.
    EXPECT_FALSE(ground.IntersectRay(CRay(CVector3(0, 0, 5), CVector3(1, 1, 0)), t));
    EXPECT_EQ(t, 123);  // parallel: t untouched
}

TEST(Ray, NormalizeDirectionOnRequest) {
    // The constructor keeps the direction's length; only NormalizeDirection makes it unit, and it
    // leaves the origin where it was.
    CRay r(CVector3(1, 2, 3), CVector3(0, 4, 0));
    ExpectVec(r.direction, 0, 4, 0);
    r.NormalizeDirection();
    ExpectVec(r.direction, 0, 1, 0);
    ExpectVec(r.origin, 1, 2, 3);
}

TEST(Scalar, Clamp) {
    // When lo exceeds hi, lo wins: 1 in [3,2] gives 3, as 0.5 in [2,1] gives 2 below.
    struct { int v, lo, hi, want; } ints[] = {
        {5, 0, 2, 2}, {-1, 0, 2, 0}, {1, 0, 2, 1}, {1, 3, 2, 3}, {INT_MIN, -5, 5, -5},
    };
    for (const auto& c : ints) EXPECT_EQ(Clamp(c.v, c.lo, c.hi), c.want) << c.v << " " << c.lo << " " << c.hi;
    EXPECT_EQ(Clamp(1.5f, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(Clamp(-0.25f, 0.0f, 1.0f), 0.0f);
    EXPECT_EQ(Clamp(0.25f, 0.0f, 1.0f), 0.25f);
    EXPECT_EQ(Clamp(0.5f, 2.0f, 1.0f), 2.0f);
}

TEST(Scalar, NearestPowerOfTwo) {
    // Rounds to the closer power: 3 and 5 both go to 4, ties such as 6 and 384 go up, zero and
    // negatives give 0, and INT_MAX stops at 2^30.
    struct { int n, want; } cases[] = {
        {1, 1}, {2, 2}, {3, 4}, {5, 4}, {6, 8}, {7, 8}, {12, 16}, {300, 256}, {384, 512},
        {1024, 1024}, {0, 0}, {-7, 0}, {INT_MIN, 0},
        {1 << 30, 1 << 30}, {INT_MAX, 1 << 30},  // no int holds 2^31
    };
    for (const auto& c : cases) EXPECT_EQ(NearestPowerOfTwo(c.n), c.want) << c.n;
}

// The state that produces `state` on the next draw: the step run backwards
// with the inverse of 214013 modulo 2^32.
constexpr uint32_t kInverseMultiplier = 3115528533u;
static_assert(uint32_t(214013u * kInverseMultiplier) == 1u);
// Undoes state*214013 + 2531011: subtract the increment, then multiply by the inverse, with
// unsigned wraparound doing the modulo 2^32.
uint32_t SeedBefore(uint32_t state) { return (state - 2531011u) * kInverseMultiplier; }

TEST(Random, GeneratorSequence) {
    // State 1 -> 214013 + 2531011 = 2745024, >> 16 = 41; and so on.
    SeedRandom(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
    for (int want : expected) EXPECT_EQ(RandomInteger(), want);

    // Reseeding replays the sequence.
    SeedRandom(1);
    EXPECT_EQ(RandomInteger(), 41);
    // Only the top bit of the low 16 is dropped: state 0 gives 2531011 >> 16 = 38.
    SeedRandom(0);
    EXPECT_EQ(RandomInteger(), 38);
}

TEST(Random, UnitEndsAndDerivedFunctions) {
    // Next state 0 gives raw 0 and 0x7FFF0000 gives raw 32767, so RandomUnit divides by 32767 and
    // reaches both 0 and 1 exactly.
    SeedRandom(SeedBefore(0));  // raw value 0
    EXPECT_EQ(RandomUnit(), 0.0f);
    SeedRandom(SeedBefore(0x7FFF0000u));  // raw value 32767
    EXPECT_EQ(RandomUnit(), 1.0f);

    SeedRandom(SeedBefore(0));
    // RandomSigned maps the unit value to 2u - 1, and RandomAround(5,2) to 5 + 2 times that, from
    // 3 to 7.
    EXPECT_EQ(RandomSigned(), -1.0f);
    SeedRandom(SeedBefore(0x7FFF0000u));
    EXPECT_EQ(RandomSigned(), 1.0f);
    SeedRandom(SeedBefore(0x7FFF0000u));
    EXPECT_FLOAT_EQ(RandomAround(5, 2), 7);
    SeedRandom(SeedBefore(0));
    EXPECT_FLOAT_EQ(RandomAround(5, 2), 3);
    SeedRandom(SeedBefore(0x7FFF0000u));
    EXPECT_FLOAT_EQ(RandomRange(12, 16), 16);

    // Seed 1 draws 41, 18467, 6334: 41/32767 = 0.0012513, 18467/32767 = 0.5635853,
    // 6334/32767 = 0.1933049.
    SeedRandom(1);
    EXPECT_NEAR(RandomRange(10, 20), 10.012513f, 1e-5f);
    // Each call takes the next draw in turn: 2 * 0.5635853 - 1 = 0.1271706.
    EXPECT_NEAR(RandomSigned(), 0.1271706f, 1e-5f);
    EXPECT_NEAR(RandomAround(-1, 4), -1 + 4 * (2 * 0.1933049f - 1), 1e-5f);
}

}  // namespace
