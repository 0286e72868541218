#pragma once
// The fixed parts of the garden scene: its ground and its sky.
//
// Each part holds the engine and the handles (slot numbers) it allocated in
// the engine's managers; the managers own the cameras, models and flares. Init
// allocates and sets up, Shutdown releases every handle and leaves the part as
// constructed, so it is safe after an Init that never ran or was cut short.
// Nothing here reports: a model or flare file that cannot be loaded is the
// loader's error and leaves the built-in cube or the empty flare in its slot.
//
// World Z is up; the scene's camera looks along +Y over the garden.

#include <cstdint>

#include "engine/core/math.h"

class CEngine;

// Allocates a model slot and loads "Data\\Models\\<fileName>" into it (as one
// octree node); the handle.
int32_t LoadGardenModel(CEngine* engine, const char* fileName);

// The ground: an opaque floor and a translucent, unlit grass layer that sways
// slowly.
class CGardenGround {
public:
    static constexpr float kGrassFramesPerSecond = 0.1f;

             CGardenGround();
    void     Init(CEngine* engine);
    void     Shutdown();

    CEngine* engine;
    int32_t  grass;    // model handles, -1 when none
    int32_t  floor;
};

// The sky: a still outer layer sky_1, a translucent inner layer sky_0 that
// turns slowly about the vertical, and the sun's lens flare.
class CGardenSky {
public:
    static constexpr float    kInnerTurnRate = 0.005f;            // radians per second of frame time
    static constexpr CVector3 kSunDirection = CVector3(5.0f, 83.0f, -17.0f);

             CGardenSky();
    void     Init(CEngine* engine);
    // Turns the inner layer by the frame's scaled frame time.
    void     Frame();
    void     Shutdown();

    CEngine* engine;
    int32_t  sky0;     // model handles, -1 when none
    int32_t  sky1;
    int32_t  sunFlare; // lens flare handle, -1 when none
};
