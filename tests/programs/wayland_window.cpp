// wayland_window: an ordinary application window for tests under a Wayland
// compositor: an xdg-shell top-level, full screen, filled with one opaque
// colour, that stays until the process is ended.
//
//   wayland_window
//
// Connects to $WAYLAND_DISPLAY. Prints "shown" once the compositor has its
// first picture; ends with 1 when the compositor lacks what it needs or the
// connection breaks.
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "xdg-shell-client-protocol.h"

namespace {

// Opaque XRGB: a violet that nothing in the garden has.
constexpr uint32_t kColour = 0xFF9020C0;

struct SWindow {
    wl_compositor* compositor = nullptr;
    wl_shm*        shm = nullptr;
    xdg_wm_base*   shell = nullptr;
    wl_surface*    surface = nullptr;
    wl_buffer*     buffer = nullptr;
    int            width = 0, height = 0;   // of the buffer
    int            wantWidth = 0, wantHeight = 0;
    bool           configured = false;
    bool           closed = false;
};

SWindow window;

void Global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    if (strcmp(interface, wl_compositor_interface.name) == 0)
        window.compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 1));
    else if (strcmp(interface, wl_shm_interface.name) == 0)
        window.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (strcmp(interface, xdg_wm_base_interface.name) == 0)
        window.shell = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
}
void GlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistry = {Global, GlobalRemove};

void Ping(void*, xdg_wm_base* shell, uint32_t serial) {
    xdg_wm_base_pong(shell, serial);
}
const xdg_wm_base_listener kShell = {Ping};

void ToplevelConfigure(void*, xdg_toplevel*, int32_t width, int32_t height, wl_array*) {
    window.wantWidth = width;
    window.wantHeight = height;
}
void ToplevelClose(void*, xdg_toplevel*) {
    window.closed = true;
}
void ToplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener kToplevel = {ToplevelConfigure, ToplevelClose, ToplevelBounds, ToplevelCapabilities};

// A buffer of one colour at the size the compositor asked for (640 x 480
// when it left the choice to us).
bool Paint() {
    const int width = window.wantWidth > 0 ? window.wantWidth : 640;
    const int height = window.wantHeight > 0 ? window.wantHeight : 480;
    if (window.buffer && width == window.width && height == window.height) return true;
    const size_t stride = size_t(width) * 4, size = stride * size_t(height);
    const int fd = memfd_create("wayland-window", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, off_t(size)) != 0) return false;
    void* pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) return false;
    for (size_t i = 0; i < size / 4; ++i) static_cast<uint32_t*>(pixels)[i] = kColour;
    munmap(pixels, size);
    wl_shm_pool* pool = wl_shm_create_pool(window.shm, fd, int32_t(size));
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, width, height, int32_t(stride), WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    if (window.buffer) wl_buffer_destroy(window.buffer);
    window.buffer = buffer;
    window.width = width;
    window.height = height;
    wl_surface_attach(window.surface, buffer, 0, 0);
    wl_surface_damage(window.surface, 0, 0, width, height);
    return true;
}

void SurfaceConfigure(void*, xdg_surface* surface, uint32_t serial) {
    xdg_surface_ack_configure(surface, serial);
    window.configured = Paint();
    wl_surface_commit(window.surface);
}
const xdg_surface_listener kSurface = {SurfaceConfigure};

}  // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        fprintf(stderr, "wayland_window: no compositor\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistry, nullptr);
    wl_display_roundtrip(display);
    if (!window.compositor || !window.shm || !window.shell) {
        fprintf(stderr, "wayland_window: the compositor lacks wl_compositor, wl_shm or xdg_wm_base\n");
        return 1;
    }
    xdg_wm_base_add_listener(window.shell, &kShell, nullptr);
    window.surface = wl_compositor_create_surface(window.compositor);
    xdg_surface* surface = xdg_wm_base_get_xdg_surface(window.shell, window.surface);
    xdg_surface_add_listener(surface, &kSurface, nullptr);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(surface);
    xdg_toplevel_add_listener(toplevel, &kToplevel, nullptr);
    xdg_toplevel_set_title(toplevel, "wayland_window");
    xdg_toplevel_set_fullscreen(toplevel, nullptr);
    wl_surface_commit(window.surface);
    bool told = false;
    while (!window.closed && wl_display_dispatch(display) >= 0) {
        if (window.configured && !told) {
            // The compositor has the picture once it answers a round trip.
            wl_display_roundtrip(display);
            printf("shown\n");
            fflush(stdout);
            told = true;
        }
    }
    return window.closed ? 0 : 1;
}
