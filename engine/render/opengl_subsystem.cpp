// What the OpenGL driver offers, and the default state (contract in
// opengl_subsystem.h). The extension buffer holds the GL extension string
// followed directly by the window system's extension string for the
// current context (GLX's, WGL's or EGL's); it is the only allocation, sized from the two lengths plus 256.

#include "engine/render/opengl_subsystem.h"

#include <type_traits>

#include "engine/render/opengl_api.h"

#include <cstdio>
#include <cstring>

#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"
#include "engine/platform/sys_window.h"

namespace {

// The separator line written to the log between the sections of the start-up report: the extension
// list, the extension probes and the limits.
const char kRule[] = "........................................................";

// Mesa's CPU rasterisers name themselves so in GL_RENDERER.
bool IsSoftwareRendererName(const char* renderer) {
    // strstr matches anywhere in the renderer string, so a name that only contains one of these
    // counts too; the result sets softwareRenderer and nothing else here.
    static const char* const kNames[] = {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"};
    for (const char* name : kNames)
        if (strstr(renderer, name)) return true;
    return false;
}
}  // namespace

// Every entry point starts null and every capability flag false, so before Initialize the
// subsystem reports nothing as supported; maxAnisotropy starts at 1, the value used when
// anisotropic filtering is absent.
COpenGLSubsystem::COpenGLSubsystem()
    : swapInterval(nullptr),
      getSwapInterval(nullptr),
      activeTexture(nullptr),
      multiTexCoord2fv(nullptr),
      clientActiveTexture(nullptr),
      log(nullptr),
      memory(nullptr),
      configuration(nullptr),
      extensions(nullptr),
      swapControlName(""),
      hasSwapControl(false),
      hasMultitexture(false),
      hasBorderClamp(false),
      hasGenerateMipmap(false),
      hasAnisotropicFilter(false),
      hasFramebufferObject(false),
      hasFramebufferFlipY(false),
      softwareRenderer(false),
      surfaceRevision(0),
      window(nullptr),
      framebuffer{},
      maxTextureSize(0),
      maxTextureUnits(0),
      maxAnisotropy(1) {}

COpenGLSubsystem::~COpenGLSubsystem() {
    // The memory manager releases every block at its own shut-down; nothing
    // here may touch it after that.
}

// The order matters: the extension buffer must be filled before ProbeExtensions, which reads it
// through HasExtension, and the probe must finish before the limits and the default state, since
// the anisotropy query, state.Reset and the mipmap hint all depend on the flags it sets.
void COpenGLSubsystem::Initialize(CMessageManager* log_, CMemoryManager* memory_, CConfig* configuration_) {
    log = log_;
    memory = memory_;
    configuration = configuration_;
    ++surfaceRevision;

    // glGetString gives null when there is no current context or on error; the lambda turns that
    // into an empty string, so strlen, strstr and the log formats below never see null.
    auto text = [](GLenum name) {
        const GLubyte* s = glGetString(name);
        return s ? reinterpret_cast<const char*>(s) : "";
    };
    log->Message("\nInitialization of OpenGL subsystem...");
    log->Message("...Vendor: %s", text(GL_VENDOR));
    log->Message("...Renderer: %s", text(GL_RENDERER));
    softwareRenderer = IsSoftwareRendererName(text(GL_RENDERER));
    log->Message("...Version: %s", text(GL_VERSION));

    const char* glExtensions = text(GL_EXTENSIONS);
    size_t glLength = strlen(glExtensions);
    // The window system's list is required; a null here is reported through the log's fatal error
    // rather than reaching strlen.
    const char* glxExtensions = Sys_GetWindowSystemExtensions();
    // "initializate": the logs' own spelling, kept on purpose (see the message manager).
    if (!glxExtensions) log->Fatal("Failed to initializate OpenGL subsystem");
    size_t glxLength = strlen(glxExtensions);

    // The two lists are copied back to back with one terminator after them; for example a GL list
    // of 3000 characters and a window-system list of 500 allocate 3756 bytes and put the
    // terminator at offset 3500.
    size_t size = glLength + glxLength + 256;
    extensions = static_cast<char*>(memory->Allocate(size));
    memcpy(extensions, glExtensions, glLength);
    memcpy(extensions + glLength, glxExtensions, glxLength);
    extensions[glLength + glxLength] = 0;

    log->Message("%s", kRule);
    log->Message("...Supported OpenGL extensions:");
    // glLength tells the lister where the GL part of the combined buffer ends.
    LogExtensionList(log, extensions, static_cast<int>(glLength));

    log->Message("%s", kRule);
    log->Message("...Initialization of extensions:");
    ProbeExtensions();

    log->Message("%s", kRule);
    GLint value = 0;
    // value is reset to 0 before each query, so a query the driver rejects logs 0 rather than the
    // previous result.
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
    maxTextureSize = value;
    log->Message("...Maximal texture size: %d", maxTextureSize);
    value = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &value);
    maxTextureUnits = value;
    log->Message("...Maximal texture units: %d", maxTextureUnits);
    if (hasAnisotropicFilter) {
        GLfloat anisotropy = 1.0f;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
        // The float limit is truncated toward zero: a driver maximum of 16.0 gives 16, one of 2.5
        // gives 2.
        maxAnisotropy = static_cast<int32_t>(anisotropy);
        log->Message("...Maximal texture anisotropy: %d", maxAnisotropy);
    } else {
        maxAnisotropy = 1;
    }

