#pragma once
// CGLState: the OpenGL state that drawing changes most, remembered so that a
// call which would set what is already set is left out, and counted per frame.
//
// Tracked: for each texture unit 0..7 the GL_TEXTURE_2D switch and the bound
// 2D texture; the active unit; the switches GL_BLEND, GL_DEPTH_TEST,
// GL_LIGHTING, GL_CULL_FACE, GL_POLYGON_OFFSET_FILL, GL_COLOR_MATERIAL,
// GL_LIGHT0, GL_LIGHT1, GL_ALPHA_TEST and GL_FOG; the blend function, the
// depth function, the depth mask and the front face. Any other switch passes
// straight through and is issued every time.
//
// Order: calls that are issued reach OpenGL at once and in the order they are
// made; nothing is deferred or merged. A call is only left out when the
// cache knows the state already holds its value, so OpenGL ends in the state
// the uncached sequence would give. After Invalidate every entry is unknown
// and the next call of each kind is issued.
//
// Contract with the rest of the engine: tracked state is changed only through
// this object. Code that changes it directly (a test, a library) calls
// Invalidate afterwards. Textures are deleted through DeleteTexture, so that
// the units bound to one fall back to texture 0 as OpenGL's own units do.
//
// Counters: every issued state change and texture bind, every call left out,
// and the triangles and models the drawing code reports are summed for the
// frame. EndFrame logs the sums when asked ("r_log_counters") and starts the
// next frame from zero. SetTrace hands in a buffer that receives every issued
// call, in order, so that tests can see what reached OpenGL.

#include <cstdint>

class CMessageManager;

// Calls that the trace records.
enum EGLCall : uint32_t {
    kGLEnable        = 0,   // first: the switch
    kGLDisable       = 1,   // first: the switch
    kGLActiveTexture = 2,   // first: the unit (0..)
    kGLBindTexture   = 3,   // first: the unit, second: the texture name
    kGLDeleteTexture = 4,   // first: the texture name
    kGLBlendFunc     = 5,   // first: source factor, second: destination factor
    kGLDepthFunc     = 6,   // first: the function
    kGLDepthMask     = 7,   // first: 0 or 1
    kGLFrontFace     = 8,   // first: GL_CW or GL_CCW
};

struct SGLCall {
    uint32_t call;     // EGLCall
    uint32_t first;
    uint32_t second;
};

// One frame's sums.
struct SGLCounters {
    int32_t stateChanges;   // switches, active unit, blend, depth and winding calls issued
    int32_t textureBinds;   // binds issued
    int32_t skipped;        // calls left out as redundant
    int32_t triangles;      // reported by the drawing code
    int32_t models;         // reported by the drawing code
};

class CGLState {
public:
    static constexpr int kMaxUnits = 8;

    CGLState();

    // Forgets everything: each tracked value is unknown until set again.
    // activeTexture is glActiveTextureARB (null: only unit 0 can be used).
    void Reset(void* activeTexture);
    // Forgets the tracked values (after someone changed them directly); the
    // active unit is read back from OpenGL. Needs the current context.
    void Invalidate();

    void Enable(uint32_t cap);
    void Disable(uint32_t cap);
    void SetEnabled(uint32_t cap, bool on) { on ? Enable(cap) : Disable(cap); }
    // Makes unit the active texture unit; a unit the driver cannot select is ignored.
    void ActiveTexture(int unit);
    // Binds name (0: none) as the active unit's 2D texture.
    void BindTexture(uint32_t name);
    // Deletes the texture; units bound to it fall back to texture 0.
    void DeleteTexture(uint32_t name);
    void BlendFunc(uint32_t source, uint32_t destination);
    void DepthFunc(uint32_t function);
    void DepthMask(bool write);
    void FrontFace(uint32_t mode);

    // Drawing code reports what it drew.
    void AddTriangles(int32_t count) { counters.triangles += count; }
    void AddModel() { ++counters.models; }

    // Ends the frame: with show set, one log line of the frame's sums; then
    // the sums become the last frame's and the new frame starts from zero.
    void EndFrame(CMessageManager* messages, bool show, int32_t frameNumber);
    // The current frame's sums so far, and the sums of the last ended frame.
    const SGLCounters& GetCounters() const { return counters; }
    const SGLCounters& GetLastFrame() const { return lastFrame; }

    // Records every issued call into calls (capacity entries, then no more);
    // null stops recording.
    void SetTrace(SGLCall* calls, int32_t capacity);
    int32_t GetTraceCount() const { return traceCount; }

    int      GetActiveUnit() const { return activeUnit; }
    // The texture the cache holds bound on unit; 0 when none or unknown.
    uint32_t GetBoundTexture(int unit) const;

private:
    // Tracked switches other than GL_TEXTURE_2D: their slot, or -1.
    static int SwitchSlot(uint32_t cap);
    void Forget();
    void SetSwitch(uint32_t cap, bool on);
    void Record(uint32_t call, uint32_t first, uint32_t second = 0);

    enum : int8_t { kUnknown = -1, kOff = 0, kOn = 1 };
    static constexpr int kSwitches = 10;

    void*       activeTextureFunction;   // glActiveTextureARB or null
    int32_t     activeUnit;              // -1 unknown
    int8_t      texture2D[kMaxUnits];    // kUnknown, kOff or kOn
    uint32_t    boundTexture[kMaxUnits];
    bool        boundKnown[kMaxUnits];
    int8_t      switches[kSwitches];
    bool        blendKnown;
    uint32_t    blendSource;
    uint32_t    blendDestination;
    bool        depthFunctionKnown;
    uint32_t    depthFunction;
    int8_t      depthMask;
    bool        frontFaceKnown;
    uint32_t    frontFace;

    SGLCounters counters;
    SGLCounters lastFrame;
    SGLCall*    trace;
    int32_t     traceCapacity;
    int32_t     traceCount;
};
