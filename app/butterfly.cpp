// One butterfly of the flock; see butterfly.h for its contract.
#include "app/butterfly.h"

#include <cstdio>

#include "app/garden_parts.h"
#include "engine/engine.h"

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

// Each of 0..9 covers a width of 1 of the range and 10 only 0.5: a draw of 9.8 gives 9, one of
// 10.2 gives 10.
int32_t CButterfly::DrawModelNumber() {
    // 0..10; truncation gives 10 only for the top half of the last step.
    return int32_t(RandomRange(0.0f, 10.5f));
}

// Swapping any two of these draws changes what a seed gives this butterfly and every butterfly
// initialised after it.
void CButterfly::DrawPlacement(SButterflyStart* s) {
    s->position.z = RandomRange(kPlacementMin.z, kPlacementMax.z);
    s->position.y = RandomRange(kPlacementMin.y, kPlacementMax.y);
    s->position.x = RandomRange(kPlacementMin.x, kPlacementMax.x);
    s->wingBeatRate = RandomRange(12.0f, 16.0f);
    s->heading = RandomSigned() * kPi;
}

// Init loads the model between these two draws and the load may draw too, so for one seed this
// placement need not match Init's.
SButterflyStart CButterfly::DrawStart() {
    SButterflyStart s;
    s.modelNumber = DrawModelNumber();
    DrawPlacement(&s);
    return s;
}

CMatrix CButterfly::PlacementTransform(const SButterflyStart& start) {
    return CMatrix::Translation(start.position) * CMatrix::RotationX(kPi / 2.0f) * CMatrix::RotationY(start.heading);
}

// kNeverDecided makes the first Fly call decide and draw a turn budget at once: at running time 0
// the gap is 100000 seconds.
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
        // A centre at x = 50, beyond 43, starts a half turn lasting about 3.14 seconds, unless the
        // two-second turn draw replaces it first.
        if (centre.x < boxMin.x || centre.x > boxMax.x || centre.y < boxMin.y || centre.y > boxMax.y) spin = kPi;
        // The correction survives only into the hold branch below; the wandering branch replaces
        // the whole velocity.
        if (centre.z < boxMin.z) {
            velocity.y = kBandCorrection;
        } else if (centre.z > boxMax.z) {
            velocity.y = -kBandCorrection;
        }
        // Entering sets 5 without a decrement; the held decisions after it take the counter to 4,
        // 3, 2, 1, 0 and -1, so the sixth ends the hold.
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
        // Stamping now rather than adding the period lets decisions drift: after one at 0, frames
        // 0.6 seconds apart decide next at 1.2 and 2.4.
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
    // The whole dt is turned while any budget is left, so it can end below zero: spin 0.05 with dt
    // 0.1 turns 0.1 radians and leaves -0.05.
    move.turn = move.turning ? dt : 0.0f;
    if (move.turning) spin -= dt;
    return move;
}

void CButterfly::Init(CEngine* engineObject) {
    engine = engineObject;
    boxMin = kPlacementMin;
    boxMax = kPlacementMax;
    // The model number is drawn before the load, the rest after it: the
    // model's shaders draw their animations' start frames from the same
    // generator.
    SButterflyStart start;
    start.modelNumber = DrawModelNumber();
    char fileName[kMaxText];
    snprintf(fileName, sizeof(fileName), "butterfly%d.mlf", int(start.modelNumber));
    model = LoadGardenModel(engine, fileName);
    DrawPlacement(&start);
    CModelManager* models = engine->GetModels();
    CModel* m = models->Get(model);
    m->AppendTransform(PlacementTransform(start));
    m->SetAnimationRate(start.wingBeatRate);
    SModelRenderFlags* flags = models->GetFlags(model);
    flags->noDepthWrite = 1;
    flags->translucent = 1;
    flags->twoWindings = 1;
    ResetFlight();
}

void CButterfly::Frame() {
    const CTimer* timer = engine->GetTimer();
    CModel* m = engine->GetModels()->Get(model);
    const SButterflyMove move = Fly(timer->GetFrameTime(), timer->GetElapsed(), m->GetPosition());
    m->AppendTransform(CMatrix::Translation(move.translation));
    if (move.turning) m->AppendTransform(CMatrix::RotationY(move.turn));
}

void CButterfly::Shutdown() {
    // Clearing both makes a repeated Shutdown, or one without Init, release nothing.
    if (engine && model >= 0) engine->GetModels()->Release(model);
    model = -1;
    engine = nullptr;
}
