#include "engine/core/frame_pacer.h"

#include <gtest/gtest.h>

namespace {

constexpr int64_t kSecond = 1000000000;  // nanoseconds
constexpr int64_t kMs = kSecond / 1000;

// A paced loop on an injected clock: each turn waits as the pacer says, the
// wait oversleeps by `oversleep`, then a frame starts and takes `work`.
// Returns the clock when the frames'th frame starts.
int64_t RunFrames(CFramePacer* pacer, int64_t start, int frames, int32_t fps, int64_t oversleep, int64_t work) {
    int64_t now = start;
    int64_t lastStart = start;
    for (int i = 0; i < frames; ++i) {
        const int64_t wait = pacer->NanosecondsUntilDue(now, fps);
        if (wait > 0) now += wait + oversleep;
        lastStart = now;
        pacer->FrameStarted(now, fps);
        now += work;
    }
    return lastStart;
}

TEST(FramePacer, OversleepIsMadeUpSoTheCapIsTheRate) {
    struct {
        const char* name;
        int32_t fps;
        int64_t oversleep, work;
    } cases[] = {
        {"30 fps, light frames, 1.5 ms late wake-ups", 30, 1500000, 5 * kMs},
        {"30 fps, heavy frames, 3 ms late wake-ups", 30, 3 * kMs, 28 * kMs},
        {"7 fps, a cap that does not divide a second", 7, 2 * kMs, 10 * kMs},
    };
    for (const auto& c : cases) {
        CFramePacer pacer;
        const int64_t start = 123 * kSecond + 17;
        // Frame 1 starts at once; frame 1 + k is due k / fps seconds later.
        const int frames = 10 * c.fps + 1;
        const int64_t last = RunFrames(&pacer, start, frames, c.fps, c.oversleep, c.work);
        // Ten seconds of frames take ten seconds, plus one wake-up's lateness,
        // not ten seconds plus every frame's.
        EXPECT_GE(last, start + 10 * kSecond) << c.name;
        EXPECT_LE(last, start + 10 * kSecond + c.oversleep) << c.name;
    }
}

TEST(FramePacer, MoreThanAFrameLateSkipsAheadInsteadOfBursting) {
    const int32_t fps = 20;  // 50 ms a frame
    CFramePacer pacer;
    pacer.FrameStarted(0, fps);
    EXPECT_EQ(pacer.NanosecondsUntilDue(10 * kMs, fps), 40 * kMs);

    // 30 ms late (less than a frame): the schedule holds, so the next frame
    // comes sooner to make up for it.
    pacer.FrameStarted(80 * kMs, fps);
    EXPECT_EQ(pacer.NextDue(), 100 * kMs);
    EXPECT_EQ(pacer.NanosecondsUntilDue(90 * kMs, fps), 10 * kMs);
    EXPECT_EQ(pacer.NanosecondsUntilDue(130 * kMs, fps), 0) << "a due frame never waits";

    // 2 s late (a stall, or a rest while covered): a new schedule from this
    // frame; the forty missed frames are not drawn back to back.
    pacer.FrameStarted(2100 * kMs, fps);
    EXPECT_EQ(pacer.NextDue(), 2150 * kMs);
    EXPECT_EQ(pacer.NanosecondsUntilDue(2100 * kMs, fps), 50 * kMs);

    // Exactly one frame late still keeps the schedule (2150 is due, 2200 is the
    // next slot); just over it does not.
    pacer.FrameStarted(2200 * kMs, fps);
    EXPECT_EQ(pacer.NextDue(), 2200 * kMs);
    pacer.FrameStarted(2250 * kMs + 1, fps);
    EXPECT_EQ(pacer.NextDue(), 2300 * kMs + 1);
}

TEST(FramePacer, NoCapOrAChangedCapStartsAfresh) {
    CFramePacer pacer;
    EXPECT_EQ(pacer.NanosecondsUntilDue(5 * kSecond, 30), 0) << "before the first frame";

    pacer.FrameStarted(0, 10);
    EXPECT_EQ(pacer.NanosecondsUntilDue(0, 10), 100 * kMs);
    EXPECT_EQ(pacer.NanosecondsUntilDue(0, 0), 0) << "no cap: no wait";
    EXPECT_EQ(pacer.NanosecondsUntilDue(0, -5), 0);
    // A new cap asks for no wait under the old schedule, and its own starts
    // with the frame that sees it.
    EXPECT_EQ(pacer.NanosecondsUntilDue(10 * kMs, 50), 0);
    pacer.FrameStarted(10 * kMs, 50);
    EXPECT_EQ(pacer.NextDue(), 30 * kMs);

    pacer.FrameStarted(30 * kMs, 0);
    pacer.FrameStarted(40 * kMs, 50);
    EXPECT_EQ(pacer.NextDue(), 60 * kMs) << "a cap set again after none starts from its first frame";

    pacer.Reset();
    EXPECT_EQ(pacer.NanosecondsUntilDue(41 * kMs, 50), 0);
}

TEST(FramePacer, LongRunsKeepExactTimes) {
    // Frames on time for a day at 30 frames a second: the due times are the
    // exact n / 30 seconds (no rounded interval adds up), and the frame number
    // stays small, so nothing overflows.
    const int32_t fps = 30;
    CFramePacer pacer;
    const int64_t start = -7 * kSecond;  // the clock may start anywhere
    pacer.FrameStarted(start, fps);
    const int64_t frames = 24 * 3600 * int64_t(fps) + 7;
    for (int64_t n = 1; n < frames; ++n) pacer.FrameStarted(pacer.NextDue(), fps);
    EXPECT_EQ(pacer.NextDue(), start + 24 * 3600 * kSecond + 7 * kSecond / fps);
    EXPECT_LT(pacer.next, fps);
}

}  // namespace
