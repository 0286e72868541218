// The engine window on X11 (see sys_window.h for the contract).
//
// Every SDL video, GLX and Xlib call of the window
// lives here.
//
// A window is one SSysWindow record that the caller owns. Top-level windows
// (windowed and full screen) are SDL windows with an OpenGL context. A child
// window is made with Xlib inside a window given by its X id, on a GLX visual
// with its own colormap, and adopted by SDL; over the root window it is
// override-redirect and lowered. A child's input shape is empty, so clicks
// pass through it to what lies below and it never takes the focus. SDL reports nothing for such a window, so the
// parent's ConfigureNotify and DestroyNotify are read here on a connection of
// our own, and an Xlib error handler turns errors caused by a vanished host
// into a "host gone" event instead of ending the process. The child's
// visibility is followed on that connection too: a child that other windows
// cover entirely is reported as covered, and as uncovered when any of it
// shows again.
//
// Every function is safe on a record that was only cleared, or whose creation
// stopped half way; the destroy functions release exactly what exists.
//
// SDL runs on its X11 driver only, because child mode and the GLX extension
// string need an X display. The X error handler is process-wide: it records
// the error and returns, so a host window that vanishes under a child (or any
// stray error on another connection) never ends the process; the event pump
// then checks whether the host still exists.

#include "engine/platform/linux/sys_window_state.h"

#include "engine/platform/sys_signals.h"
#include "engine/platform/linux/sys_session.h"
#include "engine/platform/linux/sys_wayland.h"

#include <GL/glx.h>
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/base/types.h"

namespace {

using XErrorHandlerFn = int (*)(Display*, XErrorEvent*);

XErrorHandlerFn previousHandler = nullptr;
bool            handlerInstalled = false;
bool            errorSeen = false;   // any X error since the pump last looked
int             trapCount = 0;       // errors seen inside a trap

int OnXError(Display*, XErrorEvent*) {
    errorSeen = true;
    ++trapCount;
    return 0;
}

Display* OwnDisplay(SLinuxWindow* w) {
    if (!w->xDisplay) w->xDisplay = XOpenDisplay(nullptr);
    return static_cast<Display*>(w->xDisplay);
}

Display* SdlDisplay(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    return info.info.x11.display;
}

// Runs XSync on display and says whether an X error arrived since trapStart.
bool SyncedWithoutError(Display* display, int trapStart) {
    XSync(display, False);
    return trapCount == trapStart;
}

bool WindowExists(Display* display, unsigned long id, XWindowAttributes* attributes) {
    XWindowAttributes local;
    if (!attributes) attributes = &local;
    int start = trapCount;
    Status ok = XGetWindowAttributes(display, id, attributes);
    return SyncedWithoutError(display, start) && ok != 0;
}

void ColorSizes(int colorBits, int* red, int* green, int* blue) {
    if (colorBits == 16) {
        *red = 5, *green = 6, *blue = 5;
    } else {
        *red = 8, *green = 8, *blue = 8;
    }
}

XVisualInfo* ChooseVisual(Display* display, int screen, const SSysPixelFormat& format) {
    int red, green, blue;
    ColorSizes(format.colorBits, &red, &green, &blue);
    int attributes[] = {GLX_RGBA,
                        GLX_RED_SIZE, red,
                        GLX_GREEN_SIZE, green,
                        GLX_BLUE_SIZE, blue,
                        GLX_DEPTH_SIZE, format.depthBits,
                        GLX_STENCIL_SIZE, format.stencilBits,
                        format.doubleBuffer ? GLX_DOUBLEBUFFER : int(None),
                        None};
    return glXChooseVisual(display, screen, attributes);
}

// First code point of a UTF-8 text; 0 for an empty or broken text.
uint32_t FirstCodePoint(const char* text) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    if (!s[0]) return 0;
    if (s[0] < 0x80) return s[0];
    int extra = (s[0] & 0xE0) == 0xC0 ? 1 : (s[0] & 0xF0) == 0xE0 ? 2 : (s[0] & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0) return 0;
    uint32_t code = s[0] & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
        if ((s[i] & 0xC0) != 0x80) return 0;
        code = (code << 6) | (s[i] & 0x3F);
    }
    return code;
}

