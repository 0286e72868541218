// The engine window on a Wayland compositor (see sys_wayland.h).

#include "engine/platform/linux/sys_wayland.h"
#include "engine/platform/linux/sys_keycodes.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <fcntl.h>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <wayland-egl.h>
#include <xkbcommon/xkbcommon.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "engine/platform/sys_input.h"
#include "engine/platform/sys_signals.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"

// The layer-shell glue names xdg_popup for a request this program never sends
// (popups of a layer surface); the name is all it needs of that interface.
extern "C" const wl_interface xdg_popup_interface = {"xdg_popup", 1, 0, nullptr, 0, nullptr};

namespace {

constexpr int kMaxOutputs = 8;
constexpr int kEventCapacity = 64;
constexpr int kMaxKeysyms = 512;
constexpr int kOutputNameSize = 64;
// A surface the compositor shows asks for its next frame within a few of the
// output's refreshes; one that has not asked for this long is not shown.
constexpr double kCoveredSeconds = 1.0;

// An output slot is free while output is null (slots do not move: each is
// its output's listener data).
struct SWlOutput {
    wl_output* output;
    uint32_t   name;       // the registry's name for the global
    char       label[kOutputNameSize];   // the compositor's name for it ("HEADLESS-1", "DP-2")
    int        width;      // current mode, pixels, as the output shows it (its transform applied)
    int        height;
    int        modeWidth;  // current mode, pixels, as the monitor scans it out
    int        modeHeight;
    int        transform;  // wl_output's transform: odd values turn the picture a quarter
    int        refresh;    // mHz
    int        scale;      // pixels per surface unit
    bool       ready;      // its first "done" came: mode, scale and name are known
};

// A slot is free while surface is null.
struct SWlLayer {
    wl_surface*            surface;
    zwlr_layer_surface_v1* layer;
    wl_buffer*             black;      // the picture of an output without the garden
    int                    output;     // slot of the output it was made for; -1 the compositor's choice
    int                    width;      // surface units
    int                    height;
    bool                   configured;
    bool                   closed;     // the compositor took it away (its output went)
    bool                   resized;    // a configure changed the size since it was last reported
};

struct SKeysymScan {
    xkb_keysym_t sym;
    uint8_t      scan;
};

enum class Choice { Undecided, X11, Wayland };

struct SWayland {
    Choice choice = Choice::Undecided;
    bool   preferX11 = false;

    wl_display*          display = nullptr;
    wl_registry*         registry = nullptr;
    wl_compositor*       compositor = nullptr;
    wl_shm*              shm = nullptr;
    wl_seat*             seat = nullptr;
    zwlr_layer_shell_v1* layerShell = nullptr;
    SWlOutput            outputs[kMaxOutputs] = {};
    bool                 outputsChanged = false;   // an output came, went or changed since the last look
    bool                 connectTried = false;
    bool                 lost = false;          // the connection broke
    bool                 lostReported = false;

    SWlLayer        layers[kMaxOutputs] = {};   // layers[0] holds the garden
    bool            overlay = false;            // screensaver (else wallpaper)
    bool            wallpaper = false;          // a wallpaper was made (it follows its outputs)
    wl_egl_window*  eglWindow = nullptr;
    wl_callback*    frame = nullptr;            // the compositor has not asked for the next frame yet
    bool            closed = false;
    bool            closeReported = false;
    int             reportedWidth = 0;          // pixels
    int             reportedHeight = 0;
    int             gardenScale = 1;            // the garden surface's buffer scale
    bool            resting = false;            // no frame was asked for: reported as covered
    int             framesAsked = 0;            // frames the compositor asked the garden's surface for
    bool            homeless = false;           // the wallpaper's output went; waiting for one

    // The wallpaper's output: named on the command line, or the first one
    // without another wallpaper; held by a lock file while it runs there.
    char            wantedOutput[kOutputNameSize] = {};
    char            claimPrefix[kOutputNameSize] = {};
    bool            claiming = false;           // the run claims its output
    int             claimFd = -1;
    int             chosenOutput = -1;          // slot the claim picked for the wallpaper
    char            refusal[1024] = {};

    EGLDisplay      egl = EGL_NO_DISPLAY;
    EGLConfig       config = nullptr;
    EGLContext      context = EGL_NO_CONTEXT;
    EGLSurface      eglSurface = EGL_NO_SURFACE;
    SSysPixelFormat format = {32, 24, 8, true};

    // Seat.
    wl_keyboard*       keyboard = nullptr;
    wl_pointer*        pointer = nullptr;
    xkb_context*       xkb = nullptr;
    xkb_keymap*        keymap = nullptr;
    xkb_state*         xkbState = nullptr;
    SKeysymScan        standard[kMaxKeysyms] = {};   // what each key of the standard layout types
    int                standardCount = 0;
    uint8_t            keys[256] = {};
    uint8_t            keysLatched[256] = {};       // pressed since the previous read
    uint8_t            buttons[8] = {};
    uint8_t            buttonsLatched[8] = {};
    bool               pointerKnown = false;
    double             pointerX = 0, pointerY = 0;
    double             motionX = 0, motionY = 0;
    bool               showCursor = true;
    uint32_t           pointerSerial = 0;

    SSysWindowEvent events[kEventCapacity] = {};
    int             eventHead = 0;
    int             eventCount = 0;
};

SWayland wl;

void Push(SysWindowEventKind kind, uint32_t code, int width = 0, int height = 0) {
    if (wl.eventCount == kEventCapacity) return;
    wl.events[(wl.eventHead + wl.eventCount) % kEventCapacity] = SSysWindowEvent{kind, code, width, height};
    ++wl.eventCount;
}

// ---- Outputs --------------------------------------------------------------

// The size the output shows: its mode's, turned a quarter by a transform of
// 90 or 270 degrees (flipped or not), which swaps width and height.
void ApplyTransform(SWlOutput* o) {
    const bool quarter = (o->transform & 1) != 0;
    o->width = quarter ? o->modeHeight : o->modeWidth;
    o->height = quarter ? o->modeWidth : o->modeHeight;
}
void OutputGeometry(void* data, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*,
                    int32_t transform) {
    SWlOutput* o = static_cast<SWlOutput*>(data);
    o->transform = transform;
    ApplyTransform(o);
}
void OutputMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t refresh) {
    SWlOutput* o = static_cast<SWlOutput*>(data);
    if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
    o->modeWidth = width;
    o->modeHeight = height;
    o->refresh = refresh;
    ApplyTransform(o);
}
void OutputDone(void* data, wl_output*) {
    static_cast<SWlOutput*>(data)->ready = true;
    wl.outputsChanged = true;
}
void OutputScale(void* data, wl_output*, int32_t factor) {
    static_cast<SWlOutput*>(data)->scale = factor >= 1 && factor <= 16 ? factor : 1;
}
void OutputName(void* data, wl_output*, const char* name) {
    SWlOutput* o = static_cast<SWlOutput*>(data);
    snprintf(o->label, sizeof(o->label), "%s", name ? name : "");
}
void OutputDescription(void*, wl_output*, const char*) {}
const wl_output_listener kOutputListener = {OutputGeometry, OutputMode, OutputDone, OutputScale, OutputName,
                                            OutputDescription};

