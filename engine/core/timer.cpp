// CTimer: the frame clock (contract in timer.h).
#include "engine/core/timer.h"

#include "engine/platform/sys_time.h"

namespace {

constexpr int64_t kClockFrequency = 1000000000;  // Sys_Nanoseconds ticks per second
constexpr float   kMaxStep = 0.1f;                // longest step animation takes at speed 1

}  // namespace

CTimer::CTimer() : frequency(0), lastCount(0), elapsed(0.0f), frameTime(0.0f), fixedStep(0.0f) {}

void CTimer::Init() { InitWithCount(Sys_Nanoseconds()); }

void CTimer::InitWithCount(int64_t count) {
    frequency = kClockFrequency;
    lastCount = count;
    elapsed = 0.0f;
    frameTime = 0.0f;
}

void CTimer::Update(const float* engineSpeed) { UpdateWithCount(Sys_Nanoseconds(), engineSpeed); }

void CTimer::UpdateWithCount(int64_t count, const float* engineSpeed) {
    const uint64_t ticks = uint64_t(count) - uint64_t(lastCount);
    lastCount = count;

    float step = float(double(ticks) / double(uint64_t(frequency)));
    if (fixedStep > 0.0f) step = fixedStep;

    elapsed += step;
    // Time never runs backwards: a negative (or unreadable) speed holds animation still.
    const float speed = *engineSpeed > 0.0f ? *engineSpeed : 0.0f;
    frameTime = (step < kMaxStep ? step : kMaxStep) * speed;
}

void CTimer::SetFixedStep(float seconds) { fixedStep = seconds > 0.0f ? seconds : 0.0f; }
