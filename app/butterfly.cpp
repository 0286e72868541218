// One butterfly of the flock; see butterfly.h for its contract.
#include "app/butterfly.h"

CMatrix SButterflyMove::ToMatrix() const {
    CMatrix m = CMatrix::Translation(translation);
    if (turning) m *= CMatrix::RotationY(turn);
    return m;
}

CButterfly::CButterfly()
    : engine(nullptr),
      model(-1),
      boxMin(0.0f),
      boxMax(0.0f),
      lastDecision(0.0f),
      velocity(0.0f),
      hold(false),
      holdCounter(0),
      lastSpinDraw(0.0f),
      spin(0.0f) {}

SButterflyStart CButterfly::DrawStart() {
    SButterflyStart s;
    // 0..10; truncation gives 10 only for the top half of the last step.
    s.modelNumber = int32_t(RandomRange(0.0f, 10.5f));
    s.position.z = RandomRange(kPlacementMin.z, kPlacementMax.z);
    s.position.y = RandomRange(kPlacementMin.y, kPlacementMax.y);
    s.position.x = RandomRange(kPlacementMin.x, kPlacementMax.x);
    s.wingBeatRate = RandomRange(12.0f, 16.0f);
    s.heading = RandomSigned() * kPi;
    return s;
}

CMatrix CButterfly::PlacementTransform(const SButterflyStart& start) {
    return CMatrix::Translation(start.position) * CMatrix::RotationX(kPi / 2.0f) * CMatrix::RotationY(start.heading);
}

void CButterfly::ResetFlight() {
    boxMin = kFlightMin;
    boxMax = kFlightMax;
    velocity = CVector3(0.0f, kStartClimb, kCruiseSpeed);
    lastDecision = kNeverDecided;
    lastSpinDraw = kNeverDecided;
    hold = false;
    holdCounter = 0;
    spin = 0.0f;
}

SButterflyMove CButterfly::Fly(float dt, float now, const CVector3& centre) {
    // Once a second: back into the box, and the vertical speed.
    if (now - lastDecision > kDecisionPeriod) {
        if (centre.x < boxMin.x || centre.x > boxMax.x || centre.y < boxMin.y || centre.y > boxMax.y) spin = kPi;
        if (centre.z < boxMin.z) {
            velocity.y = kBandCorrection;
        } else if (centre.z > boxMax.z) {
            velocity.y = -kBandCorrection;
        }
        if (hold) {
            velocity = CVector3(0.0f, velocity.y, kCruiseSpeed);
            --holdCounter;
        } else {
            velocity = CVector3(0.0f, 2.0f * RandomSigned(), kCruiseSpeed);
            if (RandomUnit() > 0.75f) {
                hold = true;
                holdCounter = kHoldDecisions;
            }
        }
        if (holdCounter < 0) hold = false;
        lastDecision = now;
    }
    // Every two seconds a fresh turn budget, replacing any half turn.
    if (now - lastSpinDraw > kSpinPeriod) {
        spin = 2.0f * RandomUnit();
        lastSpinDraw = now;
    }
    SButterflyMove move;
    move.translation = velocity * dt;
    move.turning = spin > 0.0f;
    move.turn = move.turning ? dt : 0.0f;
    if (move.turning) spin -= dt;
    return move;
}