// True when the user has no D-Bus session bus: no address in the environment
// and no per-user bus socket in the runtime folder (the two places libdbus
// looks before it tries to launch a bus of its own for the display).
bool NoSessionBus() {
    const char* address = getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && address[0]) return false;
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (!runtime || !runtime[0]) return true;
    char path[kMaxText];
    if (snprintf(path, sizeof(path), "%s/bus", runtime) >= int(sizeof(path))) return true;
    struct stat info;
    return stat(path, &info) != 0 || !S_ISSOCK(info.st_mode);
}

// Set while a window and its context are being made, when the user left the
// software renderer's thread count (renderThreadsSet) or its drawing paths
// (renderPathsSet) to us.
bool renderThreadsSet = false;
bool renderPathsSet = false;

// The software renderer's choices, made before the window asks the driver for
// its visual (the renderer reads them when it starts).
void ChooseSoftwareRenderer(int width, int height) {
    if (!renderThreadsSet && !getenv("LP_NUM_THREADS")) {
        long cores = sysconf(_SC_NPROCESSORS_ONLN);
        char count[16];
        snprintf(count, sizeof(count), "%d", Sys_RenderThreadsFor(width, height, cores > 0 ? int(cores) : 1));
        setenv("LP_NUM_THREADS", count, 1);
        renderThreadsSet = true;
    }
    // Its shortcut for simple textured triangles works in 8-bit steps tile
    // by tile: on blended, filtered layers that cover much of the window it
    // costs more than its general path and leaves seams at the tile edges.
    if (!renderPathsSet && !getenv("LP_PERF")) {
        setenv("LP_PERF", "no_linear", 1);
        renderPathsSet = true;
    }
}

void RestoreSoftwareRenderer() {
    if (renderThreadsSet) unsetenv("LP_NUM_THREADS");
    if (renderPathsSet) unsetenv("LP_PERF");
    renderThreadsSet = false;
    renderPathsSet = false;
}

}  // namespace

void Sys_WindowClear(SSysWindow* record) {
    *record = SSysWindow{};
    *LinuxWindow(record) = SLinuxWindow{};
}

bool Sys_WindowStartVideo(SSysWindow* record) {
    SLinuxWindow* w = LinuxWindow(record);
    if (Wl_Active()) return Wl_StartVideo(w);
    if (w->videoStarted) return true;
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
    // SDL's video start connects to the session bus (for screensaver
    // inhibition and input methods). Without one, libdbus would start a child
    // to launch a bus for the display, and a bus launched now would carry
    // neither service: SDL is pointed at an address that fails at once
    // instead, for the start only, so that programs started later see the
    // environment as it was.
    const bool hideBus = NoSessionBus();
    if (hideBus) setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null", 1);
    const int started = SDL_InitSubSystem(SDL_INIT_VIDEO);
    if (hideBus) unsetenv("DBUS_SESSION_BUS_ADDRESS");
    if (started != 0) return false;
    w->videoStarted = true;
    if (!handlerInstalled) {
        previousHandler = XSetErrorHandler(OnXError);
        handlerInstalled = true;
    }
    return true;
}

void Sys_WindowStopVideo(SSysWindow* record) {
    SLinuxWindow* w = LinuxWindow(record);
    if (Wl_Active()) return Wl_StopVideo(w);
    if (!w->videoStarted) return;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    w->videoStarted = false;
    if (handlerInstalled) {
        XSetErrorHandler(previousHandler);
        previousHandler = nullptr;
        handlerInstalled = false;
    }
}

bool Sys_WindowGetParentSize(SSysWindow* record, SysWindowId parent, int* width, int* height) {
    SLinuxWindow* w = LinuxWindow(record);
    if (Wl_Active()) return Wl_GetParentSize(w, parent, width, height);
    *width = *height = 0;
    Display* display = OwnDisplay(w);
    if (!display || !parent) return false;
    XErrorHandlerFn saved = XSetErrorHandler(OnXError);
    XWindowAttributes attributes;
    bool ok = WindowExists(display, parent, &attributes);
    XSetErrorHandler(saved);
    if (!ok) return false;
    *width = attributes.width;
    *height = attributes.height;
    return true;
}

void Sys_WindowGetDrawableSize(SSysWindow* record, int* width, int* height) {
    SLinuxWindow* w = LinuxWindow(record);
    if (Wl_Active()) return Wl_GetDrawableSize(w, width, height);
    *width = *height = 0;
    SDL_Window* window = static_cast<SDL_Window*>(w->sdlWindow);
    if (!window) return;
    // Let the window system finish a pending resize or mode switch first.
    if (w->sdlDisplay) XSync(static_cast<Display*>(w->sdlDisplay), False);
    SDL_PumpEvents();
    SDL_GL_GetDrawableSize(window, width, height);
}