// ---- Keyboard -------------------------------------------------------------

// Builds the table of what each key of the standard layout types.
void BuildStandardKeys() {
    if (wl.standardCount || !wl.xkb) return;
    xkb_rule_names names{};   // the system's defaults (evdev, pc105, us)
    xkb_keymap* standard = xkb_keymap_new_from_names(wl.xkb, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!standard) return;
    for (xkb_keycode_t code = xkb_keymap_min_keycode(standard); code <= xkb_keymap_max_keycode(standard); ++code) {
        uint8_t scan = Sys_ScanCodeFromKeycode(code);
        if (!scan) continue;
        for (xkb_level_index_t level = 0; level < 2; ++level) {
            const xkb_keysym_t* syms = nullptr;
            int count = xkb_keymap_key_get_syms_by_level(standard, code, 0, level, &syms);
            for (int i = 0; i < count && wl.standardCount < kMaxKeysyms; ++i) {
                bool known = false;
                for (int k = 0; k < wl.standardCount && !known; ++k) known = wl.standard[k].sym == syms[i];
                if (!known) wl.standard[wl.standardCount++] = SKeysymScan{syms[i], scan};
            }
        }
    }
    xkb_keymap_unref(standard);
}

// The scan code of a key: the key of the standard layout that types the same
// symbol, else the key's own position.
uint8_t ScanCodeOf(uint32_t key, xkb_keysym_t sym) {
    if (sym != XKB_KEY_NoSymbol) {
        for (int i = 0; i < wl.standardCount; ++i)
            if (wl.standard[i].sym == sym) return wl.standard[i].scan;
    }
    return Sys_ScanCodeFromKeycode(key + 8);
}

// Windows virtual-key code of a key, from what it types without modifiers;
// 0 for keys that have none.
uint8_t VirtualKeyOf(uint32_t key) {
    const xkb_keysym_t* syms = nullptr;
    if (!wl.keymap || xkb_keymap_key_get_syms_by_level(wl.keymap, key + 8, 0, 0, &syms) < 1) return 0;
    const xkb_keysym_t sym = syms[0];
    // Printable keys: their keysyms are their characters, as SDL's keycodes are.
    if (sym >= 0x20 && sym <= 0x7E && sym != XKB_KEY_space) return Sys_VirtualKeyCode(0, int(xkb_keysym_to_lower(sym)));
    if (sym >= XKB_KEY_F1 && sym <= XKB_KEY_F24) return uint8_t(0x70 + (sym - XKB_KEY_F1));
    if (sym >= XKB_KEY_KP_1 && sym <= XKB_KEY_KP_9) return uint8_t(0x61 + (sym - XKB_KEY_KP_1));
    switch (sym) {
        case XKB_KEY_BackSpace: return 0x08;
        case XKB_KEY_Tab: return 0x09;
        case XKB_KEY_Return: case XKB_KEY_KP_Enter: return 0x0D;
        case XKB_KEY_Shift_L: case XKB_KEY_Shift_R: return 0x10;
        case XKB_KEY_Control_L: case XKB_KEY_Control_R: return 0x11;
        case XKB_KEY_Alt_L: case XKB_KEY_Alt_R: return 0x12;
        case XKB_KEY_Pause: return 0x13;
        case XKB_KEY_Caps_Lock: return 0x14;
        case XKB_KEY_Escape: return 0x1B;
        case XKB_KEY_space: return 0x20;
        case XKB_KEY_Prior: return 0x21;
        case XKB_KEY_Next: return 0x22;
        case XKB_KEY_End: return 0x23;
        case XKB_KEY_Home: return 0x24;
        case XKB_KEY_Left: return 0x25;
        case XKB_KEY_Up: return 0x26;
        case XKB_KEY_Right: return 0x27;
        case XKB_KEY_Down: return 0x28;
        case XKB_KEY_Print: return 0x2C;
        case XKB_KEY_Insert: return 0x2D;
        case XKB_KEY_Delete: return 0x2E;
        case XKB_KEY_KP_0: return 0x60;
        case XKB_KEY_KP_Multiply: return 0x6A;
        case XKB_KEY_KP_Add: return 0x6B;
        case XKB_KEY_KP_Subtract: return 0x6D;
        case XKB_KEY_KP_Decimal: return 0x6E;
        case XKB_KEY_KP_Divide: return 0x6F;
        case XKB_KEY_Num_Lock: return 0x90;
        case XKB_KEY_Scroll_Lock: return 0x91;
        default: return 0;
    }
}

void KeyboardKeymap(void*, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || !wl.xkb || size == 0) {
        close(fd);
        return;
    }
    void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (text == MAP_FAILED) return;
    // The text ends with a NUL inside size; never read past size.
    xkb_keymap* keymap = xkb_keymap_new_from_buffer(wl.xkb, static_cast<const char*>(text),
                                                    strnlen(static_cast<const char*>(text), size),
                                                    XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    munmap(text, size);
    if (!keymap) return;
    xkb_state* state = xkb_state_new(keymap);
    if (!state) {
        xkb_keymap_unref(keymap);
        return;
    }
    if (wl.xkbState) xkb_state_unref(wl.xkbState);
    if (wl.keymap) xkb_keymap_unref(wl.keymap);
    wl.keymap = keymap;
    wl.xkbState = state;
}

