/*
 * Shows message boxes and yes/no questions through SDL when the X display named by $DISPLAY can be
 * opened, and otherwise writes the caption and text to standard error. Each call checks the
 * display again through Sys_HasDisplay. When SDL fails to show a box, the same fallback to
 * standard error applies, and a question then counts as No.
 */
#include "engine/platform/sys_dialog.h"

#include <SDL2/SDL.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

bool Sys_HasDisplay() {
    const char* name = getenv("DISPLAY");
    // An unset or empty DISPLAY counts as no display, without trying to connect.
    if (!name || !name[0]) return false;
    Display* display = XOpenDisplay(name);
    if (!display) return false;
    XCloseDisplay(display);
    return true;
}

static void PrintBox(const char* caption, const char* text) {
    fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    fflush(stderr);
}

void Sys_MessageBox(const char* caption, const char* text, SysBoxIcon icon) {
    if (!Sys_HasDisplay()) {
        PrintBox(caption, text);
        return;
    }
    Uint32 flags = icon == SysBoxIcon::Error     ? SDL_MESSAGEBOX_ERROR
                   : icon == SysBoxIcon::Warning ? SDL_MESSAGEBOX_WARNING
                                                 : SDL_MESSAGEBOX_INFORMATION;
    // A nonzero result means SDL could not show the box, so the text still reaches the user on
    // standard error.
    if (SDL_ShowSimpleMessageBox(flags, caption, text, nullptr) != 0) PrintBox(caption, text);
}

bool Sys_AskYesNo(const char* caption, const char* text) {
    if (!Sys_HasDisplay()) {
        PrintBox(caption, text);
        return false;
    }
    // Only button id 1 answers Yes. Return picks it, while Escape picks id 0.
    const SDL_MessageBoxButtonData buttons[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
    };
    SDL_MessageBoxData data{};
    data.flags = SDL_MESSAGEBOX_INFORMATION;
    data.title = caption;
    data.message = text;
    data.numbuttons = 2;
    data.buttons = buttons;
    // Starts at 0, so a result SDL leaves unset reads as No.
    int pressed = 0;
    if (SDL_ShowMessageBox(&data, &pressed) != 0) {
        PrintBox(caption, text);
        return false;
    }
    return pressed == 1;
}