bool Sys_WindowIsDrawable(SSysWindow* record, int width, int height) {
    SLinuxWindow* w = LinuxWindow(record);
    if (Wl_Active() || !w->child || w->hostIsRoot) return true;
    if (w->hostGone) return false;
    Display* display = static_cast<Display*>(w->xDisplay);
    if (!display) return false;
    XErrorHandlerFn saved = XSetErrorHandler(OnXError);
    XWindowAttributes attributes;
    const bool there = WindowExists(display, w->child, &attributes);
    XSetErrorHandler(saved);
    return there && attributes.width == width && attributes.height == height;
}

int Sys_WindowGetDisplayModes(SSysDisplayMode* out, int capacity) {
    if (Wl_Active()) return Wl_GetDisplayModes(out, capacity);
    int count = SDL_GetNumDisplayModes(0);
    int stored = 0;
    for (int i = 0; i < count && stored < capacity; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) != 0) break;
        int bpp = SDL_BITSPERPIXEL(mode.format);
        out[stored].width = mode.w;
        out[stored].height = mode.h;
        out[stored].bpp = bpp == 24 ? 32 : bpp;
        out[stored].frequency = mode.refresh_rate;
        ++stored;
    }
    return stored;
}

bool Sys_WindowGetCurrentMode(SSysDisplayMode* mode) {
    if (Wl_Active()) return Wl_GetDisplayModes(mode, 1) == 1;
    SDL_DisplayMode current;
    if (SDL_GetDesktopDisplayMode(0, &current) != 0) return false;
    const int bpp = SDL_BITSPERPIXEL(current.format);
    *mode = SSysDisplayMode{current.w, current.h, bpp == 24 ? 32 : bpp, current.refresh_rate};
    return true;
}

void Sys_WindowSetPixelFormat(const SSysPixelFormat& format) {
    if (Wl_Active()) return Wl_SetPixelFormat(format);
    int red, green, blue;
    ColorSizes(format.colorBits, &red, &green, &blue);
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, red);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, green);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, blue);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, format.depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, format.stencilBits);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, format.doubleBuffer ? 1 : 0);
    // No profile is asked for: a legacy context is the compatibility profile,
    // and it is made on the window's own visual (which child mode needs).
}

bool Sys_WindowCreateTop(SSysWindow* record, const char* title, int width, int height,
                         SysWindowStyle style, bool toolWindow, bool topmost) {
    SLinuxWindow* w = LinuxWindow(record);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (style == SysWindowStyle::Popup) flags |= SDL_WINDOW_BORDERLESS;
    if (toolWindow) flags |= SDL_WINDOW_SKIP_TASKBAR;
    if (topmost) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    if (Wl_Active()) {
        // The screensaver's surface has its output's size, whatever was asked.
        SSysDisplayMode output;
        if (Wl_GetDisplayModes(&output, 1) == 1) ChooseSoftwareRenderer(output.width, output.height);
        return Wl_CreateTop(w, title, width, height);
    }
    ChooseSoftwareRenderer(width, height);
    SDL_Window* window = SDL_CreateWindow(title, 0, 0, width > 0 ? width : 1, height > 0 ? height : 1, flags);
    if (!window) return false;
    w->sdlWindow = window;
    w->sdlDisplay = SdlDisplay(window);
    return true;
}

