/*
 * Opens the default display only long enough to read its root window's id, and returns 0 when no
 * display can be opened.
 */
#include "engine/platform/sys_desktop.h"

#include <X11/Xlib.h>

unsigned long Sys_GetDesktopWindow() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 0;
    unsigned long root = DefaultRootWindow(display);
    XCloseDisplay(display);
    return root;
}