// Records a key going down or up.
void SetKey(uint32_t key, bool down) {
    const xkb_keysym_t sym = wl.xkbState ? xkb_state_key_get_one_sym(wl.xkbState, key + 8) : XKB_KEY_NoSymbol;
    const uint8_t scan = ScanCodeOf(key, sym);
    if (scan) {
        wl.keys[scan] = down ? 0x80 : 0;
        if (down) wl.keysLatched[scan] = 0x80;
    }
}

// Keys held while the keyboard comes to us are down, as they would be in a
// poll of the keyboard (a keyboard that appears with a key already pressed,
// such as a virtual one, would otherwise lose that key).
void KeyboardEnter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array* keys) {
    const uint32_t* key = static_cast<const uint32_t*>(keys->data);
    for (size_t i = 0; i < keys->size / sizeof(uint32_t); ++i) SetKey(key[i], true);
}
void KeyboardLeave(void*, wl_keyboard*, uint32_t, wl_surface*) {
    memset(wl.keys, 0, sizeof(wl.keys));
}

void KeyboardKey(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state) {
    const bool down = state == WL_KEYBOARD_KEY_STATE_PRESSED;
    SetKey(key, down);
    if (!down) return;
    if (uint8_t code = VirtualKeyOf(key)) Push(SysWindowEventKind::KeyDown, code);
    const uint32_t character = wl.xkbState ? xkb_state_key_get_utf32(wl.xkbState, key + 8) : 0;
    if (character >= 32) Push(SysWindowEventKind::Character, character);
}

void KeyboardModifiers(void*, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched, uint32_t locked,
                       uint32_t group) {
    if (wl.xkbState) xkb_state_update_mask(wl.xkbState, depressed, latched, locked, 0, 0, group);
}
void KeyboardRepeat(void*, wl_keyboard*, int32_t, int32_t) {}
const wl_keyboard_listener kKeyboardListener = {KeyboardKeymap, KeyboardEnter,     KeyboardLeave,
                                                KeyboardKey,    KeyboardModifiers, KeyboardRepeat};

// ---- Pointer --------------------------------------------------------------

void PointerEnter(void*, wl_pointer* pointer, uint32_t serial, wl_surface*, wl_fixed_t x, wl_fixed_t y) {
    wl.pointerSerial = serial;
    if (!wl.showCursor) wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
    // Entering is no movement: the next motion counts from here.
    wl.pointerKnown = true;
    wl.pointerX = wl_fixed_to_double(x);
    wl.pointerY = wl_fixed_to_double(y);
}
void PointerLeave(void*, wl_pointer*, uint32_t, wl_surface*) {
    wl.pointerKnown = false;
    memset(wl.buttons, 0, sizeof(wl.buttons));
}
void PointerMotion(void*, wl_pointer*, uint32_t, wl_fixed_t fx, wl_fixed_t fy) {
    const double x = wl_fixed_to_double(fx), y = wl_fixed_to_double(fy);
    if (wl.pointerKnown) {
        wl.motionX += x - wl.pointerX;
        wl.motionY += y - wl.pointerY;
    }
    wl.pointerKnown = true;
    wl.pointerX = x;
    wl.pointerY = y;
}
void PointerButton(void*, wl_pointer*, uint32_t, uint32_t, uint32_t button, uint32_t state) {
    // The engine's order: left, right, middle, then the side buttons.
    int index = -1;
    switch (button) {
        case BTN_LEFT: index = 0; break;
        case BTN_RIGHT: index = 1; break;
        case BTN_MIDDLE: index = 2; break;
        case BTN_SIDE: index = 3; break;
        case BTN_EXTRA: index = 4; break;
        case BTN_FORWARD: index = 5; break;
        case BTN_BACK: index = 6; break;
        case BTN_TASK: index = 7; break;
        default: return;
    }
    const bool down = state == WL_POINTER_BUTTON_STATE_PRESSED;
    wl.buttons[index] = down ? 0x80 : 0;
    if (down) wl.buttonsLatched[index] = 0x80;
}
void PointerAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
void PointerFrame(void*, wl_pointer*) {}
void PointerAxisSource(void*, wl_pointer*, uint32_t) {}
void PointerAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
void PointerAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}
void PointerAxisValue120(void*, wl_pointer*, uint32_t, int32_t) {}
const wl_pointer_listener kPointerListener = {PointerEnter,      PointerLeave,    PointerMotion,
                                              PointerButton,     PointerAxis,     PointerFrame,
                                              PointerAxisSource, PointerAxisStop, PointerAxisDiscrete,
                                              PointerAxisValue120};

void SeatCapabilities(void*, wl_seat* seat, uint32_t capabilities) {
    const bool hasKeyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
    const bool hasPointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
    if (hasKeyboard && !wl.keyboard) {
        wl.keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(wl.keyboard, &kKeyboardListener, nullptr);
    } else if (!hasKeyboard && wl.keyboard) {
        wl_keyboard_destroy(wl.keyboard);
        wl.keyboard = nullptr;
    }
    if (hasPointer && !wl.pointer) {
        wl.pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(wl.pointer, &kPointerListener, nullptr);
    } else if (!hasPointer && wl.pointer) {
        wl_pointer_destroy(wl.pointer);
        wl.pointer = nullptr;
    }
}
void SeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener kSeatListener = {SeatCapabilities, SeatName};

// ---- Registry -------------------------------------------------------------

uint32_t Lower(uint32_t a, uint32_t b) { return a < b ? a : b; }

void RegistryGlobal(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    if (strcmp(interface, wl_compositor_interface.name) == 0 && !wl.compositor) {
        wl.compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, Lower(version, 4)));
    } else if (strcmp(interface, wl_shm_interface.name) == 0 && !wl.shm) {
        wl.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (strcmp(interface, wl_seat_interface.name) == 0 && !wl.seat) {
        wl.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, Lower(version, 5)));
        wl_seat_add_listener(wl.seat, &kSeatListener, nullptr);
    } else if (strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0 && !wl.layerShell) {
        wl.layerShell = static_cast<zwlr_layer_shell_v1*>(
            wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, Lower(version, 4)));
    } else if (strcmp(interface, wl_output_interface.name) == 0) {
        for (SWlOutput& o : wl.outputs) {
            if (o.output) continue;
            o = SWlOutput{};
            o.name = name;
            o.scale = 1;
            // Version 4 tells the output's name; an older compositor's outputs
            // are named by their number.
            snprintf(o.label, sizeof(o.label), "output-%u", name);
            o.output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, Lower(version, 4)));
            wl_output_add_listener(o.output, &kOutputListener, &o);
            break;
        }
    }
}