bool Sys_WindowCreateChild(SSysWindow* record, SysWindowId parent, int width, int height,
                           const SSysPixelFormat& format, const char* title) {
    SLinuxWindow* w = LinuxWindow(record);
    if (Wl_Active()) {
        ChooseSoftwareRenderer(width, height);
        return Wl_CreateChild(w, parent, width, height, title);
    }
    Display* display = OwnDisplay(w);
    if (!display || !parent) return false;
    XWindowAttributes parentAttributes;
    if (!WindowExists(display, parent, &parentAttributes)) return false;
    w->parent = parent;

    ChooseSoftwareRenderer(width, height);
    XVisualInfo* visual = ChooseVisual(display, XScreenNumberOfScreen(parentAttributes.screen), format);
    if (!visual) return false;
    int start = trapCount;
    w->colormap = XCreateColormap(display, parentAttributes.root, visual->visual, AllocNone);
    XSetWindowAttributes attributes{};
    attributes.colormap = w->colormap;
    attributes.border_pixel = 0;
    attributes.background_pixmap = None;
    unsigned long mask = CWColormap | CWBorderPixel | CWBackPixmap;
    bool overRoot = parent == parentAttributes.root;
    w->hostIsRoot = overRoot;
    if (overRoot) {
        attributes.override_redirect = True;
        mask |= CWOverrideRedirect;
    }
    w->child = XCreateWindow(display, parent, 0, 0, width > 0 ? width : 1, height > 0 ? height : 1, 0,
                             visual->depth, InputOutput, visual->visual, mask, &attributes);
    XFree(visual);
    // A child never takes the pointer or the keyboard focus: with an empty
    // input shape every click goes to the window below it (a desktop's icons,
    // the host's own controls).
    int shapeEvent = 0, shapeError = 0;
    if (XShapeQueryExtension(display, &shapeEvent, &shapeError))
        XShapeCombineRectangles(display, w->child, ShapeInput, 0, 0, nullptr, 0, ShapeSet, YXBanded);
    if (title) XStoreName(display, w->child, title);
    XSelectInput(display, parent, StructureNotifyMask);
    XSelectInput(display, w->child, VisibilityChangeMask);
    if (!SyncedWithoutError(display, start)) return false;

    SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, "1");
    SDL_Window* window = SDL_CreateWindowFrom(reinterpret_cast<void*>(w->child));
    if (!window) return false;
    w->sdlWindow = window;
    w->sdlDisplay = SdlDisplay(window);
    return true;
}

bool Sys_WindowHasVisual(SSysWindow* record, const SSysPixelFormat& format) {
    SLinuxWindow* w = LinuxWindow(record);
    if (Wl_Active()) return Wl_HasVisual(w, format);
    Display* display = static_cast<Display*>(w->sdlDisplay);
    if (!display) return false;
    XVisualInfo* visual = ChooseVisual(display, DefaultScreen(display), format);
    if (!visual) return false;
    XFree(visual);
    return true;
}

bool Sys_WindowHasDeviceContext(SSysWindow* record) {
    return LinuxWindow(record)->sdlDisplay != nullptr;
}

bool Sys_WindowIsOpenGL(SSysWindow* record) {
    SLinuxWindow* w = LinuxWindow(record);
    if (Wl_Active()) return Wl_IsOpenGL(w);
    SDL_Window* window = static_cast<SDL_Window*>(w->sdlWindow);
    return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) != 0;
}

namespace {
bool MakeContext(SLinuxWindow* w);
}  // namespace

bool Sys_WindowCreateContext(SSysWindow* record) {
    SLinuxWindow* w = LinuxWindow(record);
    const bool made = MakeContext(w);
    // The renderer has read its choices: programs started later see
    // the environment as it was.
    RestoreSoftwareRenderer();
    return made;
}

namespace {

bool MakeContext(SLinuxWindow* w) {
    if (Wl_Active()) return Wl_MakeContext(w);
    SDL_Window* window = static_cast<SDL_Window*>(w->sdlWindow);
    if (!window) return false;
    Display* sdl = static_cast<Display*>(w->sdlDisplay);
    if (!w->child || !sdl) {
        w->glContext = SDL_GL_CreateContext(window);
        return w->glContext != nullptr;
    }
    // SDL reads the window's visual without checking that the window still
    // exists, so a host destroyed at this moment (and our child with it)
    // would crash it. The server is held while the child is checked and the
    // context is made; the host's owner waits for that short time.
    XGrabServer(sdl);
    if (WindowExists(sdl, w->child, nullptr)) w->glContext = SDL_GL_CreateContext(window);
    XUngrabServer(sdl);
    XFlush(sdl);
    return w->glContext != nullptr;
}

}  // namespace

bool Sys_WindowMakeCurrent(SSysWindow* record) {
    SLinuxWindow* w = LinuxWindow(record);
    if (Wl_Active()) return Wl_MakeCurrent(w);
    SDL_Window* window = static_cast<SDL_Window*>(w->sdlWindow);
    if (!window || !w->glContext) return false;
    return SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(w->glContext)) == 0;
}

