// The screensaver's exit condition; see exit_on_input.h.
#include "app/exit_on_input.h"

#include <cmath>

#include "engine/core/input.h"

namespace {
constexpr float kMotionThreshold = 0.01f;   // processed motion that counts as a move
}

bool IsExitInput(const CInput& input, int32_t mode) {
    switch (mode) {
    case kExitOnMouseMove: {
        CVector2 motion = input.GetMouseMotion();
        // Either axis alone is enough: motion (0.005, -0.02) ends the run since 0.02 exceeds the
        // threshold, while (0.01, 0) does not, the test being strict.
        return std::fabs(motion.x) > kMotionThreshold || std::fabs(motion.y) > kMotionThreshold;
    }
    case kExitOnMouseClick:
        return input.IsKeyDown("MOUSE1") || input.IsKeyDown("MOUSE2") || input.IsKeyDown("MOUSE3");
    case kExitOnEscape:
        return input.IsKeyDown("ESCAPE");
    case kExitOnAnyKey:
        // Each row is tested by its code, stopping at the first one found down.
        for (const SKeyName& row : kKeyNames) {
            if (input.IsCodeDown(row.code)) return true;
        }
        return false;
    default:
        return false;
    }
}
