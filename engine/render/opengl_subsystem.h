#pragma once
// What the OpenGL driver offers, and the state every frame starts from.
//
// Initialize runs once the window's context is current: it logs the driver's
// vendor, renderer and version, lists every extension in the log, probes the
// optional extensions the engine uses (swap control, multitexture, border
// clamp, anisotropic filtering, mipmap generation, framebuffer objects and
// Mesa's flipped framebuffer objects), reads three limits
// and sets the default state. It owns one buffer, the combined extension
// string (the GL string followed directly by the GLX string), allocated from
// the memory manager and freed by Shutdown. Only a missing GLX extension
// string is fatal ("Failed to initializate OpenGL subsystem"); a missing
// optional extension is a warning and the flag stays false. CheckErrors
// reports at most one OpenGL error per call, as an Error, never fatal.
// Flags and limits keep their values after Shutdown. It holds the state cache
// (CGLState, gl_state.h) through which the engine changes the state that
// drawing switches most; Initialize starts it afresh and sets the default
// state through it.

#include <cstdint>

#include "engine/core/math.h"
#include "engine/render/gl_state.h"

class CMessageManager;
class CMemoryManager;
class CConfig;

// Framebuffer-object entry points (GL_ARB_framebuffer_object); all set or
// all null.
struct SFramebufferFunctions {
    void (*genFramebuffers)(int n, unsigned int* names);
    void (*deleteFramebuffers)(int n, const unsigned int* names);
    void (*bindFramebuffer)(unsigned int target, unsigned int name);
    void (*framebufferTexture2D)(unsigned int target, unsigned int attachment, unsigned int textureTarget,
                                 unsigned int texture, int level);
    void (*genRenderbuffers)(int n, unsigned int* names);
    void (*deleteRenderbuffers)(int n, const unsigned int* names);
    void (*bindRenderbuffer)(unsigned int target, unsigned int name);
    void (*renderbufferStorage)(unsigned int target, unsigned int format, int width, int height);
    void (*framebufferRenderbuffer)(unsigned int target, unsigned int attachment, unsigned int renderbufferTarget,
                                    unsigned int renderbuffer);
    unsigned int (*checkFramebufferStatus)(unsigned int target);
    void (*blitFramebuffer)(int srcX0, int srcY0, int srcX1, int srcY1, int dstX0, int dstY0, int dstX1,
                            int dstY1, unsigned int mask, unsigned int filter);
    // GL_MESA_framebuffer_flip_y's glFramebufferParameteri (null without it).
    void (*framebufferParameteri)(unsigned int target, unsigned int name, int value);
};

struct SSysWindow;

class COpenGLSubsystem {
public:
    COpenGLSubsystem();
    ~COpenGLSubsystem();

    // The start-up sequence; needs a current rendering context.
    void Initialize(CMessageManager* log, CMemoryManager* memory, CConfig* configuration);
    // Frees the extension buffer (safe when Initialize never ran or threw).
    void Shutdown();

    // True when name is a whole entry of the combined extension string.
    bool HasExtension(const char* name) const;
    // The same test on any space-separated list (null list: false).
    static bool HasExtensionIn(const char* list, const char* name);

    bool HasSwapControl() const { return hasSwapControl; }
    bool HasMultitexture() const { return hasMultitexture; }
    bool HasBorderClamp() const { return hasBorderClamp; }
    bool HasGenerateMipmap() const { return hasGenerateMipmap; }
    // True for a renderer that rasterises on the CPU (Mesa's llvmpipe,
    // softpipe, swrast): there the driver builds mipmap levels through its
    // whole drawing pipeline, far slower than halving the image directly.
    bool IsSoftwareRenderer() const { return softwareRenderer; }
    bool HasAnisotropicFilter() const { return hasAnisotropicFilter; }
    // Framebuffer objects and their entry points (null functions without).
    bool HasFramebufferObject() const { return hasFramebufferObject; }
    // Mesa's GL_FRAMEBUFFER_FLIP_Y_MESA: a framebuffer object laid out like
    // the window, so that copies between the two need no flip.
    bool HasFramebufferFlipY() const { return hasFramebufferFlipY; }
    const SFramebufferFunctions& GetFramebufferFunctions() const { return framebuffer; }
    // Counts the changes of what the window's pixels are made of: a new
    // context, a display-mode switch, a resize the camera may not see.
    // Anything kept from an earlier frame's pixels is stale once it moved.
    uint32_t GetSurfaceRevision() const { return surfaceRevision; }
    void     BumpSurfaceRevision() { ++surfaceRevision; }
    // The window the context draws into (null: a window of the caller's own).
    void SetWindow(SSysWindow* drawnWindow) { window = drawnWindow; }
    // False when the window's buffers may be gone or differ from width x
    // height right now (a window inside a host that vanished). Drawing is
    // safe either way; copying between them and a framebuffer object is not.
    bool IsSurfaceDrawable(int width, int height);
    int  GetMaxTextureSize() const { return maxTextureSize; }
    int  GetMaxTextureUnits() const { return maxTextureUnits; }
    int  GetMaxAnisotropy() const { return maxAnisotropy; }
    // The combined extension string; null before Initialize and after Shutdown.
    const char* GetExtensions() const { return extensions; }
    // Name of the swap-control extension probed ("GLX_EXT_swap_control" or
    // "GLX_MESA_swap_control").
    const char* GetSwapControlName() const { return swapControlName; }

    // Sets the swap interval; only called when HasSwapControl is true.
    // False when the driver refused it.
    bool SetSwapInterval(int interval);

    // One glGetError; a known error is reported with Error.
    void CheckErrors();

    // The state cache and frame counters.
    CGLState*       GetState() { return &state; }
    const CGLState* GetState() const { return &state; }

    // Window coordinates of point: matrices column-major as glGetFloatv gives
    // them (element 4c + r is row r, column c), viewport x, y, width, height.
    // The result's z is the depth 0..1. The division by w is not guarded.
    static CVector3 ProjectToScreen(const CVector3& point, const float* modelview,
                                    const float* projection, const float* viewport);

    // Logs the extension list of a combined string whose first glLength
    // characters are the GL part (GLX names found there are listed from the
    // GLX part only). A name is listed when the space after it is reached.
    static void LogExtensionList(CMessageManager* messages, const char* combined, int glLength);

private:
    void ProbeExtensions();
    void ReportMissing(const char* warning);
    void SetDefaultState();

    // Entry points, looked up and kept; only the swap interval is used.
    void* swapInterval;
    void* getSwapInterval;
    void* activeTexture;
    void* multiTexCoord2fv;
    void* clientActiveTexture;

    CMessageManager* log;
    CMemoryManager*  memory;
    CConfig*         configuration;
    CGLState         state;

    char*       extensions;
    const char* swapControlName;
    bool        hasSwapControl;
    bool        hasMultitexture;
    bool        hasBorderClamp;
    bool        hasGenerateMipmap;
    bool        hasAnisotropicFilter;
    bool        hasFramebufferObject;
    bool        hasFramebufferFlipY;
    bool        softwareRenderer;
    uint32_t    surfaceRevision;
    SSysWindow* window;
    SFramebufferFunctions framebuffer;
    int32_t     maxTextureSize;
    int32_t     maxTextureUnits;
    int32_t     maxAnisotropy;
};