bool Sys_WindowEnterFullscreen(SSysWindow* record, const SSysDisplayMode& mode) {
    SLinuxWindow* w = LinuxWindow(record);
    if (Wl_Active()) {
        // The overlay already covers its output at the output's own mode.
        w->fullscreen = w->sdlWindow != nullptr;
        return w->fullscreen;
    }
    SDL_Window* window = static_cast<SDL_Window*>(w->sdlWindow);
    if (!window) return false;
    SDL_DisplayMode wanted{};
    wanted.w = mode.width;
    wanted.h = mode.height;
    wanted.refresh_rate = mode.frequency;
    if (SDL_SetWindowDisplayMode(window, &wanted) != 0) return false;
    if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) != 0) return false;
    w->fullscreen = true;
    // Without a window manager nothing makes the window as large as the mode:
    // it would keep its windowed size and leave the rest of the screen showing.
    Display* display = static_cast<Display*>(w->sdlDisplay);
    const unsigned long id = Sys_WindowGetId(record);
    if (display && id) {
        XMoveResizeWindow(display, id, 0, 0, unsigned(mode.width), unsigned(mode.height));
        XSync(display, False);
    }
    return true;
}

bool Sys_WindowIsFullscreen(const SSysWindow* record) {
    return LinuxWindow(record)->fullscreen;
}

void Sys_WindowLeaveFullscreen(SSysWindow* record) {
    SLinuxWindow* w = LinuxWindow(record);
    if (Wl_Active()) {
        w->fullscreen = false;
        return;
    }
    SDL_Window* window = static_cast<SDL_Window*>(w->sdlWindow);
    if (!window || !w->fullscreen) return;
    SDL_SetWindowFullscreen(window, 0);
    w->fullscreen = false;
}