void RegistryGlobalRemove(void*, wl_registry*, uint32_t name) {
    for (SWlOutput& o : wl.outputs) {
        if (!o.output || o.name != name) continue;
        // The layers on it get "closed" from the compositor; only the record goes.
        if (wl_output_get_version(o.output) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
            wl_output_release(o.output);
        else
            wl_output_destroy(o.output);
        o = SWlOutput{};
        wl.outputsChanged = true;
        break;
    }
}
const wl_registry_listener kRegistryListener = {RegistryGlobal, RegistryGlobalRemove};

// ---- Connection -----------------------------------------------------------

void Disconnect();

bool Connect() {
    if (wl.display) return true;
    if (wl.connectTried) return false;
    wl.connectTried = true;
    wl.display = wl_display_connect(nullptr);
    if (!wl.display) return false;
    wl.xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    BuildStandardKeys();
    wl.registry = wl_display_get_registry(wl.display);
    wl_registry_add_listener(wl.registry, &kRegistryListener, nullptr);
    // Globals, then the outputs' modes and the seat's capabilities.
    if (wl_display_roundtrip(wl.display) < 0 || wl_display_roundtrip(wl.display) < 0) {
        Disconnect();
        return false;
    }
    return true;
}

// Reads what the compositor sent, waiting at most timeoutMs (0: not at all).
void Pump(int timeoutMs) {
    if (!wl.display || wl.lost) return;
    while (wl_display_prepare_read(wl.display) != 0) {
        if (wl_display_dispatch_pending(wl.display) < 0) break;
    }
    wl_display_flush(wl.display);
    pollfd fd{wl_display_get_fd(wl.display), POLLIN, 0};
    if (poll(&fd, 1, timeoutMs) > 0 && (fd.revents & POLLIN)) {
        wl_display_read_events(wl.display);
    } else {
        wl_display_cancel_read(wl.display);
    }
    wl_display_dispatch_pending(wl.display);
    if (wl_display_get_error(wl.display) != 0) wl.lost = true;
}

// ---- Layers ---------------------------------------------------------------

wl_buffer* BlackBuffer(int width, int height) {
    if (!wl.shm || width <= 0 || height <= 0) return nullptr;
    const long long stride = (long long)width * 4;
    const long long size = stride * height;
    if (size > 0x7FFFFFFF) return nullptr;
    int fd = memfd_create("lumeria-black", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    wl_buffer* buffer = nullptr;
    // A new file reads as zeros: black in XRGB.
    if (ftruncate(fd, off_t(size)) == 0) {
        wl_shm_pool* pool = wl_shm_create_pool(wl.shm, fd, int32_t(size));
        buffer = wl_shm_pool_create_buffer(pool, 0, width, height, int32_t(stride), WL_SHM_FORMAT_XRGB8888);
        wl_shm_pool_destroy(pool);
    }
    close(fd);
    return buffer;
}

void LayerConfigure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t width, uint32_t height) {
    SWlLayer* l = static_cast<SWlLayer*>(data);
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    const bool changed = int(width) != l->width || int(height) != l->height;
    l->width = int(width);
    l->height = int(height);
    l->configured = true;
    if (l == &wl.layers[0]) {
        if (changed) l->resized = true;
        if (changed && wl.eglWindow)
            wl_egl_window_resize(wl.eglWindow, l->width * wl.gardenScale, l->height * wl.gardenScale, 0, 0);
        return;
    }
    if (changed || !l->black) {
        if (l->black) wl_buffer_destroy(l->black);
        l->black = BlackBuffer(l->width, l->height);
    }
    if (l->black) {
        wl_surface_attach(l->surface, l->black, 0, 0);
        wl_surface_damage(l->surface, 0, 0, l->width, l->height);
    }
    wl_surface_commit(l->surface);
}

void LayerClosed(void* data, zwlr_layer_surface_v1*) {
    static_cast<SWlLayer*>(data)->closed = true;
    wl.outputsChanged = true;
}
const zwlr_layer_surface_v1_listener kLayerListener = {LayerConfigure, LayerClosed};

// A layer on the output in the given slot (-1: the compositor chooses).
bool MakeLayer(SWlLayer* l, int slot, bool overlay) {
    *l = SWlLayer{};
    l->output = slot;
    l->surface = wl_compositor_create_surface(wl.compositor);
    if (!l->surface) return false;
    l->layer = zwlr_layer_shell_v1_get_layer_surface(
        wl.layerShell, l->surface, slot >= 0 ? wl.outputs[slot].output : nullptr,
        overlay ? ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY : ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND,
        overlay ? "screensaver" : "wallpaper");
    if (!l->layer) return false;
    zwlr_layer_surface_v1_add_listener(l->layer, &kLayerListener, l);
    zwlr_layer_surface_v1_set_size(l->layer, 0, 0);
    zwlr_layer_surface_v1_set_anchor(l->layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                   ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                   ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    // Neither moved aside by panels nor pushing them aside.
    zwlr_layer_surface_v1_set_exclusive_zone(l->layer, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        l->layer, overlay ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE
                          : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    if (!overlay) {
        // Clicks go through to the desktop.
        wl_region* empty = wl_compositor_create_region(wl.compositor);
        wl_surface_set_input_region(l->surface, empty);
        wl_region_destroy(empty);
    }
    wl_surface_commit(l->surface);
    return true;
}

// Waits (a few seconds at most) until every layer has its first configure.
bool WaitConfigured() {
    for (int turn = 0; turn < 100 && !wl.lost; ++turn) {
        bool all = true;
        for (const SWlLayer& l : wl.layers) all = all && (!l.surface || l.configured || l.closed);
        if (all) return true;
        Pump(50);
    }
    return false;
}

void DestroyLayer(SWlLayer* l) {
    if (l->layer) zwlr_layer_surface_v1_destroy(l->layer);
    if (l->surface) wl_surface_destroy(l->surface);
    if (l->black) wl_buffer_destroy(l->black);
    *l = SWlLayer{};
}

int ScaleOf(int slot) {
    return slot >= 0 && wl.outputs[slot].output ? wl.outputs[slot].scale : 1;
}

// The garden's size in pixels: its surface's size times its output's scale.
void GardenPixels(int* width, int* height) {
    *width = wl.layers[0].width * wl.gardenScale;
    *height = wl.layers[0].height * wl.gardenScale;
}

// The garden's buffer follows its output's scale, so that a scaled output
// gets it at its own pixel size.
void ApplyGardenScale() {
    SWlLayer& garden = wl.layers[0];
    const int scale = ScaleOf(garden.output);
    if (!garden.surface || scale == wl.gardenScale) return;
    wl.gardenScale = scale;
    wl_surface_set_buffer_scale(garden.surface, scale);
    if (wl.eglWindow) wl_egl_window_resize(wl.eglWindow, garden.width * scale, garden.height * scale, 0, 0);
    garden.resized = true;
}

bool MakeGardenWindow() {
    SWlLayer& garden = wl.layers[0];
    wl.gardenScale = ScaleOf(garden.output);
    if (wl.gardenScale != 1) wl_surface_set_buffer_scale(garden.surface, wl.gardenScale);
    int width = 0, height = 0;
    GardenPixels(&width, &height);
    wl.eglWindow = wl_egl_window_create(garden.surface, width > 0 ? width : 1, height > 0 ? height : 1);
    return wl.eglWindow != nullptr;
}

// The first output the compositor has told about; -1 when none.
int FirstOutput() {
    if (wl.chosenOutput >= 0 && wl.outputs[wl.chosenOutput].output) return wl.chosenOutput;
    for (int i = 0; i < kMaxOutputs; ++i)
        if (wl.outputs[i].output && wl.outputs[i].ready) return i;
    return -1;
}

// The engine's window record, once the garden's surface has its EGL window.
bool GardenMade(SLinuxWindow* w) {
    GardenPixels(&wl.reportedWidth, &wl.reportedHeight);
    wl.layers[0].resized = false;
    w->sdlWindow = wl.eglWindow;
    w->sdlDisplay = wl.display;
    return true;
}

void FrameDone(void*, wl_callback* callback, uint32_t) {
    wl_callback_destroy(callback);
    if (callback != wl.frame) return;
    wl.frame = nullptr;
    ++wl.framesAsked;
    if (wl.resting && !wl.homeless) {
        wl.resting = false;
        Push(SysWindowEventKind::Uncovered, 0);
    }
}
const wl_callback_listener kFrameListener = {FrameDone};

double Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// ---- The wallpaper's output ---------------------------------------------------

// A part of a file name: letters, digits, '.', '-' and '_' are kept, anything
// else (a '/' above all) becomes '_'.
void SafeName(char* out, size_t size, const char* text) {
    size_t n = 0;
    for (; text[n] && n + 1 < size; ++n) {
        const char c = text[n];
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '-' || c == '_';
        out[n] = plain ? c : '_';
    }
    out[n] = 0;
}

enum : int { kLockTaken = -1, kLockUnavailable = -2 };

// Locks the claim file of the named output of this compositor; the lock
// lasts while the descriptor is open, and dies with the process.
int LockOutput(const char* label) {
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    const char* display = getenv("WAYLAND_DISPLAY");
    if (!runtime || !runtime[0]) return kLockUnavailable;
    char safeDisplay[256], safeOutput[kOutputNameSize], path[1024];
    SafeName(safeDisplay, sizeof(safeDisplay), display && display[0] ? display : "wayland-0");
    SafeName(safeOutput, sizeof(safeOutput), label);
    const int length = snprintf(path, sizeof(path), "%s/%s.%s.%s.lock", runtime, wl.claimPrefix, safeDisplay,
                                safeOutput);
    if (length < 0 || size_t(length) >= sizeof(path)) return kLockUnavailable;
    const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return kLockUnavailable;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return kLockTaken;
    }
    return fd;
}

void ReleaseClaim() {
    if (wl.claimFd >= 0) close(wl.claimFd);
    wl.claimFd = -1;
}

int SlotNamed(const char* label) {
    for (int i = 0; i < kMaxOutputs; ++i)
        if (wl.outputs[i].output && wl.outputs[i].ready && strcmp(wl.outputs[i].label, label) == 0) return i;
    return -1;
}

// Claims the first output without another wallpaper; -1 when there is none
// (*taken: because other wallpapers hold them all).
int ClaimFreeOutput(bool* taken) {
    *taken = false;
    for (int i = 0; i < kMaxOutputs; ++i) {
        const SWlOutput& o = wl.outputs[i];
        if (!o.output || !o.ready) continue;
        if (!wl.claiming) return i;
        const int fd = LockOutput(o.label);
        if (fd == kLockTaken) {
            *taken = true;
            continue;
        }
        ReleaseClaim();
        wl.claimFd = fd >= 0 ? fd : -1;
        return i;
    }
    return -1;
}

// Where the wallpaper goes: the named output (its claim is held for the
// whole run), else the first free one. -1 when there is none.
int Destination() {
    if (wl.wantedOutput[0]) return SlotNamed(wl.wantedOutput);
    bool taken = false;
    return ClaimFreeOutput(&taken);
}

// The wallpaper's output went: the garden's surface goes with it and the
// window rests (covered) until MoveGarden finds it a new one.
void DropGarden() {
    if (wl.eglSurface != EGL_NO_SURFACE) {
        if (!eglMakeCurrent(wl.egl, EGL_NO_SURFACE, EGL_NO_SURFACE, wl.context))
            eglMakeCurrent(wl.egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroySurface(wl.egl, wl.eglSurface);
        wl.eglSurface = EGL_NO_SURFACE;
    }
    if (wl.frame) wl_callback_destroy(wl.frame);
    wl.frame = nullptr;
    if (wl.eglWindow) wl_egl_window_destroy(wl.eglWindow);
    wl.eglWindow = nullptr;
    DestroyLayer(&wl.layers[0]);
    if (!wl.wantedOutput[0]) ReleaseClaim();
    wl.homeless = true;
    if (!wl.resting) {
        wl.resting = true;
        Push(SysWindowEventKind::Covered, 0);
    }
}

// Makes the wallpaper a new surface on its destination, when there is one.
void MoveGarden(SLinuxWindow* w) {
    const int slot = Destination();
    if (slot < 0) return;
    SWlLayer& garden = wl.layers[0];
    if (!MakeLayer(&garden, slot, false) || !WaitConfigured() || garden.closed || !MakeGardenWindow()) {
        if (wl.eglWindow) wl_egl_window_destroy(wl.eglWindow);
        wl.eglWindow = nullptr;
        DestroyLayer(&garden);
        return;
    }
    wl.eglSurface = eglCreateWindowSurface(wl.egl, wl.config, reinterpret_cast<EGLNativeWindowType>(wl.eglWindow),
                                           nullptr);
    if (wl.eglSurface == EGL_NO_SURFACE || !eglMakeCurrent(wl.egl, wl.eglSurface, wl.eglSurface, wl.context)) {
        DropGarden();
        return;
    }
    eglSwapInterval(wl.egl, 0);
    w->sdlWindow = wl.eglWindow;
    wl.homeless = false;
    garden.resized = true;
    wl.resting = false;
    Push(SysWindowEventKind::Uncovered, 0);
}

// Keeps the layers in step with the outputs. The screensaver covers a new
// output in black and lets a removed one's layer go (it ends when the
// garden's own output goes). The wallpaper moves to another output when its
// own goes (to the same one, when it was named, once it comes back), and
// follows its output's scale.
void FollowOutputs(SLinuxWindow* w) {
    if (!wl.outputsChanged) return;
    wl.outputsChanged = false;
    for (int i = 1; i < kMaxOutputs; ++i)
        if (wl.layers[i].surface && wl.layers[i].closed) DestroyLayer(&wl.layers[i]);
    if (wl.overlay) {
        if (wl.layers[0].closed) wl.closed = true;
        for (int slot = 0; slot < kMaxOutputs; ++slot) {
            if (!wl.outputs[slot].output || !wl.outputs[slot].ready) continue;
            int free = -1;
            bool covered = false;
            for (int i = 0; i < kMaxOutputs && !covered; ++i) {
                covered = wl.layers[i].surface && wl.layers[i].output == slot;
                if (i > 0 && !wl.layers[i].surface && free < 0) free = i;
            }
            if (!covered && free > 0 && !MakeLayer(&wl.layers[free], slot, true)) DestroyLayer(&wl.layers[free]);
        }
        return;
    }
    if (!wl.wallpaper) return;
    if (wl.layers[0].surface && wl.layers[0].closed) DropGarden();
    if (wl.homeless) MoveGarden(w);
    ApplyGardenScale();
}

}  // namespace

// ---- Choice of the window system ----------------------------------------------

void Sys_WindowPreferX11() {
    if (wl.choice == Choice::Undecided) wl.preferX11 = true;
}

bool Wl_Active() {
    if (wl.choice == Choice::Undecided) {
        const char* name = getenv("WAYLAND_DISPLAY");
        wl.choice = (name && name[0] && !wl.preferX11) ? Choice::Wayland : Choice::X11;
    }
    return wl.choice == Choice::Wayland;
}

bool Sys_WindowOnWayland() {
    return Wl_Active();
}

const char* Sys_WindowSessionRefusal(bool needsX11Window) {
    if (!Wl_Active()) return nullptr;
    if (needsX11Window)
        return "this needs an X11 session (a window given by its X id); under Wayland use /s or /w";
    if (!Connect()) return "cannot connect to the Wayland compositor named by WAYLAND_DISPLAY";
    if (!wl.layerShell || !wl.compositor)
        return "this Wayland compositor has no layer-shell protocol (zwlr_layer_shell_v1); the wallpaper and "
               "the screensaver need sway, Hyprland, labwc, Wayfire or KDE Plasma. In a window, /s still runs "
               "through XWayland with --x11";
    if (wl.wantedOutput[0] && SlotNamed(wl.wantedOutput) < 0) {
        int length = snprintf(wl.refusal, sizeof(wl.refusal), "no output is named \"%s\"; the outputs are:",
                              wl.wantedOutput);
        for (const SWlOutput& o : wl.outputs) {
            if (!o.output || !o.ready || length < 0 || size_t(length) >= sizeof(wl.refusal)) continue;
            length += snprintf(wl.refusal + length, sizeof(wl.refusal) - size_t(length), " %s", o.label);
        }
        return wl.refusal;
    }
    return nullptr;
}

void Sys_WindowChooseOutput(const char* name) {
    snprintf(wl.wantedOutput, sizeof(wl.wantedOutput), "%s", name ? name : "");
}

SysScreenClaim Wl_ClaimOutput(const char* name) {
    if (!Connect()) return SysScreenClaim::NoDisplay;
    if (wl.claiming) return SysScreenClaim::Claimed;
    snprintf(wl.claimPrefix, sizeof(wl.claimPrefix), "%s", name);
    wl.claiming = true;
    if (wl.wantedOutput[0]) {
        const int fd = LockOutput(wl.wantedOutput);
        if (fd == kLockTaken) return SysScreenClaim::TakenByAnother;
        wl.claimFd = fd >= 0 ? fd : -1;
        wl.chosenOutput = SlotNamed(wl.wantedOutput);
        return SysScreenClaim::Claimed;
    }
    bool taken = false;
    wl.chosenOutput = ClaimFreeOutput(&taken);
    return wl.chosenOutput < 0 && taken ? SysScreenClaim::TakenByAnother : SysScreenClaim::Claimed;
}

bool Wl_ClaimedOutputName(char* out, int size) {
    if (size < 1) return false;
    out[0] = 0;
    const char* label = wl.wantedOutput[0]                                                       ? wl.wantedOutput
                        : wl.chosenOutput >= 0 && wl.outputs[wl.chosenOutput].output ? wl.outputs[wl.chosenOutput].label
                                                                                     : "";
    if (!wl.claiming || !label[0]) return false;
    SafeName(out, size_t(size), label);
    return true;
}

SysScreenClaim Wl_ClaimSession(const char* name) {
    static int sessionFd = -1;
    if (sessionFd >= 0) return SysScreenClaim::Claimed;
    if (!Connect()) return SysScreenClaim::NoDisplay;
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    const char* display = getenv("WAYLAND_DISPLAY");
    if (!runtime || !runtime[0]) return SysScreenClaim::Claimed;   // nowhere to keep the lock: not refused
    char safeName[kOutputNameSize], safeDisplay[256], path[1024];
    SafeName(safeName, sizeof(safeName), name);
    SafeName(safeDisplay, sizeof(safeDisplay), display && display[0] ? display : "wayland-0");
    const int length = snprintf(path, sizeof(path), "%s/%s.%s.lock", runtime, safeName, safeDisplay);
    if (length < 0 || size_t(length) >= sizeof(path)) return SysScreenClaim::Claimed;
    const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return SysScreenClaim::Claimed;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return SysScreenClaim::TakenByAnother;
    }
    sessionFd = fd;
    return SysScreenClaim::Claimed;
}

void Wl_ReleaseClaim() {
    ReleaseClaim();
    wl.claiming = false;
    wl.chosenOutput = -1;
}

// ---- The window -------------------------------------------------------------

bool Wl_StartVideo(SLinuxWindow* w) {
    if (w->videoStarted) return true;
    if (!Connect() || !wl.layerShell || !wl.compositor) return false;
    w->videoStarted = true;
    return true;
}

void Wl_StopVideo(SLinuxWindow* w) {
    w->videoStarted = false;
}

bool Wl_GetParentSize(SLinuxWindow* w, SysWindowId parent, int* width, int* height) {
    *width = *height = 0;
    if (parent != kSysDesktopLayer || !Connect()) return false;
    if (wl.layers[0].surface && wl.layers[0].configured) {
        GardenPixels(width, height);
        return true;
    }
    // Before the surface exists: the size of its output (the configure that
    // follows says the real one).
    const int slot = FirstOutput();
    if (slot < 0) return false;
    *width = wl.outputs[slot].width;
    *height = wl.outputs[slot].height;
    return true;
}

void Wl_GetDrawableSize(SLinuxWindow* w, int* width, int* height) {
    *width = *height = 0;
    if (!wl.eglWindow) return;
    GardenPixels(width, height);
}

int Wl_GetDisplayModes(SSysDisplayMode* out, int capacity) {
    // The only mode is the one the output has: a layer surface cannot change it.
    const int slot = Connect() ? FirstOutput() : -1;
    if (slot < 0 || capacity < 1) return 0;
    const SWlOutput& o = wl.outputs[slot];
    out[0] = SSysDisplayMode{o.width, o.height, 32, (o.refresh + 500) / 1000};
    return 1;
}

void Wl_SetPixelFormat(const SSysPixelFormat& format) {
    wl.format = format;
}

bool Wl_CreateTop(SLinuxWindow* w, const char*, int, int) {
    if (!Connect() || !wl.layerShell) return false;
    wl.overlay = true;
    // The garden on the first output, black on every other one.
    int count = 0;
    for (int slot = 0; slot < kMaxOutputs; ++slot) {
        if (!wl.outputs[slot].output || !wl.outputs[slot].ready) continue;
        if (!MakeLayer(&wl.layers[count++], slot, true)) return false;
    }
    if (count == 0 && !MakeLayer(&wl.layers[0], -1, true)) return false;
    if (!WaitConfigured() || !MakeGardenWindow()) return false;
    return GardenMade(w);
}

bool Wl_CreateChild(SLinuxWindow* w, SysWindowId parent, int, int, const char*) {
    if (parent != kSysDesktopLayer || !Connect() || !wl.layerShell) return false;
    wl.overlay = false;
    wl.wallpaper = true;
    // One wallpaper, on the output its claim chose (or the named one).
    int slot = wl.chosenOutput >= 0 && wl.outputs[wl.chosenOutput].output ? wl.chosenOutput : Destination();
    if (slot < 0) return false;
    if (!MakeLayer(&wl.layers[0], slot, false)) return false;
    if (!WaitConfigured() || wl.layers[0].closed || !MakeGardenWindow()) return false;
    return GardenMade(w);
}

bool Wl_HasVisual(SLinuxWindow* w, const SSysPixelFormat& format) {
    if (wl.egl == EGL_NO_DISPLAY) {
        wl.egl = eglGetPlatformDisplay(EGL_PLATFORM_WAYLAND_KHR, wl.display, nullptr);
        if (wl.egl == EGL_NO_DISPLAY || !eglInitialize(wl.egl, nullptr, nullptr)) {
            wl.egl = EGL_NO_DISPLAY;
            return false;
        }
    }
    const bool sixteen = format.colorBits == 16;
    const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT,
                                 EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                 EGL_RED_SIZE, sixteen ? 5 : 8,
                                 EGL_GREEN_SIZE, sixteen ? 6 : 8,
                                 EGL_BLUE_SIZE, sixteen ? 5 : 8,
                                 EGL_ALPHA_SIZE, 0,
                                 EGL_DEPTH_SIZE, format.depthBits,
                                 EGL_STENCIL_SIZE, format.stencilBits,
                                 EGL_NONE};
    EGLint found = 0;
    if (!eglChooseConfig(wl.egl, attributes, &wl.config, 1, &found) || found < 1) {
        wl.config = nullptr;
        return false;
    }
    return true;
}

