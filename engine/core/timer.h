#pragma once
// CTimer: the engine's frame clock.
//
// It reads the monotonic clock (nanoseconds, so the frequency is 1e9 ticks per
// second) and keeps two numbers that every manager reads during a frame: the
// frame time, the step animation advances by, and the elapsed time since Init.
// The engine calls Update once at the very end of each frame, also while the
// engine is stopped, so all managers see the same frame time within a frame.
//
// Frame time = min(step, 0.1 s) * engine speed, 0 until the first Update; the
// cap comes before the speed, so speed 2 can give 0.2. A speed below 0 (or
// not a number) counts as 0, so the frame time is never negative. Elapsed time is the sum
// of the uncapped steps. With a fixed step set (above 0), each Update uses that
// step in place of the measured one, for reproducible runs; the clock is still
// read so that switching the fixed step off measures from the last Update.
// The timer owns no tables, reports nothing and needs no shut-down.

#include <cstdint>

class CTimer {
public:
                CTimer();

    // Reads the clock: frame time and elapsed time become 0.
    void        Init();
    // Init with a given counter reading instead of the clock.
    void        InitWithCount(int64_t count);

    // Measures the step since the previous update; engineSpeed points at the
    // engine speed ("t_engine_speed") and must not be null.
    void        Update(const float* engineSpeed);
    // Update with a given counter reading instead of the clock.
    void        UpdateWithCount(int64_t count, const float* engineSpeed);

    // Seconds each Update uses in place of the measured step; 0 or less
    // measures real time again.
    void        SetFixedStep(float seconds);

    // Seconds to advance animation by in this frame.
    float       GetFrameTime() const { return frameTime; }
    // Seconds since Init, the sum of all steps.
    float       GetElapsed() const { return elapsed; }

    int64_t     frequency;   // counter ticks per second
    int64_t     lastCount;   // counter at the previous update (at Init: at Init)
    float       elapsed;     // seconds since Init, uncapped
    float       frameTime;   // capped step times the engine speed
    float       fixedStep;   // seconds per update when above 0; 0 = measure
};