void Sys_WindowRestyle(SSysWindow* record, SysWindowStyle style, int width, int height) {
    SLinuxWindow* w = LinuxWindow(record);
    if (Wl_Active()) return;   // a layer surface has the size its output gives it
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    if (w->child) {
        Display* display = static_cast<Display*>(w->xDisplay);
        XResizeWindow(display, w->child, width, height);
        XFlush(display);
        return;
    }
    SDL_Window* window = static_cast<SDL_Window*>(w->sdlWindow);
    if (!window) return;
    SDL_SetWindowBordered(window, style == SysWindowStyle::Overlapped ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowSize(window, width, height);
    SDL_SetWindowPosition(window, 0, 0);
}

void Sys_WindowCoverRectangle(SSysWindow* record, int x, int y, int width, int height) {
    SLinuxWindow* w = LinuxWindow(record);
    SDL_Window* window = static_cast<SDL_Window*>(w->sdlWindow);
    if (!window || w->child) return;
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    SDL_SetWindowBordered(window, SDL_FALSE);
    SDL_SetWindowPosition(window, x, y);
    SDL_SetWindowSize(window, width, height);
    // SDL keeps a window inside one display; the X window itself is told.
    Display* display = static_cast<Display*>(w->sdlDisplay);
    const unsigned long id = Sys_WindowGetId(record);
    if (display && id) {
        XMoveResizeWindow(display, id, x, y, unsigned(width), unsigned(height));
        XSync(display, False);
    }
}

bool Sys_WindowGetRootRectangle(SSysWindow* record, int* x, int* y, int* width, int* height) {
    SLinuxWindow* w = LinuxWindow(record);
    *x = *y = *width = *height = 0;
    const unsigned long id = w->parent ? w->parent : Sys_WindowGetId(record);
    Display* display = OwnDisplay(w);
    if (!display || !id) return false;
    XErrorHandlerFn saved = XSetErrorHandler(OnXError);
    XWindowAttributes attributes;
    bool ok = WindowExists(display, id, &attributes);
    Window below = 0;
    int start = trapCount;
    if (ok) ok = XTranslateCoordinates(display, id, attributes.root, 0, 0, x, y, &below) && SyncedWithoutError(display, start);
    XSetErrorHandler(saved);
    if (!ok) {
        *x = *y = 0;
        return false;
    }
    *width = attributes.width;
    *height = attributes.height;
    return true;
}

void Sys_WindowShow(SSysWindow* record, bool focus) {
    SLinuxWindow* w = LinuxWindow(record);
    if (Wl_Active()) return;   // mapped by its first frame
    if (w->child) {
        Display* display = static_cast<Display*>(w->xDisplay);
        XMapWindow(display, w->child);
        // Over the desktop the child stays below every other window.
        XWindowAttributes attributes;
        if (WindowExists(display, w->parent, &attributes) && attributes.root == w->parent)
            XLowerWindow(display, w->child);
        XSync(display, False);
        return;
    }
    SDL_Window* window = static_cast<SDL_Window*>(w->sdlWindow);
    if (!window) return;
    SDL_ShowWindow(window);
    if (focus) SDL_RaiseWindow(window);
}

void Sys_WindowMinimize(SSysWindow* record) {
    SLinuxWindow* w = LinuxWindow(record);
    if (Wl_Active()) return;
    if (w->sdlWindow && !w->child) SDL_MinimizeWindow(static_cast<SDL_Window*>(w->sdlWindow));
}

void Sys_WindowRestore(SSysWindow* record) {
    SLinuxWindow* w = LinuxWindow(record);
    if (Wl_Active()) return;
    if (w->sdlWindow && !w->child) {
        SDL_RestoreWindow(static_cast<SDL_Window*>(w->sdlWindow));
        SDL_RaiseWindow(static_cast<SDL_Window*>(w->sdlWindow));
    }
}

void Sys_WindowSwap(SSysWindow* record) {
    SLinuxWindow* w = LinuxWindow(record);
    if (Wl_Active()) return Wl_Swap(w);
    if (w->sdlWindow && w->glContext) SDL_GL_SwapWindow(static_cast<SDL_Window*>(w->sdlWindow));
}

bool Sys_WindowGetGamma(SSysWindow* record, uint16_t ramp[3][256]) {
    SLinuxWindow* w = LinuxWindow(record);
    if (Wl_Active()) return false;   // Wayland gives clients no gamma ramp
    SDL_Window* window = static_cast<SDL_Window*>(w->sdlWindow);
    return window && SDL_GetWindowGammaRamp(window, ramp[0], ramp[1], ramp[2]) == 0;
}

void Sys_WindowSetGamma(SSysWindow* record, const uint16_t ramp[3][256]) {
    SLinuxWindow* w = LinuxWindow(record);
    if (Wl_Active()) return;
    SDL_Window* window = static_cast<SDL_Window*>(w->sdlWindow);
    if (window) SDL_SetWindowGammaRamp(window, ramp[0], ramp[1], ramp[2]);
}

void Sys_ShowCursor(bool show) {
    if (Wl_Active()) return Wl_ShowCursor(show);
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

bool Sys_SwapIntervalPaces() {
    return true;
}

bool Sys_SetSwapInterval(int interval) {
    if (Wl_Active()) return Wl_SetSwapInterval(interval);
    return SDL_GL_SetSwapInterval(interval) == 0;
}

const char* Sys_GetWindowSystemExtensions() {
    if (Wl_Active()) return Wl_GetExtensions();
    Display* display = glXGetCurrentDisplay();
    GLXContext context = glXGetCurrentContext();
    if (!display || !context) return nullptr;
    int screen = DefaultScreen(display);
    int fromContext = 0;
    if (glXQueryContext(display, context, GLX_SCREEN, &fromContext) == Success) screen = fromContext;
    return glXQueryExtensionsString(display, screen);
}

int Sys_GetSwapControls(const SSysSwapControl** list) {
    // EGL's swap interval is part of EGL itself.
    static const SSysSwapControl kEgl[] = {{"eglSwapInterval", "eglSwapInterval", nullptr, true}};
    if (Wl_Active()) {
        *list = kEgl;
        return 1;
    }
    // The EXT flavour when the display offers it, else MESA's.
    static const SSysSwapControl kGlx[] = {
        {"GLX_EXT_swap_control", "glXSwapIntervalEXT", "glXQueryDrawable"},
        {"GLX_MESA_swap_control", "glXSwapIntervalMESA", "glXGetSwapIntervalMESA"},
    };
    *list = kGlx;
    return int(sizeof(kGlx) / sizeof(kGlx[0]));
}

void* Sys_GetGLProcAddress(const char* name) {
    if (Wl_Active()) return Wl_GetProcAddress(name);
    return SDL_GL_GetProcAddress(name);
}

SysWindowId Sys_WindowGetId(const SSysWindow* record) {
    const SLinuxWindow* w = LinuxWindow(record);
    if (Wl_Active()) return 0;   // no X window
    if (w->child) return w->child;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    SDL_Window* window = static_cast<SDL_Window*>(w->sdlWindow);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return info.info.x11.window;
}

bool Sys_WindowPollEvent(SSysWindow* record, SSysWindowEvent* event) {
    SLinuxWindow* w = LinuxWindow(record);
    if (Wl_Active()) return Wl_PollEvent(w, event);
    *event = SSysWindowEvent{SysWindowEventKind::Other, 0, 0, 0};
    // A termination signal is the system asking the program to close.
    if (Sys_TakeExitSignal()) {
        event->kind = SysWindowEventKind::Close;
        return true;
    }
    Display* own = static_cast<Display*>(w->xDisplay);

    // An X error while a host window is in use: is the host still there?
    if (w->parent && errorSeen && own && !w->hostGone) {
        errorSeen = false;
        if (!WindowExists(own, w->parent, nullptr)) w->hostGone = true;
    }
    if (w->hostGone && !w->hostReported) {
        w->hostReported = true;
        event->kind = SysWindowEventKind::ParentDestroyed;
        return true;
    }

    if (own && w->parent && XPending(own) > 0) {
        XEvent x;
        XNextEvent(own, &x);
        if (x.type == ConfigureNotify && x.xconfigure.window == w->parent) {
            event->kind = SysWindowEventKind::ParentResized;
            event->width = x.xconfigure.width;
            event->height = x.xconfigure.height;
            if (w->child) {
                XResizeWindow(own, w->child, x.xconfigure.width > 0 ? x.xconfigure.width : 1,
                              x.xconfigure.height > 0 ? x.xconfigure.height : 1);
                XFlush(own);
            }
        } else if (x.type == VisibilityNotify && x.xvisibility.window == w->child) {
            event->kind = x.xvisibility.state == VisibilityFullyObscured ? SysWindowEventKind::Covered
                                                                         : SysWindowEventKind::Uncovered;
        } else if (x.type == DestroyNotify && x.xdestroywindow.window == w->parent) {
            w->hostGone = true;
            w->hostReported = true;
            event->kind = SysWindowEventKind::ParentDestroyed;
        }
        return true;
    }

    if (!w->videoStarted) return false;
    SDL_Event e;
    if (!SDL_PollEvent(&e)) return false;
    switch (e.type) {
        case SDL_QUIT:
            event->kind = SysWindowEventKind::Close;
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) event->kind = SysWindowEventKind::Close;
            break;
        case SDL_KEYDOWN: {
            uint8_t code = Sys_VirtualKeyCode(e.key.keysym.scancode, e.key.keysym.sym);
            if (code) {
                event->kind = SysWindowEventKind::KeyDown;
                event->code = code;
            }
            break;
        }
        case SDL_TEXTINPUT: {
            uint32_t code = FirstCodePoint(e.text.text);
            if (code) {
                event->kind = SysWindowEventKind::Character;
                event->code = code;
            }
            break;
        }
        default:
            break;
    }
    return true;
}

void Sys_WindowWaitEvent(SSysWindow* record, double seconds) {
    SLinuxWindow* w = LinuxWindow(record);
    if (Wl_Active()) return Wl_WaitEvent(w, seconds);
    if (!(seconds > 0)) return;
    if (w->hostGone && !w->hostReported) return;
    if (Sys_ExitSignalWaiting()) return;
    int milliseconds = static_cast<int>(std::ceil(seconds * 1000.0));
    if (milliseconds > 600000) milliseconds = 600000;

    pollfd fds[2];
    int count = 0;
    if (w->videoStarted) {
        SDL_PumpEvents();
        if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return;
    }
    if (Display* sdl = static_cast<Display*>(w->sdlDisplay)) {
        XFlush(sdl);
        if (XPending(sdl) > 0) return;
        fds[count++] = pollfd{ConnectionNumber(sdl), POLLIN, 0};
    }
    Display* own = static_cast<Display*>(w->xDisplay);
    if (own && w->parent) {
        XFlush(own);
        if (XPending(own) > 0) return;
        fds[count++] = pollfd{ConnectionNumber(own), POLLIN, 0};
    }
    poll(fds, count, milliseconds);
}

uint8_t Sys_VirtualKeyCode(int scancode, int keycode) {
    if (keycode >= 'a' && keycode <= 'z') return static_cast<uint8_t>(keycode - 'a' + 'A');
    if (keycode >= '0' && keycode <= '9') return static_cast<uint8_t>(keycode);
    switch (keycode) {
        case ';': return 0xBA;
        case '=': return 0xBB;
        case ',': return 0xBC;
        case '-': return 0xBD;
        case '.': return 0xBE;
        case '/': return 0xBF;
        case '`': return 0xC0;
        case '[': return 0xDB;
        case '\\': return 0xDC;
        case ']': return 0xDD;
        case '\'': return 0xDE;
        default: break;
    }
    SDL_Scancode s = static_cast<SDL_Scancode>(scancode);
    if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12) return static_cast<uint8_t>(0x70 + (s - SDL_SCANCODE_F1));
    if (s >= SDL_SCANCODE_F13 && s <= SDL_SCANCODE_F24) return static_cast<uint8_t>(0x7C + (s - SDL_SCANCODE_F13));
    if (s >= SDL_SCANCODE_KP_1 && s <= SDL_SCANCODE_KP_9) return static_cast<uint8_t>(0x61 + (s - SDL_SCANCODE_KP_1));
    switch (s) {
        case SDL_SCANCODE_BACKSPACE: return 0x08;
        case SDL_SCANCODE_TAB: return 0x09;
        case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: return 0x0D;
        case SDL_SCANCODE_LSHIFT: case SDL_SCANCODE_RSHIFT: return 0x10;
        case SDL_SCANCODE_LCTRL: case SDL_SCANCODE_RCTRL: return 0x11;
        case SDL_SCANCODE_LALT: case SDL_SCANCODE_RALT: return 0x12;
        case SDL_SCANCODE_PAUSE: return 0x13;
        case SDL_SCANCODE_CAPSLOCK: return 0x14;
        case SDL_SCANCODE_ESCAPE: return 0x1B;
        case SDL_SCANCODE_SPACE: return 0x20;
        case SDL_SCANCODE_PAGEUP: return 0x21;
        case SDL_SCANCODE_PAGEDOWN: return 0x22;
        case SDL_SCANCODE_END: return 0x23;
        case SDL_SCANCODE_HOME: return 0x24;
        case SDL_SCANCODE_LEFT: return 0x25;
        case SDL_SCANCODE_UP: return 0x26;
        case SDL_SCANCODE_RIGHT: return 0x27;
        case SDL_SCANCODE_DOWN: return 0x28;
        case SDL_SCANCODE_PRINTSCREEN: return 0x2C;
        case SDL_SCANCODE_INSERT: return 0x2D;
        case SDL_SCANCODE_DELETE: return 0x2E;
        case SDL_SCANCODE_LGUI: return 0x5B;
        case SDL_SCANCODE_RGUI: return 0x5C;
        case SDL_SCANCODE_APPLICATION: return 0x5D;
        case SDL_SCANCODE_KP_0: return 0x60;
        case SDL_SCANCODE_KP_MULTIPLY: return 0x6A;
        case SDL_SCANCODE_KP_PLUS: return 0x6B;
        case SDL_SCANCODE_KP_MINUS: return 0x6D;
        case SDL_SCANCODE_KP_PERIOD: return 0x6E;
        case SDL_SCANCODE_KP_DIVIDE: return 0x6F;
        case SDL_SCANCODE_NUMLOCKCLEAR: return 0x90;
        case SDL_SCANCODE_SCROLLLOCK: return 0x91;
        default: return 0;
    }
}

