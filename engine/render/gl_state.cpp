// CGLState: the state cache and the frame counters (contract in gl_state.h).
//
// Every setter compares with the remembered value; a known, equal value
// counts as skipped, anything else is issued at once, remembered, counted and
// traced. The active unit is switched only when a unit other than the current
// one is asked for, and only through glActiveTextureARB.

#include "engine/render/gl_state.h"

#include "engine/render/opengl_api.h"

#include <cstring>

#include "engine/core/message_manager.h"

namespace {

using TActiveTexture = void (*)(GLenum);

// A switch's index here is its slot in switches. Adding a switch means changing both this list and
// kSwitches, which the static_assert checks.
const uint32_t kTrackedSwitches[] = {GL_BLEND,           GL_DEPTH_TEST, GL_LIGHTING, GL_CULL_FACE,
                                     GL_POLYGON_OFFSET_FILL, GL_COLOR_MATERIAL, GL_LIGHT0, GL_LIGHT1,
                                     GL_ALPHA_TEST,      GL_FOG};

}  // namespace

CGLState::CGLState()
    : activeTextureFunction(nullptr), counters{}, lastFrame{}, trace(nullptr), traceCapacity(0), traceCount(0) {
    static_assert(sizeof(kTrackedSwitches) / sizeof(kTrackedSwitches[0]) == kSwitches);
    // activeTextureFunction is still null here, so Forget marks every entry unknown without
    // querying OpenGL.
    Forget();
}

// Unlike Invalidate, this also zeroes both counter sets. With a non-null activeTexture, the
// context must be current because Invalidate queries OpenGL.
void CGLState::Reset(void* activeTexture) {
    activeTextureFunction = activeTexture;
    Invalidate();
    counters = SGLCounters{};
    lastFrame = SGLCounters{};
}

void CGLState::Invalidate() {
    Forget();
    // The active unit is read back rather than guessed, so binds stay tracked.
    GLint unit = GL_TEXTURE0;
    // Without the entry point only unit 0 exists, so unit stays GL_TEXTURE0 and the active unit
    // becomes 0 with no query.
    if (activeTextureFunction) glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    activeUnit = unit - GL_TEXTURE0;
    // A unit beyond 7, for example GL_TEXTURE0 + 9, leaves the active unit unknown, so the next
    // ActiveTexture is issued.
    if (activeUnit < 0 || activeUnit >= kMaxUnits) activeUnit = -1;
}

// Makes no OpenGL calls. Each binding is left unknown, so GetBoundTexture reports 0.
void CGLState::Forget() {
    activeUnit = -1;
    for (int unit = 0; unit < kMaxUnits; ++unit) {
        texture2D[unit] = kUnknown;
        boundTexture[unit] = 0;
        boundKnown[unit] = false;
    }
    for (int8_t& value : switches) value = kUnknown;
    blendKnown = false;
    blendSource = blendDestination = 0;
    depthFunctionKnown = false;
    depthFunction = 0;
    depthMask = kUnknown;
    frontFaceKnown = false;
    frontFace = 0;
}

// Linear search over the ten tracked switches. -1 means SetSwitch issues the cap every time.
int CGLState::SwitchSlot(uint32_t cap) {
    for (int i = 0; i < kSwitches; ++i) {
        if (kTrackedSwitches[i] == cap) return i;
    }
    return -1;
}

// Binds and other state changes are counted separately. Deletes are traced but not counted. Once
// the trace is full, further calls are dropped from it and traceCount stays at traceCapacity.
void CGLState::Record(uint32_t call, uint32_t first, uint32_t second) {
    if (call == kGLBindTexture)
        ++counters.textureBinds;
    else if (call != kGLDeleteTexture)
        ++counters.stateChanges;
    if (trace && traceCount < traceCapacity) trace[traceCount++] = SGLCall{call, first, second};
}

void CGLState::SetSwitch(uint32_t cap, bool on) {
    const int8_t wanted = on ? kOn : kOff;
    int8_t* known = nullptr;
    // GL_TEXTURE_2D is tracked per unit, in the active unit's texture2D entry rather than in
    // switches.
    if (cap == GL_TEXTURE_2D) {
        // A unit the cache cannot name (unknown active unit) is issued untracked.
        if (activeUnit >= 0 && activeUnit < kMaxUnits) known = &texture2D[activeUnit];
    } else {
        const int slot = SwitchSlot(cap);
        if (slot >= 0) known = &switches[slot];
    }
    // kUnknown never equals kOff or kOn, so the first call after Forget is always issued.
    if (known && *known == wanted) {
        ++counters.skipped;
        return;
    }
    if (on)
        glEnable(cap);
    else
        glDisable(cap);
    // An untracked cap is issued and traced, but nothing is remembered for it.
    if (known) *known = wanted;
    Record(on ? kGLEnable : kGLDisable, cap);
}

