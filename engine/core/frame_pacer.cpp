// CFramePacer: the frame schedule (contract in frame_pacer.h).
#include "engine/core/frame_pacer.h"

namespace {

constexpr int64_t kSecond = 1000000000;  // nanoseconds

}  // namespace

CFramePacer::CFramePacer() : origin(0), next(0), fps(0) {}

void CFramePacer::Reset() {
    origin = 0;
    next = 0;
    fps = 0;
}

int64_t CFramePacer::DueAt(int64_t frame) const { return origin + frame * kSecond / fps; }

void CFramePacer::FrameStarted(int64_t now, int32_t maxFps) {
    if (maxFps <= 0) {
        Reset();
        return;
    }
    // The first frame, a new cap, or more than a frame late: a new schedule from this frame.
    if (maxFps != fps || now - DueAt(next) > kSecond / maxFps) {
        fps = maxFps;
        origin = now;
        next = 1;
        return;
    }
    ++next;
    // Every fps frames take exactly one second: move the origin on by it.
    if (next >= fps) {
        origin += kSecond;
        next -= fps;
    }
}

int64_t CFramePacer::NanosecondsUntilDue(int64_t now, int32_t maxFps) const {
    if (maxFps <= 0 || maxFps != fps) return 0;
    const int64_t wait = DueAt(next) - now;
    return wait > 0 ? wait : 0;
}