bool Wl_IsOpenGL(SLinuxWindow* w) {
    return wl.eglWindow != nullptr;
}

bool Wl_MakeContext(SLinuxWindow* w) {
    if (!wl.eglWindow || (!wl.config && !Wl_HasVisual(w, wl.format))) return false;
    if (!eglBindAPI(EGL_OPENGL_API)) return false;
    // No attributes: a legacy context, which is the compatibility profile.
    wl.context = eglCreateContext(wl.egl, wl.config, EGL_NO_CONTEXT, nullptr);
    if (wl.context == EGL_NO_CONTEXT) return false;
    wl.eglSurface = eglCreateWindowSurface(wl.egl, wl.config, reinterpret_cast<EGLNativeWindowType>(wl.eglWindow),
                                           nullptr);
    if (wl.eglSurface == EGL_NO_SURFACE) return false;
    w->glContext = wl.context;
    return true;
}

bool Wl_MakeCurrent(SLinuxWindow* w) {
    if (wl.context == EGL_NO_CONTEXT || wl.eglSurface == EGL_NO_SURFACE) return false;
    if (!eglMakeCurrent(wl.egl, wl.eglSurface, wl.eglSurface, wl.context)) return false;
    // The compositor paces the frames (frame callbacks, see Wl_Swap): the
    // swap itself never waits.
    eglSwapInterval(wl.egl, 0);
    return true;
}