    // The state object gets the active-texture entry point only when all of multitexture loaded;
    // SetDefaultState then issues its enables through that same object.
    state.Reset(hasMultitexture ? activeTexture : nullptr);
    SetDefaultState();
    log->Message(" ");
}

void COpenGLSubsystem::Shutdown() {
    // The buffer is freed only when a memory manager was given, but the pointer is cleared either
    // way, so a second Shutdown does nothing and HasExtension afterwards reports false.
    if (extensions && memory) memory->Free(extensions);
    extensions = nullptr;
}

bool COpenGLSubsystem::IsSurfaceDrawable(int width, int height) {
    // With no window attached, every size counts as drawable.
    return !window || Sys_WindowIsDrawable(window, width, height);
}

// Each name is copied after a six-dot prefix and logged when a space ends it; characters past
// kMaxText - 1 are dropped, so an overlong name is cut rather than overflowing line.
void COpenGLSubsystem::LogExtensionList(CMessageManager* messages, const char* combined, int glLength) {
    char line[kMaxText];
    const int prefix = 6;
    memcpy(line, "......", prefix);
    int length = prefix;
    int nameStart = 0;
    for (int i = 0; combined[i]; ++i) {
        if (combined[i] != ' ') {
            if (length < kMaxText - 1) line[length++] = combined[i];
            continue;
        }
        line[length] = 0;
        // Window-system names (GLX_, WGL_) that the driver also lists among
        // its GL names are listed once, from the window system's part.
        bool systemNameInGlPart = nameStart < glLength && (strncmp(combined + nameStart, "GLX", 3) == 0 ||
                                                           strncmp(combined + nameStart, "WGL", 3) == 0);
        // length > prefix skips the empty names left by two spaces in a row.
        if (length > prefix && !systemNameInGlPart) messages->Message("%s", line);
        length = prefix;
        nameStart = i + 1;
    }
}

// Whole-name match: a hit counts only at the list's start or after a space, and only when a space
// or the end follows. Searching "GL_EXT_texture" in "GL_EXT_texture3D GL_EXT_texture" rejects the
// first hit (followed by '3'), resumes at at + 1 and accepts the second.
bool COpenGLSubsystem::HasExtensionIn(const char* list, const char* name) {
    if (!list || !name || !name[0]) return false;
    size_t nameLength = strlen(name);
    for (const char* at = strstr(list, name); at; at = strstr(at + 1, name)) {
        bool startsEntry = at == list || at[-1] == ' ';
        char after = at[nameLength];
        if (startsEntry && (after == 0 || after == ' ')) return true;
    }
    return false;
}

bool COpenGLSubsystem::HasExtension(const char* name) const {
    return HasExtensionIn(extensions, name);
}

// Spacing is turned off for the dotted line and the warning, so they follow the "......name..."
// line of the probe, then turned back on.
void COpenGLSubsystem::ReportMissing(const char* warning) {
    log->SetSpacing(false);
    log->Message(".........");
    log->Warning("%s", warning);
    log->SetSpacing(true);
}