void CGLState::Enable(uint32_t cap) { SetSwitch(cap, true); }

void CGLState::Disable(uint32_t cap) { SetSwitch(cap, false); }

void CGLState::ActiveTexture(int unit) {
    // Out-of-range units are dropped without counting or tracing.
    if (unit < 0 || unit >= kMaxUnits) return;
    if (unit == activeUnit) {
        ++counters.skipped;
        return;
    }
    if (activeTextureFunction) {
        reinterpret_cast<TActiveTexture>(activeTextureFunction)(GLenum(GL_TEXTURE0 + unit));
    } else if (unit != 0) {
        return;   // without multitexture only unit 0 exists
    }
    activeUnit = unit;
    Record(kGLActiveTexture, uint32_t(unit));
}

void CGLState::BindTexture(uint32_t name) {
    // With the active unit unknown, every bind is issued and traced as unit 0.
    const bool tracked = activeUnit >= 0 && activeUnit < kMaxUnits;
    if (tracked && boundKnown[activeUnit] && boundTexture[activeUnit] == name) {
        ++counters.skipped;
        return;
    }
    glBindTexture(GL_TEXTURE_2D, name);
    if (tracked) {
        boundTexture[activeUnit] = name;
        boundKnown[activeUnit] = true;
    }
    Record(kGLBindTexture, uint32_t(tracked ? activeUnit : 0), name);
}

void CGLState::DeleteTexture(uint32_t name) {
    // Name 0 is neither deleted, counted nor traced.
    if (name == 0) return;
    GLuint texture = name;
    glDeleteTextures(1, &texture);
    for (int unit = 0; unit < kMaxUnits; ++unit) {
        // Matches OpenGL's own fallback to 0. boundKnown stays true, so a later bind of 0 on that
        // unit is skipped.
        if (boundKnown[unit] && boundTexture[unit] == name) boundTexture[unit] = 0;
        // An unknown binding may have been this texture: it stays unknown.
    }
    Record(kGLDeleteTexture, name);
}

void CGLState::BlendFunc(uint32_t source, uint32_t destination) {
    // The two factors are compared as a pair: the same source with another destination is issued.
    if (blendKnown && blendSource == source && blendDestination == destination) {
        ++counters.skipped;
        return;
    }
    glBlendFunc(source, destination);
    blendKnown = true;
    blendSource = source;
    blendDestination = destination;
    Record(kGLBlendFunc, source, destination);
}

void CGLState::DepthFunc(uint32_t function) {
    if (depthFunctionKnown && depthFunction == function) {
        ++counters.skipped;
        return;
    }
    glDepthFunc(function);
    depthFunctionKnown = true;
    depthFunction = function;
    Record(kGLDepthFunc, function);
}

void CGLState::DepthMask(bool write) {
    const int8_t wanted = write ? kOn : kOff;
    // A mask still at kUnknown matches neither wanted value, so the first call is issued.
    if (depthMask == wanted) {
        ++counters.skipped;
        return;
    }
    glDepthMask(write ? GL_TRUE : GL_FALSE);
    depthMask = wanted;
    Record(kGLDepthMask, write ? 1 : 0);
}

void CGLState::FrontFace(uint32_t mode) {
    if (frontFaceKnown && frontFace == mode) {
        ++counters.skipped;
        return;
    }
    glFrontFace(mode);
    frontFaceKnown = true;
    frontFace = mode;
    Record(kGLFrontFace, mode);
}

void CGLState::EndFrame(CMessageManager* messages, bool show, int32_t frameNumber) {
    if (show && messages) {
        // The log reads the current sums before they become lastFrame and are cleared.
        messages->Message("...Frame %d: %d state changes, %d texture binds, %d skipped, %d triangles, %d models",
                          int(frameNumber), int(counters.stateChanges), int(counters.textureBinds),
                          int(counters.skipped), int(counters.triangles), int(counters.models));
    }
    lastFrame = counters;
    counters = SGLCounters{};
}

void CGLState::SetTrace(SGLCall* calls, int32_t capacity) {
    trace = calls;
    // A null buffer or a capacity of 0 or less disables recording. traceCount restarts at 0 even
    // when the buffer is the same.
    traceCapacity = calls && capacity > 0 ? capacity : 0;
    traceCount = 0;
}

uint32_t CGLState::GetBoundTexture(int unit) const {
    // An unknown binding also gives 0, so it cannot be told apart from a known bind of texture 0.
    if (unit < 0 || unit >= kMaxUnits || !boundKnown[unit]) return 0;
    return boundTexture[unit];
}
