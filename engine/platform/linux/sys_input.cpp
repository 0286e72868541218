// Keyboard and pointer state from the X server over a connection of our own.
// See sys_input.h for the contract.
#include "engine/platform/sys_input.h"
#include "engine/platform/linux/sys_keycodes.h"

#include "engine/platform/linux/sys_wayland.h"

#include <X11/Xlib.h>

#include <cstring>

struct SSysInputConnection {
    Display* display;
    Window   root;
    bool     hasPointer;     // a previous pointer position exists
    Window   lastRoot;       // root window of the previous position
    int      lastX;
    int      lastY;
};

namespace {

// Keyboard evdev code (X keycode - 8) to scan code. Codes 1 to 88 are the
// same in both numberings; the extended keys move to the 0x80 block.
constexpr int kEvdevCount = 128;

struct SExtendedKey {
    uint8_t evdev;
    uint8_t scan;
};

constexpr SExtendedKey kExtendedKeys[] = {
    {96, 0x9C},    // keypad enter
    {97, 0x9D},    // right control
    {98, 0xB5},    // keypad divide
    {99, 0xB7},    // print screen / sysrq
    {100, 0xB8},   // right alt
    {102, 0xC7},   // home
    {103, 0xC8},   // up
    {104, 0xC9},   // page up
    {105, 0xCB},   // left
    {106, 0xCD},   // right
    {107, 0xCF},   // end
    {108, 0xD0},   // down
    {109, 0xD1},   // page down
    {110, 0xD2},   // insert
    {111, 0xD3},   // delete
    {117, 0x8D},   // keypad equals
    {119, 0xC5},   // pause
    {125, 0xDB},   // left logo key
    {126, 0xDC},   // right logo key
    {127, 0xDD},   // menu
};

// Under Wayland the state comes from the seat's events (sys_wayland).
SSysInputConnection waylandSeat{};

}  // namespace

uint8_t Sys_ScanCodeFromKeycode(unsigned keycode) {
    if (keycode < 8 || keycode >= 8 + kEvdevCount) return 0;
    unsigned evdev = keycode - 8;
    if (evdev >= 1 && evdev <= 88) return static_cast<uint8_t>(evdev);
    for (const SExtendedKey& key : kExtendedKeys) {
        if (key.evdev == evdev) return key.scan;
    }
    return 0;
}

SSysInputConnection* Sys_InputOpen() {
    if (Wl_Active()) return &waylandSeat;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return nullptr;
    SSysInputConnection* connection = new SSysInputConnection{};
    connection->display = display;
    connection->root = DefaultRootWindow(display);
    return connection;
}

void Sys_InputClose(SSysInputConnection* connection) {
    if (connection == &waylandSeat) return;
    if (!connection) return;
    if (connection->display) XCloseDisplay(connection->display);
    delete connection;
}

bool Sys_InputReadKeyboard(SSysInputConnection* connection, uint8_t state[256]) {
    if (connection && connection == &waylandSeat) return Wl_ReadKeyboard(state);
    memset(state, 0, 256);
    if (!connection || !connection->display) return false;
    char keys[32];
    if (!XQueryKeymap(connection->display, keys)) return false;
    for (unsigned keycode = 8; keycode < 256; ++keycode) {
        if (!(keys[keycode >> 3] & (1 << (keycode & 7)))) continue;
        uint8_t scan = Sys_ScanCodeFromKeycode(keycode);
        if (scan) state[scan] = 0x80;
    }
    return true;
}

bool Sys_InputReadMouse(SSysInputConnection* connection, int32_t* dx, int32_t* dy,
                        uint8_t buttons[8]) {
    if (connection && connection == &waylandSeat) return Wl_ReadMouse(dx, dy, buttons);
    *dx = 0;
    *dy = 0;
    memset(buttons, 0, 8);
    if (!connection || !connection->display) return false;

    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned int mask = 0;
    XQueryPointer(connection->display, connection->root, &root, &child, &rootX, &rootY,
                  &winX, &winY, &mask);
    if (root == 0) {
        connection->hasPointer = false;
        return false;
    }
    // Motion only between two positions on the same screen.
    if (connection->hasPointer && connection->lastRoot == root) {
        *dx = rootX - connection->lastX;
        *dy = rootY - connection->lastY;
    }
    connection->hasPointer = true;
    connection->lastRoot = root;
    connection->lastX = rootX;
    connection->lastY = rootY;

    // Engine order: left, right, middle, then X buttons 4 and 5.
    const unsigned kMasks[5] = {Button1Mask, Button3Mask, Button2Mask, Button4Mask, Button5Mask};
    for (int i = 0; i < 5; ++i) buttons[i] = (mask & kMasks[i]) ? 0x80 : 0;
    return true;
}
