// The butterfly's start draws, its placement and its flight machine, on the
// engine's real random generator and math, without an engine.
#include "app/butterfly.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr float kTol = 1e-4f;

const CVector3 kInside(0.0f, 50.0f, 20.0f);

// A butterfly as Init leaves it, before its first frame.
CButterfly Fresh() {
    CButterfly b;
    b.ResetFlight();
    return b;
}

// A butterfly in the hold state whose two-second draw is not due at now, so a
// decision at now draws nothing from the generator.
CButterfly Holding(float now, float vertical) {
    CButterfly b = Fresh();
    b.hold = true;
    b.holdCounter = 3;
    b.velocity.y = vertical;
    b.lastDecision = now - 1.5f;
    b.lastSpinDraw = now - 0.5f;
    return b;
}

CVector3 Column(const CMatrix& m, int c) { return CVector3(m.m[c], m.m[4 + c], m.m[8 + c]); }

TEST(ButterflyStart, DrawsInOrderFromTheOneGenerator) {
    SeedRandom(4242);
    const int n = int(RandomRange(0.0f, 10.5f));
    const float z = RandomRange(12.0f, 60.0f);
    const float y = RandomRange(8.0f, 83.0f);
    const float x = RandomRange(-33.0f, 33.0f);
    const float rate = RandomRange(12.0f, 16.0f);
    const float heading = RandomSigned() * kPi;
    const int next = RandomInteger();

    SeedRandom(4242);
    SButterflyStart s = CButterfly::DrawStart();
    EXPECT_EQ(s.modelNumber, n);
    EXPECT_EQ(s.position.z, z);
    EXPECT_EQ(s.position.y, y);
    EXPECT_EQ(s.position.x, x);
    EXPECT_EQ(s.wingBeatRate, rate);
    EXPECT_EQ(s.heading, heading);
    EXPECT_EQ(RandomInteger(), next) << "six draws, no more";
}

TEST(ButterflyStart, ModelTenIsHalfAsLikelyAndEverythingStaysInRange) {
    SeedRandom(1);
    int counts[11] = {};
    const int kStarts = 33000;
    for (int i = 0; i < kStarts; ++i) {
        SButterflyStart s = CButterfly::DrawStart();
        ASSERT_GE(s.modelNumber, 0);
        ASSERT_LE(s.modelNumber, 10);
        ++counts[s.modelNumber];
        ASSERT_TRUE(s.position.x >= -33 && s.position.x <= 33 && s.position.y >= 8 && s.position.y <= 83 &&
                    s.position.z >= 12 && s.position.z <= 60);
        ASSERT_TRUE(s.wingBeatRate >= 12 && s.wingBeatRate <= 16);
        ASSERT_TRUE(std::fabs(s.heading) <= kPi);
    }
    for (int k = 0; k < 10; ++k) EXPECT_NEAR(counts[k], kStarts / 10.5, kStarts / 10.5 * 0.1) << k;
    EXPECT_NEAR(counts[10], kStarts / 21.0, kStarts / 21.0 * 0.15);
}

TEST(ButterflyPlacement, ModelStandsZUpAndFliesAlongItsHeading) {
    SButterflyStart s{3, CVector3(5, 40, 20), 14.0f, 0.7f};
    const CMatrix placed = CButterfly::PlacementTransform(s);
    // The model's origin at the drawn position, its +Y the world's up, its +Z
    // horizontal: towards the camera (-Y) at heading 0, turned about the
    // vertical by the heading.
    const CVector3 origin = placed.TransformPoint(CVector3(0, 0, 0));
    EXPECT_NEAR((origin - s.position).Length(), 0, kTol);
    const CVector3 up = Column(placed, 1), forward = Column(placed, 2);
    EXPECT_NEAR(up.z, 1, kTol);
    EXPECT_NEAR(forward.z, 0, kTol);
    EXPECT_NEAR(std::atan2(forward.y, forward.x), -kPi / 2 + 0.7f, kTol);

    // A frame of flight: 4 units a second forward and the vertical speed up,
    // turning counter-clockwise seen from above.
    CButterfly b = Fresh();
    b.lastDecision = b.lastSpinDraw = 10.0f;   // nothing due
    b.velocity = CVector3(0, -2, 4);
    b.spin = 1.0f;
    const CMatrix flown = placed * b.Fly(0.5f, 10.5f, origin).ToMatrix();
    const CVector3 step = flown.TransformPoint(CVector3(0, 0, 0)) - origin;
    EXPECT_NEAR(step.z, -1.0f, kTol);
    EXPECT_NEAR(std::hypot(step.x, step.y), 2.0f, kTol);
    EXPECT_NEAR(Dot(step, forward), 2.0f, kTol);
    EXPECT_NEAR(Cross(forward, Column(flown, 2)).z, std::sin(0.5f), kTol);
    EXPECT_NEAR(b.spin, 0.5f, kTol);
}