void Wl_Swap(SLinuxWindow* w) {
    if (wl.eglSurface == EGL_NO_SURFACE || wl.homeless) return;
    // Wait until the compositor wants the next frame. One that shows nothing
    // of the surface does not ask: after a while the frame is dropped and the
    // window reported covered, until the compositor asks again (FrameDone).
    const double start = Now();
    while (wl.frame && !wl.lost && !wl.closed && !Sys_ExitSignalWaiting()) {
        if (Now() - start >= kCoveredSeconds) {
            // Never asked for a frame since it was made: never shown at all.
            if (!wl.resting) Push(SysWindowEventKind::Covered, wl.framesAsked == 0 ? 1 : 0);
            wl.resting = true;
            return;
        }
        Pump(100);
    }
    if (wl.lost || wl.closed || wl.frame) return;
    if (!wl.frame) {
        wl.frame = wl_surface_frame(wl.layers[0].surface);
        wl_callback_add_listener(wl.frame, &kFrameListener, nullptr);
    }
    eglSwapBuffers(wl.egl, wl.eglSurface);
}

void Wl_ShowCursor(bool show) {
    wl.showCursor = show;
    if (!show && wl.pointer && wl.pointerSerial) wl_pointer_set_cursor(wl.pointer, wl.pointerSerial, nullptr, 0, 0);
}

