/*
 * Finds the X desktop window, measures a window against its screen, and holds a per-screen claim
 * so that only one instance owns that screen. Under Wayland the desktop window, the claims and the
 * output name come from the Wl_ functions instead. Each X query opens its own connection, installs
 * an error handler that ignores errors while it reads windows that may vanish, syncs so pending
 * errors arrive before the old handler returns, and closes the connection before returning. The
 * claim instead keeps its connection and a 1x1 owner window open in two globals until
 * Sys_ReleaseScreenClaim.
 */
#include "engine/platform/sys_desktop.h"

#include "engine/platform/linux/sys_wayland.h"
#include "engine/platform/sys_window.h"
#include "engine/platform/linux/sys_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>

namespace {

// Windows may vanish while the tree is read; their errors are ignored.
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

// True when desktopAtom is among the first 32 atoms of the window's typeAtom property. A failed
// read, a missing property, or one of another type or format gives false.
bool IsDesktopType(Display* display, Window window, Atom typeAtom, Atom desktopAtom) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, typeAtom, 0, 32, False, XA_ATOM, &actualType, &format, &count,
                           &after, &data) != Success)
        return false;
    bool found = false;
    // Xlib hands 32-bit items back as longs, which is what Atom is, so the buffer reads as an Atom
    // array.
    if (data && actualType == XA_ATOM && format == 32) {
        const Atom* types = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count && !found; ++i) found = types[i] == desktopAtom;
    }
    if (data) XFree(data);
    return found;
}

// State carried through the walk; best stays 0 until a desktop-typed window is found.
struct SSearch {
    Display* display;
    Atom     typeAtom;
    Atom     desktopAtom;
    Window   best;
    long     bestArea;
};

// The largest viewable desktop-typed child wins. A 1920x1080 one (2073600) beats a 1280x1024 one
// (1310720), and on equal areas the first found stays. Desktop-typed windows are not descended
// into; other windows are, while depth is above 0.
void Search(SSearch* search, Window parent, int depth) {
    Window rootReturn = 0, parentReturn = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(search->display, parent, &rootReturn, &parentReturn, &children, &count)) return;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        // A window destroyed since the tree was read fails here and is skipped; its error goes to
        // IgnoreXError.
        if (!XGetWindowAttributes(search->display, children[i], &attributes) ||
            attributes.map_state != IsViewable)
            continue;
        if (IsDesktopType(search->display, children[i], search->typeAtom, search->desktopAtom)) {
            long area = long(attributes.width) * long(attributes.height);
            if (area > search->bestArea) {
                search->best = children[i];
                search->bestArea = area;
            }
        } else if (depth > 0) {
            Search(search, children[i], depth - 1);
        }
    }
    if (children) XFree(children);
}

}  // namespace

// Searches the root's children and grandchildren, falling back to the root itself; 0 only when no
// display opens.
SysWindowId Sys_GetDesktopWindow() {
    if (Sys_WindowOnWayland()) return kSysDesktopLayer;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 0;
    Window root = DefaultRootWindow(display);
    XErrorHandler previous = XSetErrorHandler(IgnoreXError);
    SSearch search{display, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False),
                   XInternAtom(display, "_NET_WM_WINDOW_TYPE_DESKTOP", False), 0, 0};
    Search(&search, root, 1);
    // The sync delivers any errors from the walk while IgnoreXError is still installed, before the
    // previous handler is restored.
    XSync(display, False);
    XSetErrorHandler(previous);
    unsigned long window = search.best ? search.best : root;
    XCloseDisplay(display);
    return window;
}

// place is cleared first, so every failure leaves it zeroed; topLevel means the window's parent is
// the root.
bool Sys_GetWindowPlace(SysWindowId window, SSysWindowPlace* place) {
    *place = SSysWindowPlace{};
    if (!window) return false;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XErrorHandler previous = XSetErrorHandler(IgnoreXError);
    XWindowAttributes attributes{}, screen{};
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    bool ok = XGetWindowAttributes(display, window, &attributes) != 0 &&
              XGetWindowAttributes(display, attributes.root, &screen) != 0 &&
              XQueryTree(display, window, &root, &parent, &children, &count) != 0;
    if (children) XFree(children);
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    if (!ok) return false;
    place->width = attributes.width;
    place->height = attributes.height;
    place->screenWidth = screen.width;
    place->screenHeight = screen.height;
    place->topLevel = parent == root;
    return true;
}

namespace {

// The claim's connection and the window that owns the selection.
Display* claimDisplay = nullptr;
Window   claimWindow = 0;

}  // namespace

// Takes the selection "<name>_S<screen>", e.g. "saver_S0" on screen 0. Once a claim is held, later
// calls return Claimed without checking again.
SysScreenClaim Sys_ClaimScreen(const char* name) {
    if (Sys_WindowOnWayland()) return Wl_ClaimOutput(name);
    if (claimDisplay) return SysScreenClaim::Claimed;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return SysScreenClaim::NoDisplay;
    char selectionName[256];
    snprintf(selectionName, sizeof(selectionName), "%s_S%d", name, DefaultScreen(display));
    Atom selection = XInternAtom(display, selectionName, False);
    Window owner = XCreateSimpleWindow(display, DefaultRootWindow(display), -1, -1, 1, 1, 0, 0, 0);
    // The grab keeps other clients from taking the selection between the check and the set.
    XGrabServer(display);
    const bool free = XGetSelectionOwner(display, selection) == None;
    if (free) XSetSelectionOwner(display, selection, owner, CurrentTime);
    XUngrabServer(display);
    // Reading the owner back confirms the set took effect, since XSetSelectionOwner reports
    // nothing.
    const bool mine = free && XGetSelectionOwner(display, selection) == owner;
    if (!mine) {
        XDestroyWindow(display, owner);
        XCloseDisplay(display);
        return SysScreenClaim::TakenByAnother;
    }
    // The connection stays open without further requests, so the ownership request is sent now.
    XFlush(display);
    claimDisplay = display;
    claimWindow = owner;
    return SysScreenClaim::Claimed;
}

// On X there is no output name: false, with out emptied when size allows.
bool Sys_GetClaimedOutputName(char* out, int size) {
    if (size > 0) out[0] = 0;
    return Sys_WindowOnWayland() && Wl_ClaimedOutputName(out, size);
}

// On X the session claim is the screen claim.
SysScreenClaim Sys_ClaimSession(const char* name) {
    if (Sys_WindowOnWayland()) return Wl_ClaimSession(name);
    return Sys_ClaimScreen(name);
}

// Clears both globals so a later Sys_ClaimScreen can claim again.
void Sys_ReleaseScreenClaim() {
    if (Sys_WindowOnWayland()) return Wl_ReleaseClaim();
    if (!claimDisplay) return;
    XDestroyWindow(claimDisplay, claimWindow);   // the selection goes with its owner
    XCloseDisplay(claimDisplay);
    claimDisplay = nullptr;
    claimWindow = 0;
}
