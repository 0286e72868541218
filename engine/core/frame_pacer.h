#pragma once
// CFramePacer: when the next frame is due under a frame-rate cap.
//
// Frames keep a schedule: with a cap of f frames a second, frame n after the
// schedule's origin is due at origin + n / f seconds. A frame that starts late
// (the wait overslept, or the frame before took long) does not move the
// frames after it, so the time lost is made up and the rate holds at f on
// average; waiting from the previous frame's start instead would lose every
// oversleep for good. A frame that starts more than a whole frame late (a
// stall, a rest while the window was covered, a slow machine) starts the
// schedule again from itself: the missed frames are skipped, never drawn in a
// burst. A changed cap also starts the schedule again.
//
// Times are the monotonic clock's nanoseconds, handed in by the caller, so
// the arithmetic works the same on any clock. The origin moves on by whole
// seconds as the frames go by, so the frame number stays below the cap and
// nothing overflows however long the run.

#include <cstdint>

class CFramePacer {
public:
                CFramePacer();

    // Forgets the schedule: the next frame may start at once.
    void        Reset();
    // A frame starts at `now` under a cap of maxFps frames a second (0 or
    // less: no cap, and the schedule is forgotten).
    void        FrameStarted(int64_t now, int32_t maxFps);
    // Nanoseconds from `now` until the next frame is due under maxFps; 0 when
    // it may start now, when there is no cap, or before the first frame.
    int64_t     NanosecondsUntilDue(int64_t now, int32_t maxFps) const;
    // When the next frame is due (meaningful once a frame has started under a cap).
    int64_t     NextDue() const { return DueAt(next); }

    int64_t     origin;   // nanoseconds: frame 0 of the schedule
    int64_t     next;     // the next frame's number after the origin
    int32_t     fps;      // the cap the schedule was made for; 0 = none
private:
    int64_t     DueAt(int64_t frame) const;
};