// Each flag is set false before its test, so probing again never keeps a result from an earlier
// context.
void COpenGLSubsystem::ProbeExtensions() {
    // Swap control: the window system's preferred flavour, unless only a
    // later one is offered.
    const SSysSwapControl* controls = nullptr;
    // The first entry is the fallback named in the log; the loop picks the first entry that is
    // core or whose extension is listed.
    int controlCount = Sys_GetSwapControls(&controls);
    const SSysSwapControl* control = controlCount > 0 ? &controls[0] : nullptr;
    for (int i = 0; i < controlCount; ++i) {
        if (controls[i].core || HasExtension(controls[i].extension)) {
            control = &controls[i];
            break;
        }
    }
    swapControlName = control ? control->extension : "swap control";
    log->Message("......%s...", swapControlName);
    hasSwapControl = false;
    // A core flavour needs no listed extension; otherwise the chosen name must be in the list,
    // which fails only when no entry matched and the fallback was kept.
    if (!control || (!control->core && !HasExtension(swapControlName))) {
        char warning[kMaxText];
        snprintf(warning, sizeof(warning), "Your video card does not support %s extension", swapControlName);
        ReportMissing(warning);
    } else {
        // Swap control counts as present only when the setter resolves, and the getter too when
        // the control names one.
        swapInterval = Sys_GetGLProcAddress(control->setter);
        getSwapInterval = control->getter ? Sys_GetGLProcAddress(control->getter) : nullptr;
        if (!swapInterval || (control->getter && !getSwapInterval)) {
            char warning[kMaxText];
            snprintf(warning, sizeof(warning), "Failed to initializate %s extension", swapControlName);
            ReportMissing(warning);
        } else {
            hasSwapControl = true;
        }
    }

    log->Message("......GL_ARB_multitexture...");
    hasMultitexture = false;
    if (!HasExtension("GL_ARB_multitexture")) {
        ReportMissing("Your video card does not support GL_ARB_multitexture extension");
    } else {
        // All three entry points must resolve; if one is missing hasMultitexture stays false and
        // state.Reset is given no active-texture function.
        activeTexture = Sys_GetGLProcAddress("glActiveTextureARB");
        multiTexCoord2fv = Sys_GetGLProcAddress("glMultiTexCoord2fvARB");
        clientActiveTexture = Sys_GetGLProcAddress("glClientActiveTextureARB");
        if (!activeTexture || !multiTexCoord2fv || !clientActiveTexture)
            ReportMissing("Failed to initializate GL_ARB_multitexture extension");
        else
            hasMultitexture = true;
    }

    log->Message("......GL_ARB_texture_border_clamp...");
    hasBorderClamp = HasExtension("GL_ARB_texture_border_clamp");
    if (!hasBorderClamp) ReportMissing("Your video card does not support GL_ARB_texture_border_clamp extension");

    log->Message("......GL_EXT_texture_filter_anisotropic...");
    hasAnisotropicFilter = HasExtension("GL_EXT_texture_filter_anisotropic");
    if (!hasAnisotropicFilter)
        ReportMissing("Your video card does not support GL_EXT_texture_filter_anisotropic extension");

    log->Message("......GL_SGIS_generate_mipmap...");
    hasGenerateMipmap = HasExtension("GL_SGIS_generate_mipmap");
    if (!hasGenerateMipmap) ReportMissing("Your video card does not support GL_SGIS_generate_mipmap extension");

    // Framebuffer objects: where the renderer keeps the static backdrop.
    log->Message("......GL_ARB_framebuffer_object...");
    hasFramebufferObject = false;
    // framebuffer is cleared first and replaced only when every lookup succeeded, so a partly
    // resolved set is never stored.
    framebuffer = SFramebufferFunctions{};
    if (!HasExtension("GL_ARB_framebuffer_object")) {
        ReportMissing("Your video card does not support GL_ARB_framebuffer_object extension");
    } else {
        SFramebufferFunctions f{};
        // look casts the generic address to the exact pointer type of the field it writes and
        // reports whether it resolved.
        auto look = [](auto& entry, const char* name) {
            entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(Sys_GetGLProcAddress(name));
            return entry != nullptr;
        };
        // look comes before && in each line, so every name is still looked up after one fails.
        bool all = look(f.genFramebuffers, "glGenFramebuffers");
        all = look(f.deleteFramebuffers, "glDeleteFramebuffers") && all;
        all = look(f.bindFramebuffer, "glBindFramebuffer") && all;
        all = look(f.framebufferTexture2D, "glFramebufferTexture2D") && all;
        all = look(f.genRenderbuffers, "glGenRenderbuffers") && all;
        all = look(f.deleteRenderbuffers, "glDeleteRenderbuffers") && all;
        all = look(f.bindRenderbuffer, "glBindRenderbuffer") && all;
        all = look(f.renderbufferStorage, "glRenderbufferStorage") && all;
        all = look(f.framebufferRenderbuffer, "glFramebufferRenderbuffer") && all;
        all = look(f.checkFramebufferStatus, "glCheckFramebufferStatus") && all;
        all = look(f.blitFramebuffer, "glBlitFramebuffer") && all;
        if (!all) {
            ReportMissing("Failed to initializate GL_ARB_framebuffer_object extension");
        } else {
            framebuffer = f;
            hasFramebufferObject = true;
        }
    }
    log->Message("......GL_MESA_framebuffer_flip_y...");
    hasFramebufferFlipY = false;
    if (!HasExtension("GL_MESA_framebuffer_flip_y")) {
        ReportMissing("Your video card does not support GL_MESA_framebuffer_flip_y extension");
    } else if (hasFramebufferObject) {
        framebuffer.framebufferParameteri = reinterpret_cast<decltype(framebuffer.framebufferParameteri)>(
            Sys_GetGLProcAddress("glFramebufferParameteri"));
        if (!framebuffer.framebufferParameteri)
            framebuffer.framebufferParameteri = reinterpret_cast<decltype(framebuffer.framebufferParameteri)>(
                Sys_GetGLProcAddress("glFramebufferParameteriMESA"));
        if (!framebuffer.framebufferParameteri)
            ReportMissing("Failed to initializate GL_MESA_framebuffer_flip_y extension");
        else
            hasFramebufferFlipY = true;
    }
}