bool Wl_SetSwapInterval(int interval) {
    return wl.egl != EGL_NO_DISPLAY && eglSwapInterval(wl.egl, interval) == EGL_TRUE;
}

const char* Wl_GetExtensions() {
    if (wl.egl == EGL_NO_DISPLAY || eglGetCurrentContext() == EGL_NO_CONTEXT) return nullptr;
    const char* text = eglQueryString(wl.egl, EGL_EXTENSIONS);
    return text ? text : "";
}

void* Wl_GetProcAddress(const char* name) {
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

bool Wl_PollEvent(SLinuxWindow* w, SSysWindowEvent* event) {
    *event = SSysWindowEvent{SysWindowEventKind::Other, 0, 0, 0};
    if (Sys_TakeExitSignal()) {
        event->kind = SysWindowEventKind::Close;
        return true;
    }
    if (wl.eventCount == 0) Pump(0);
    FollowOutputs(w);
    if ((wl.lost && !wl.lostReported) || (wl.closed && !wl.closeReported)) {
        wl.lostReported = wl.lost;
        wl.closeReported = wl.closed;
        // The compositor took the surface away (its output went) or is gone.
        event->kind = SysWindowEventKind::ParentDestroyed;
        return true;
    }
    SWlLayer& garden = wl.layers[0];
    if (garden.resized) {
        garden.resized = false;
        int width = 0, height = 0;
        GardenPixels(&width, &height);
        if (width != wl.reportedWidth || height != wl.reportedHeight) {
            wl.reportedWidth = width;
            wl.reportedHeight = height;
            event->kind = SysWindowEventKind::ParentResized;
            event->width = width;
            event->height = height;
            return true;
        }
    }
    if (wl.eventCount == 0) return false;
    *event = wl.events[wl.eventHead];
    wl.eventHead = (wl.eventHead + 1) % kEventCapacity;
    --wl.eventCount;
    return true;
}

void Wl_WaitEvent(SLinuxWindow* w, double seconds) {
    if (!(seconds > 0) || wl.eventCount > 0 || Sys_ExitSignalWaiting()) return;
    int milliseconds = int(std::ceil(seconds * 1000.0));
    if (milliseconds > 600000) milliseconds = 600000;
    Pump(milliseconds);
}

void Wl_DestroyContext(SLinuxWindow* w) {
    if (wl.egl == EGL_NO_DISPLAY) return;
    eglMakeCurrent(wl.egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (wl.eglSurface != EGL_NO_SURFACE) eglDestroySurface(wl.egl, wl.eglSurface);
    wl.eglSurface = EGL_NO_SURFACE;
    if (wl.context != EGL_NO_CONTEXT) eglDestroyContext(wl.egl, wl.context);
    wl.context = EGL_NO_CONTEXT;
    w->glContext = nullptr;
}

void Wl_Destroy(SLinuxWindow* w) {
    Wl_DestroyContext(w);
    if (wl.frame) wl_callback_destroy(wl.frame);
    wl.frame = nullptr;
    if (wl.eglWindow) wl_egl_window_destroy(wl.eglWindow);
    wl.eglWindow = nullptr;
    for (SWlLayer& l : wl.layers) DestroyLayer(&l);
    wl.wallpaper = wl.homeless = wl.resting = false;
    if (wl.egl != EGL_NO_DISPLAY) eglTerminate(wl.egl);
    wl.egl = EGL_NO_DISPLAY;
    wl.config = nullptr;
    if (wl.display) wl_display_flush(wl.display);
    wl.closed = wl.closeReported = false;
    w->sdlWindow = nullptr;
    w->sdlDisplay = nullptr;
}

// ---- Input --------------------------------------------------------------------

bool Wl_ReadKeyboard(uint8_t state[256]) {
    Pump(0);
    for (int i = 0; i < 256; ++i) state[i] = wl.keys[i] | wl.keysLatched[i];
    memset(wl.keysLatched, 0, sizeof(wl.keysLatched));
    return wl.display != nullptr && !wl.lost;
}

bool Wl_ReadMouse(int32_t* dx, int32_t* dy, uint8_t buttons[8]) {
    Pump(0);
    *dx = int32_t(std::lround(wl.motionX));
    *dy = int32_t(std::lround(wl.motionY));
    wl.motionX -= *dx;
    wl.motionY -= *dy;
    for (int i = 0; i < 8; ++i) buttons[i] = wl.buttons[i] | wl.buttonsLatched[i];
    memset(wl.buttonsLatched, 0, sizeof(wl.buttonsLatched));
    return wl.display != nullptr && !wl.lost;
}

namespace {

void Disconnect() {
    if (wl.keyboard) wl_keyboard_destroy(wl.keyboard);
    if (wl.pointer) wl_pointer_destroy(wl.pointer);
    wl.keyboard = nullptr;
    wl.pointer = nullptr;
    if (wl.xkbState) xkb_state_unref(wl.xkbState);
    if (wl.keymap) xkb_keymap_unref(wl.keymap);
    if (wl.xkb) xkb_context_unref(wl.xkb);
    wl.xkbState = nullptr;
    wl.keymap = nullptr;
    wl.xkb = nullptr;
    if (wl.display) wl_display_disconnect(wl.display);
    wl.display = nullptr;
}

}  // namespace
