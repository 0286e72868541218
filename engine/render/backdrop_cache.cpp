// CBackdropCache: the framebuffer object that keeps the still backdrop, and
// the copy. See backdrop_cache.h.
#include "engine/render/backdrop_cache.h"

#include "engine/render/opengl_api.h"

#include "engine/render/gl_state.h"
#include "engine/render/opengl_subsystem.h"

// The fixed fields are compared first, so modelCount is known to be equal before the loop. Only
// the first modelCount entries of models and revisions take part, so slots beyond it may hold
// anything.
bool SBackdropKey::operator==(const SBackdropKey& other) const {
    if (surfaceRevision != other.surfaceRevision || camera != other.camera ||
        cameraRevision != other.cameraRevision || x != other.x || y != other.y || width != other.width ||
        height != other.height || modelCount != other.modelCount)
        return false;
    for (int32_t i = 0; i < modelCount; ++i)
        if (models[i] != other.models[i] || revisions[i] != other.revisions[i]) return false;
    return true;
}

// Starts empty. With framebufferName 0, IsCreated is false, so BeginDrawing, EndDrawing and
// Restore do nothing until a Create succeeds.
CBackdropCache::CBackdropCache()
    : gl(nullptr), framebufferName(0), colourTexture(0), depthStencilBuffer(0), copyMask(0), rectX(0), rectY(0),
      rectWidth(0), rectHeight(0), valid(false), savedKey{} {}

bool CBackdropCache::Create(COpenGLSubsystem* openGL, int32_t x, int32_t y, int32_t width, int32_t height,
                            const char** failure) {
    // Runs before gl is replaced, so the old objects are deleted through the subsystem that made
    // them.
    Destroy();
    gl = openGL;
    const char* reason = nullptr;
    // The first failing check sets the reason. For example, a viewport at (0, 0) of 1920 by 1080
    // passes only when the largest texture size is at least 1920.
    if (!gl->HasFramebufferObject()) reason = "no framebuffer objects";
    else if (!gl->HasFramebufferFlipY()) reason = "no flipped framebuffer objects";
    else if (x != 0 || y != 0) reason = "the rectangle does not start at the window's corner";
    else if (width <= 0 || height <= 0 || width > gl->GetMaxTextureSize() || height > gl->GetMaxTextureSize())
        reason = "the window is larger than a texture";
    // Nothing has been generated yet, so the cache stays as empty as Destroy left it.
    if (reason) {
        if (failure) *failure = reason;
        return false;
    }

    // Only the buffers the window has are copied; a depth or stencil buffer
    // of another layout than the cache's cannot be copied at all.
    GLint depthBits = 0, stencilBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    copyMask = GL_COLOR_BUFFER_BIT;
    // A 24/8 window gets all three buffers copied. A window with 0 depth and 0 stencil bits copies
    // colour only. Any other mix, such as 16 depth bits, refuses the cache.
    if (depthBits == 24 && stencilBits == 8) copyMask |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    else if (depthBits != 0 || stencilBits != 0) reason = "the window's depth buffer is not 24 bits with 8 of stencil";
    if (reason) {
        if (failure) *failure = reason;
        return false;
    }

    const SFramebufferFunctions& f = gl->GetFramebufferFunctions();
    CGLState* state = gl->GetState();
    // Unit 0 is made active and its binding remembered, so the state cache's record is restored
    // after the texture is made. GetBoundTexture gives 0 for an unknown binding, so in that case
    // the unit ends bound to texture 0.
    state->ActiveTexture(0);
    const uint32_t previousTexture = state->GetBoundTexture(0);
    GLuint name = 0;
    glGenTextures(1, &name);
    colourTexture = name;
    state->BindTexture(colourTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Allocates storage only. The pixels come from drawing between BeginDrawing and EndDrawing.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    state->BindTexture(previousTexture);

    f.genRenderbuffers(1, &depthStencilBuffer);
    f.bindRenderbuffer(GL_RENDERBUFFER, depthStencilBuffer);
    f.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    f.bindRenderbuffer(GL_RENDERBUFFER, 0);

    f.genFramebuffers(1, &framebufferName);
    f.bindFramebuffer(GL_FRAMEBUFFER, framebufferName);
    // Rows are stored the way the window stores them, so Restore's blit needs no flip.
    f.framebufferParameteri(GL_FRAMEBUFFER, GL_FRAMEBUFFER_FLIP_Y_MESA, 1);
    f.framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colourTexture, 0);
    f.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencilBuffer);
    // The status is read while the object is still bound, and the window's framebuffer is bound
    // again whatever the status.
    const GLenum status = f.checkFramebufferStatus(GL_FRAMEBUFFER);
    f.bindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        // Deletes the texture, renderbuffer and framebuffer just made, leaving the cache empty.
        Destroy();
        if (failure) *failure = "the framebuffer object is incomplete";
        return false;
    }
    rectX = x;
    rectY = y;
    rectWidth = width;
    rectHeight = height;
    // A new object holds no backdrop yet, so Holds stays false until the first EndDrawing.
    valid = false;
    return true;
}

void CBackdropCache::Destroy() {
    // gl is null only before the first Create, when no names exist. A second Destroy finds every
    // name 0 and issues nothing.
    if (gl) {
        const SFramebufferFunctions& f = gl->GetFramebufferFunctions();
        if (framebufferName && f.deleteFramebuffers) f.deleteFramebuffers(1, &framebufferName);
        if (depthStencilBuffer && f.deleteRenderbuffers) f.deleteRenderbuffers(1, &depthStencilBuffer);
        // Goes through the state cache so that any unit recorded as bound to this texture falls
        // back to 0.
        if (colourTexture) gl->GetState()->DeleteTexture(colourTexture);
    }
    framebufferName = colourTexture = depthStencilBuffer = 0;
    rectX = rectY = rectWidth = rectHeight = 0;
    valid = false;
}

void CBackdropCache::BeginDrawing() {
    if (IsCreated()) gl->GetFramebufferFunctions().bindFramebuffer(GL_FRAMEBUFFER, framebufferName);
}

void CBackdropCache::EndDrawing(const SBackdropKey& key) {
    if (!IsCreated()) return;
    // From here Holds(key) is true until Invalidate, Create or Destroy. The key is stored as
    // given.
    gl->GetFramebufferFunctions().bindFramebuffer(GL_FRAMEBUFFER, 0);
    savedKey = key;
    valid = true;
}

void CBackdropCache::Restore() {
    if (!IsCreated()) return;
    const SFramebufferFunctions& f = gl->GetFramebufferFunctions();
    // The source and destination rectangles are the same, since Create requires x and y to be 0.
    // GL_NEAREST is needed because OpenGL allows only that filter when depth or stencil is in
    // copyMask.
    f.bindFramebuffer(GL_READ_FRAMEBUFFER, framebufferName);
    f.bindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    f.blitFramebuffer(0, 0, rectWidth, rectHeight, 0, 0, rectWidth, rectHeight, copyMask, GL_NEAREST);
    // Binding GL_FRAMEBUFFER sets both the read and draw targets back to the window.
    f.bindFramebuffer(GL_FRAMEBUFFER, 0);
}