// Enables, front face and depth function go through state, so its record matches GL; clear colour,
// shading, lights, hints and pixel storage are set directly.
void COpenGLSubsystem::SetDefaultState() {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glShadeModel(GL_SMOOTH);
    state.FrontFace(GL_CCW);
    state.Enable(GL_DEPTH_TEST);
    state.DepthFunc(GL_LEQUAL);
    state.Enable(GL_LIGHTING);

    const GLfloat ambientModel[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambientModel);
    // LIGHT0's position has w = 1, making it a positional light at (0.5, 0.5, 0.5) in the
    // coordinates of whatever modelview matrix is current at this call.
    glLightModelf(GL_LIGHT_MODEL_LOCAL_VIEWER, 1.0f);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);

    const GLfloat ambient[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    const GLfloat diffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const GLfloat specular[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    const GLfloat position[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
    glLightfv(GL_LIGHT0, GL_POSITION, position);

    state.Enable(GL_COLOR_MATERIAL);

    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glHint(GL_FOG_HINT, GL_NICEST);
    // The SGIS mipmap hint enum is valid only when that extension is present.
    if (hasGenerateMipmap) glHint(GL_GENERATE_MIPMAP_HINT_SGIS, GL_NICEST);

    // Row length 0 and alignment 1 keep pixel rows tightly packed both ways: a 3-pixel RGB row is
    // 9 bytes, not padded to 12.
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
}

// This goes through the platform layer, not the swapInterval pointer loaded by the probe; it
// returns the platform's result.
bool COpenGLSubsystem::SetSwapInterval(int interval) {
    return Sys_SetSwapInterval(interval);
}

void COpenGLSubsystem::CheckErrors() {
    // One glGetError call reads and clears one error flag, so each call reports at most one error;
    // others stay for later calls.
    switch (glGetError()) {
        case GL_INVALID_ENUM: log->Error("OpenGL Subsystem GLenum argument out of range"); break;
        case GL_INVALID_VALUE: log->Error("OpenGL Subsystem numeric argument out of range"); break;
        case GL_INVALID_OPERATION: log->Error("OpenGL Subsystem invalid operation in current state"); break;
        case GL_STACK_OVERFLOW: log->Error("OpenGL Subsystem stack overflow"); break;
        case GL_STACK_UNDERFLOW: log->Error("OpenGL Subsystem stack underflow"); break;
        case GL_OUT_OF_MEMORY: log->Error("OpenGL Subsystem out of memory"); break;
        default: break;
    }
}

// The matrices are read column-major as OpenGL stores them (row r of column c at c*4 + r). The
// point with w = 1 goes through modelview, then projection, is divided by clip w, mapped from
// -1..1 to 0..1, and x and y are scaled into the viewport (x, y, width, height); depth stays in
// 0..1. For example normalized x 0 in viewport {0, 0, 800, 600} gives x = 400.
CVector3 COpenGLSubsystem::ProjectToScreen(const CVector3& point, const float* modelview,
                                           const float* projection, const float* viewport) {
    const float in[4] = {point.x, point.y, point.z, 1.0f};
    float eye[4], clip[4];
    for (int r = 0; r < 4; ++r)
        eye[r] = modelview[r] * in[0] + modelview[4 + r] * in[1] + modelview[8 + r] * in[2] + modelview[12 + r] * in[3];
    for (int r = 0; r < 4; ++r)
        clip[r] = projection[r] * eye[0] + projection[4 + r] * eye[1] + projection[8 + r] * eye[2] +
                  projection[12 + r] * eye[3];
    float sx = clip[0] / clip[3] * 0.5f + 0.5f;
    float sy = clip[1] / clip[3] * 0.5f + 0.5f;
    float sz = clip[2] / clip[3] * 0.5f + 0.5f;
    return CVector3(viewport[0] + sx * viewport[2], viewport[1] + sy * viewport[3], sz);
}
