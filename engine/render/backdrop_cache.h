#pragma once
// CBackdropCache: the still part of a frame, kept so that later frames copy
// it back instead of clearing and drawing it again.
//
// One cache covers a rectangle of the window from its corner (a camera's
// viewport in pixels). The backdrop is drawn straight into a framebuffer
// object of that size, in the window's own coordinates (BeginDrawing,
// EndDrawing), and Restore copies its colour, depth and stencil
// into the back buffer. That copy is a plain one only where the framebuffer
// object is stored as the window is: a colour texture of GL_RGBA kept as
// GL_BGRA bytes, a GL_DEPTH24_STENCIL8 renderbuffer, and Mesa's
// GL_FRAMEBUFFER_FLIP_Y_MESA, so that the rows need no turning over; anywhere
// else the driver may draw the copy as a textured rectangle, which costs more
// than drawing the backdrop. (The other way, from a window without alpha into
// the texture, is never a plain copy: the driver builds a program to fill in
// the alpha, which is why the backdrop is not drawn in the window and copied
// out.) The renderer times the first copies and gives the cache up when they
// are slow.
//
// What the saved pixels were drawn from is described by a key of revision
// counters (the window surface, the camera and each backdrop model with its
// shaders); the copy is valid only while the current key equals the saved
// one. Nothing is compared pixel by pixel.
//
// Create, the drawing and the copy need the window's context current; Destroy deletes
// the framebuffer object, its texture and renderbuffer (safe when empty).

#include <cstdint>

class COpenGLSubsystem;

// What a saved backdrop was drawn from.
struct SBackdropKey {
    static constexpr int kMaxModels = 16;

    uint32_t surfaceRevision;      // COpenGLSubsystem::GetSurfaceRevision
    int32_t  camera;               // current camera number
    uint32_t cameraRevision;       // CCamera::revision
    int32_t  x, y, width, height;  // the rectangle in window pixels
    int32_t  modelCount;           // backdrop models, in drawing order
    int32_t  models[kMaxModels];
    uint32_t revisions[kMaxModels];   // slot revision plus the revisions of its shaders

    bool operator==(const SBackdropKey& other) const;
};

class CBackdropCache {
public:
    CBackdropCache();
    ~CBackdropCache() = default;
    CBackdropCache(const CBackdropCache&) = delete;
    CBackdropCache& operator=(const CBackdropCache&) = delete;

    // Makes the framebuffer object for a rectangle of the window (any
    // earlier one is deleted first). False, with the cache empty, when the
    // driver lacks what a plain copy needs or the object is incomplete;
    // failure then names the reason.
    bool Create(COpenGLSubsystem* openGL, int32_t x, int32_t y, int32_t width, int32_t height,
                const char** failure);
    // Deletes what Create made; the cache is empty afterwards.
    void Destroy();

    // Drawing goes into the cache; EndDrawing turns it back to the window and
    // remembers key as what the cache now holds.
    void BeginDrawing();
    void EndDrawing(const SBackdropKey& key);
    // Copies the cache back into the rectangle of the back buffer.
    void Restore();
    // Forgets the saved pixels (the next frame saves again).
    void Invalidate() { valid = false; }

    bool IsCreated() const { return framebufferName != 0; }
    // The saved pixels were drawn from key.
    bool Holds(const SBackdropKey& key) const { return valid && savedKey == key; }
    bool IsSameRectangle(int32_t x, int32_t y, int32_t width, int32_t height) const {
        return IsCreated() && x == rectX && y == rectY && width == rectWidth && height == rectHeight;
    }
    // Bytes the cache holds in the driver.
    int64_t GetBytes() const { return IsCreated() ? int64_t(rectWidth) * rectHeight * 8 : 0; }

private:
    COpenGLSubsystem* gl;
    uint32_t     framebufferName;
    uint32_t     colourTexture;
    uint32_t     depthStencilBuffer;
    uint32_t     copyMask;   // the buffers both sides have
    int32_t      rectX, rectY, rectWidth, rectHeight;
    bool         valid;
    SBackdropKey savedKey;
};