TEST(ButterflyFlight, FrameTimeZeroStillDecidesButNeitherMovesNorTurns) {
    CButterfly b = Fresh();
    SeedRandom(99);
    const float vertical = 2.0f * RandomSigned();
    RandomUnit();   // the hold draw
    const float budget = 2.0f * RandomUnit();

    SeedRandom(99);
    SButterflyMove m = b.Fly(0.0f, 0.0f, kInside);
    EXPECT_EQ(b.lastDecision, 0.0f);
    EXPECT_EQ(b.lastSpinDraw, 0.0f);
    EXPECT_EQ(b.velocity.y, vertical);
    EXPECT_EQ(b.spin, budget) << "no budget spent";
    EXPECT_EQ(m.translation.Length(), 0.0f);
    EXPECT_EQ(m.turn, 0.0f);

    // Strictly more than a second (two for the turn draw) must pass.
    b.Fly(0.0f, 1.0f, kInside);
    EXPECT_EQ(b.lastDecision, 0.0f);
    b.Fly(0.0f, 1.25f, kInside);
    EXPECT_EQ(b.lastDecision, 1.25f);
    b.Fly(0.0f, 2.0f, kInside);
    EXPECT_EQ(b.lastSpinDraw, 0.0f);
    b.Fly(0.0f, 2.5f, kInside);
    EXPECT_EQ(b.lastSpinDraw, 2.5f);
    EXPECT_EQ(b.lastDecision, 2.5f);
}

TEST(ButterflyFlight, BoxFacesCountAsInside) {
    const CVector3 lo = CButterfly::kFlightMin, hi = CButterfly::kFlightMax;
    const float nudge = 0.01f;
    const struct {
        const char* name;
        CVector3    centre;
        bool        halfTurn;
        float       vertical;   // after the decision; 0.5 is the speed held
    } cases[] = {
        {"inside", kInside, false, 0.5f},
        {"on the low corner", lo, false, 0.5f},
        {"on the high corner", hi, false, 0.5f},
        {"west of the box", CVector3(lo.x - nudge, 50, 20), true, 0.5f},
        {"east of the box", CVector3(hi.x + nudge, 50, 20), true, 0.5f},
        {"in front of the box", CVector3(0, lo.y - nudge, 20), true, 0.5f},
        {"behind the box", CVector3(0, hi.y + nudge, 20), true, 0.5f},
        {"below the band", CVector3(0, 50, lo.z - nudge), false, 3.0f},
        {"above the band", CVector3(0, 50, hi.z + nudge), false, -3.0f},
        {"outside everywhere", CVector3(-60, 100, 40), true, -3.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CButterfly b = Holding(50.0f, 0.5f);
        SeedRandom(5);
        const int next = RandomInteger();
        SeedRandom(5);
        SButterflyMove m = b.Fly(0.0f, 50.0f, c.centre);
        EXPECT_EQ(b.lastDecision, 50.0f);
        EXPECT_EQ(b.spin, c.halfTurn ? kPi : 0.0f);
        EXPECT_EQ(m.turning, c.halfTurn);
        EXPECT_EQ(b.velocity.y, c.vertical);
        EXPECT_EQ(b.velocity.z, 4.0f);
        EXPECT_EQ(RandomInteger(), next) << "a hold decision draws nothing";
    }
}

TEST(ButterflyFlight, TurnDrawInTheSameFrameReplacesTheHalfTurn) {
    const CVector3 outside(60, 50, 20);
    // Only the decision due: the half turn, less this frame's turn.
    CButterfly only = Holding(10.0f, 0.0f);
    only.Fly(0.1f, 10.0f, outside);
    EXPECT_NEAR(only.spin, kPi - 0.1f, kTol);

    // Both due: the turn draw comes after the decision and wins.
    CButterfly both = Holding(10.0f, 0.0f);
    both.lastSpinDraw = 7.5f;
    SeedRandom(31);
    const float budget = 2.0f * RandomUnit();
    SeedRandom(31);
    SButterflyMove m = both.Fly(0.1f, 10.0f, outside);
    EXPECT_EQ(both.lastSpinDraw, 10.0f);
    EXPECT_NEAR(both.spin, budget - 0.1f, kTol);
    EXPECT_TRUE(m.turning);
    EXPECT_EQ(m.turn, 0.1f);

    // A budget spent down to nothing stops the turn; the last frame may overshoot.
    CButterfly spent = Holding(10.0f, 0.0f);
    spent.lastDecision = 10.0f;
    spent.spin = 0.05f;
    EXPECT_TRUE(spent.Fly(0.1f, 10.1f, kInside).turning);
    EXPECT_NEAR(spent.spin, -0.05f, kTol);
    EXPECT_FALSE(spent.Fly(0.1f, 10.2f, kInside).turning);
}

TEST(ButterflyFlight, HoldLastsSixDecisionsAndKeepsTheVerticalSpeed) {
    CButterfly b = Fresh();
    SeedRandom(2024);
    std::vector<bool> heldAtDecision;
    float now = 0.0f;
    for (int i = 0; i < 600; ++i, now += 1.01f) {
        const bool held = b.hold;
        const float vertical = b.velocity.y;
        b.Fly(0.02f, now, kInside);
        ASSERT_EQ(b.lastDecision, now);
        if (held) {
            EXPECT_EQ(b.velocity.y, vertical) << "decision " << i;
        }
        heldAtDecision.push_back(held);
    }
    // Every hold, entered by a wander decision, spans exactly six decisions.
    int holds = 0;
    for (size_t i = 0; i < heldAtDecision.size();) {
        if (!heldAtDecision[i]) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < heldAtDecision.size() && heldAtDecision[end]) ++end;
        if (end < heldAtDecision.size()) {
            EXPECT_EQ(end - i, 6u) << "hold starting at decision " << i;
            ++holds;
        }
        i = end;
    }
    EXPECT_GT(holds, 20);
    EXPECT_FALSE(heldAtDecision[0]);
}

}  // namespace