void Sys_WindowDestroyContext(SSysWindow* record) {
    SLinuxWindow* w = LinuxWindow(record);
    if (Wl_Active()) return Wl_DestroyContext(w);
    SDL_Window* window = static_cast<SDL_Window*>(w->sdlWindow);
    if (w->glContext) {
        SDL_GL_MakeCurrent(window, nullptr);
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(w->glContext));
        w->glContext = nullptr;
    }
}

void Sys_WindowDestroy(SSysWindow* record) {
    SLinuxWindow* w = LinuxWindow(record);
    RestoreSoftwareRenderer();   // a window given up before its context was made
    if (Wl_Active()) return Wl_Destroy(w);
    if (w->sdlWindow) {
        Sys_WindowLeaveFullscreen(record);
        SDL_DestroyWindow(static_cast<SDL_Window*>(w->sdlWindow));
        w->sdlWindow = nullptr;
        // Errors caused by a vanished host arrive now, while our handler is in.
        if (Display* sdl = static_cast<Display*>(w->sdlDisplay)) XSync(sdl, False);
        w->sdlDisplay = nullptr;
    }
    if (Display* own = static_cast<Display*>(w->xDisplay)) {
        XErrorHandlerFn saved = XSetErrorHandler(OnXError);
        if (w->child) XDestroyWindow(own, w->child);
        if (w->colormap) XFreeColormap(own, w->colormap);
        if (w->parent && !w->hostGone) XSelectInput(own, w->parent, NoEventMask);
        XSync(own, False);
        XSetErrorHandler(saved);
        XCloseDisplay(own);
        w->xDisplay = nullptr;
    }
    w->child = 0;
    w->colormap = 0;
    w->parent = 0;
    errorSeen = false;
}
