#pragma once
// One butterfly of the garden's flock: an animated model of its own that
// wanders through a box of air in front of the camera.
//
// The scene owns 24 of them and calls Init, Frame and Shutdown on each in
// array order. Init draws, from the engine's one random generator and in this
// order, the model number (0..10, 10 with half the chance of the others), the
// position z, y, x inside the placement box, the wing-beat rate (12..16 frames
// per second) and the heading; so a seeded generator replays the whole flock.
//
// Flight works on the model's own frame: after placement its +Y axis is the
// world's up and its +Z axis the horizontal flying direction, so velocity.y is
// the vertical speed and velocity.z the forward speed. Every frame the
// butterfly moves by velocity x frame time and, while its turn budget lasts,
// turns at 1 radian per second about its up axis. Once a second of running
// time it decides, from the model's world centre: outside the flight box's x
// or y extent it starts a half turn (the box's faces count as inside); in the
// hold state it keeps its vertical speed, or climbs or sinks at 3 units per
// second when outside the box's height band, for six decisions; otherwise it
// draws a vertical speed in [-2, 2] and enters the hold with a chance of one in
// four. Every two seconds it draws a fresh turn budget in [0, 2] radians,
// which replaces any half turn. Frame time 0 stops the move and the turn but
// not the decisions.
//
// The world centre is the model manager's, refreshed only while the model is
// in view: an out-of-view butterfly keeps flying and decides on the last
// centre seen. The record owns its model slot; nothing here reports.

#include <cstdint>

#include "engine/core/math.h"

class CEngine;

// What Init draws, in drawing order.
struct SButterflyStart {
    int32_t  modelNumber;    // names "butterfly%d.mlf", 0..10
    CVector3 position;       // inside the placement box (drawn z, y, x)
    float    wingBeatRate;   // animation frames per second
    float    heading;        // radians about the up axis, -pi..pi
};

// The transform one frame of flight appends to the model, in its own frame.
struct SButterflyMove {
    CVector3 translation;    // velocity x frame time
    bool     turning;        // a turn budget was left at the start of the frame
    float    turn;           // radians about the model's +Y axis when turning

    // Translation, then the turn: the matrix to append.
    CMatrix  ToMatrix() const;
};

class CButterfly {
public:
    static constexpr CVector3 kPlacementMin = CVector3(-33.0f, 8.0f, 12.0f);
    static constexpr CVector3 kPlacementMax = CVector3(33.0f, 83.0f, 60.0f);
    static constexpr CVector3 kFlightMin = CVector3(-43.0f, 18.0f, 12.0f);
    static constexpr CVector3 kFlightMax = CVector3(43.0f, 93.0f, 30.0f);
    static constexpr float    kCruiseSpeed = 4.0f;       // forward, units per second
    static constexpr float    kStartClimb = 1.5f;        // vertical speed before the first decision
    static constexpr float    kBandCorrection = 3.0f;    // vertical speed back into the height band
    static constexpr float    kDecisionPeriod = 1.0f;    // seconds between decisions
    static constexpr float    kSpinPeriod = 2.0f;        // seconds between turn draws
    static constexpr int32_t  kHoldDecisions = 5;        // counter on entering the hold
    static constexpr float    kNeverDecided = -100000.0f;

                   CButterfly();

    // Chooses, loads and places the model.
    void           Init(CEngine* engine);
    // One frame of flight on the engine's timer and the model's world centre.
    void           Frame();
    // Releases the model slot; safe after an Init that never ran.
    void           Shutdown();

    // The first draw: the model number.
    static int32_t DrawModelNumber();
    // The draws after the model's load, in order: z, y, x, wing-beat rate,
    // heading.
    static void    DrawPlacement(SButterflyStart* start);
    // Both, one after the other.
    static SButterflyStart DrawStart();
    // The transform placing a freshly loaded model (identity matrix) at start:
    // translation, the Y-up model turned Z-up, then the heading.
    static CMatrix PlacementTransform(const SButterflyStart& start);
    // Puts the flight state where Init leaves it (flight box, timers never
    // fired, wander, climbing gently, no turn budget).
    void           ResetFlight();
    // One frame of the flight machine: decisions at running time now (seconds)
    // on the world centre given, then the move and turn for dt seconds.
    SButterflyMove Fly(float dt, float now, const CVector3& centre);

    CEngine*       engine;
    int32_t        model;          // model manager slot, -1 when none
    CVector3       boxMin;         // lower corner of the box to stay in
    CVector3       boxMax;         // upper corner
    float          lastDecision;   // running time of the last decision
    CVector3       velocity;       // model frame: x 0, y vertical, z forward
    bool           hold;           // keeping the vertical speed
    int32_t        holdCounter;    // decisions left in the hold
    float          lastSpinDraw;   // running time of the last turn draw
    float          spin;           // turn budget left, radians
};
