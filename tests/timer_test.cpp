/*
 * Drives CTimer with counter values the test picks, through InitWithCount and UpdateWithCount, and
 * once with the real clock through Init and Update. The frame time is the step capped at 0.1 s and
 * then multiplied by the speed, never below zero. The elapsed time adds up each whole step,
 * uncapped and unscaled. A fixed step replaces the measured one while it is set, and Init clears
 * both values.
 */
#include "engine/core/timer.h"

#include "engine/platform/sys_time.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The expectations assume the counter runs at a billion ticks per second, so a step of kSecond
// ticks reads as 1.0 s.
constexpr int64_t kSecond = 1000000000;  // counter ticks
constexpr int64_t kMs = kSecond / 1000;

TEST(Timer, ZeroBeforeFirstUpdate) {
    CTimer timer;
    EXPECT_EQ(timer.GetFrameTime(), 0.0f);
    EXPECT_EQ(timer.GetElapsed(), 0.0f);
    timer.Init();
    EXPECT_EQ(timer.GetFrameTime(), 0.0f);
    EXPECT_EQ(timer.GetElapsed(), 0.0f);
}

// The order matters in the second case: 2 s is capped to 0.1 s and then doubled to 0.2. Scaling
// first would give 4 s, which the cap would cut to 0.1.
TEST(Timer, StepCappedThenScaled) {
    struct {
        const char* name;
        int64_t step;
        float speed, frameTime;
    } cases[] = {
        {"2 s stall", 2 * kSecond, 1.0f, 0.1f},
        {"cap before speed", 2 * kSecond, 2.0f, 0.2f},
        {"exactly the cap", 100 * kMs, 0.5f, 0.05f},
        {"half speed", 20 * kMs, 0.5f, 0.01f},
        {"frozen", 20 * kMs, 0.0f, 0.0f},
        // Animation never runs backwards.
        {"negative speed", 20 * kMs, -1.0f, 0.0f},
        {"speed not a number", 20 * kMs, std::nanf(""), 0.0f},
    };
    for (const auto& c : cases) {
        CTimer timer;
        const int64_t start = 5 * kSecond;
        timer.InitWithCount(start);
        timer.UpdateWithCount(start + c.step, &c.speed);
        EXPECT_FLOAT_EQ(timer.GetFrameTime(), c.frameTime) << c.name;
        // Elapsed takes the whole step, whatever the cap and the speed.
        EXPECT_FLOAT_EQ(timer.GetElapsed(), float(c.step) / kSecond) << c.name;
    }
}

TEST(Timer, ElapsedSumsStepsFromLastUpdate) {
    CTimer timer;
    const float speed = 1.0f;
    // The updates make steps of 2 s, 20 ms and 50 ms. The frame time keeps only the last one,
    // 0.05, while the elapsed time adds all three to 2.07, counting the first step in full.
    timer.InitWithCount(-3 * kMs);  // the counter may start anywhere
    timer.UpdateWithCount(2 * kSecond - 3 * kMs, &speed);
    timer.UpdateWithCount(2 * kSecond + 17 * kMs, &speed);
    timer.UpdateWithCount(2 * kSecond + 67 * kMs, &speed);
    EXPECT_FLOAT_EQ(timer.GetFrameTime(), 0.05f);
    EXPECT_NEAR(timer.GetElapsed(), 2.07f, 1e-6f);

    // Init starts over.
    timer.InitWithCount(0);
    EXPECT_EQ(timer.GetFrameTime(), 0.0f);
    EXPECT_EQ(timer.GetElapsed(), 0.0f);
}

TEST(Timer, FixedStepReplacesMeasuredStep) {
    CTimer timer;
    const float speed = 2.0f;
    timer.InitWithCount(0);
    timer.SetFixedStep(0.016f);
    timer.UpdateWithCount(2 * kSecond, &speed);
    EXPECT_FLOAT_EQ(timer.GetFrameTime(), 0.032f);
    EXPECT_FLOAT_EQ(timer.GetElapsed(), 0.016f);
    timer.UpdateWithCount(2 * kSecond + 1, &speed);
    EXPECT_FLOAT_EQ(timer.GetElapsed(), 0.032f);

    // A fixed step is still capped like a measured one.
    timer.SetFixedStep(0.25f);
    timer.UpdateWithCount(3 * kSecond, &speed);
    EXPECT_FLOAT_EQ(timer.GetFrameTime(), 0.2f);
    EXPECT_FLOAT_EQ(timer.GetElapsed(), 0.282f);

    // Off again: the step is measured from the last update, not from before
    // the fixed steps.
    timer.SetFixedStep(0.0f);
    timer.UpdateWithCount(3 * kSecond + 30 * kMs, &speed);
    EXPECT_FLOAT_EQ(timer.GetFrameTime(), 0.06f);
    EXPECT_FLOAT_EQ(timer.GetElapsed(), 0.312f);
}

TEST(Timer, RealClock) {
    CTimer timer;
    const float speed = 1.0f;
    timer.Init();
    Sys_Sleep(0.02);
    timer.Update(&speed);
    EXPECT_GE(timer.GetElapsed(), 0.02f);
    EXPECT_LT(timer.GetElapsed(), 5.0f);
    EXPECT_FLOAT_EQ(timer.GetFrameTime(), timer.GetElapsed() < 0.1f ? timer.GetElapsed() : 0.1f);
}

}  // namespace
