// Keyboard and pointer through DirectInput 8 (see sys_input.h for the
// contract): the system keyboard and mouse, non-exclusive and in the
// background, with the desktop window as their cooperative window, so the
// state is read whichever window has the focus.
//
// A device that answers that input was lost is acquired again, a bounded
// number of times per read; that read reports nothing. The first read of the
// mouse after it was acquired reports no motion: the device's first state
// says the pointer jumped from wherever it thinks it began.

#define DIRECTINPUT_VERSION 0x0800
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <dinput.h>

#include <cstring>

#include "engine/platform/sys_input.h"

struct SSysInputConnection {
    IDirectInput8A*       input;
    IDirectInputDevice8A* keyboard;
    IDirectInputDevice8A* mouse;
    bool                  comStarted;
    bool                  mouseFresh;   // the next mouse read only sets the origin
};

namespace {

// Tries per read to get back a device that another program took.
constexpr int kAcquireTries = 4;

IDirectInputDevice8A* OpenDevice(IDirectInput8A* input, REFGUID device, LPCDIDATAFORMAT format) {
    IDirectInputDevice8A* made = nullptr;
    if (FAILED(input->CreateDevice(device, &made, nullptr)) || !made) return nullptr;
    if (FAILED(made->SetDataFormat(format)) ||
        FAILED(made->SetCooperativeLevel(GetDesktopWindow(), DISCL_NONEXCLUSIVE | DISCL_BACKGROUND))) {
        made->Release();
        return nullptr;
    }
    made->Acquire();
    return made;
}

void CloseDevice(IDirectInputDevice8A** device) {
    if (!*device) return;
    (*device)->Unacquire();
    (*device)->Release();
    *device = nullptr;
}

void Reacquire(IDirectInputDevice8A* device) {
    for (int i = 0; i < kAcquireTries; ++i) {
        if (device->Acquire() != DIERR_INPUTLOST) break;
    }
}

}  // namespace

SSysInputConnection* Sys_InputOpen() {
    SSysInputConnection* connection = new SSysInputConnection{};
    connection->comStarted = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    void* input = nullptr;
    if (SUCCEEDED(DirectInput8Create(GetModuleHandleA(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8A, &input,
                                     nullptr)))
        connection->input = static_cast<IDirectInput8A*>(input);
    if (connection->input) {
        connection->keyboard = OpenDevice(connection->input, GUID_SysKeyboard, &c_dfDIKeyboard);
        connection->mouse = OpenDevice(connection->input, GUID_SysMouse, &c_dfDIMouse2);
    }
    if (!connection->keyboard || !connection->mouse) {
        Sys_InputClose(connection);
        return nullptr;
    }
    connection->mouseFresh = true;
    return connection;
}

void Sys_InputClose(SSysInputConnection* connection) {
    if (!connection) return;
    CloseDevice(&connection->keyboard);
    CloseDevice(&connection->mouse);
    if (connection->input) connection->input->Release();
    if (connection->comStarted) CoUninitialize();
    delete connection;
}

bool Sys_InputReadKeyboard(SSysInputConnection* connection, uint8_t state[256]) {
    memset(state, 0, 256);
    if (!connection || !connection->keyboard) return false;
    if (FAILED(connection->keyboard->GetDeviceState(256, state))) {
        memset(state, 0, 256);
        Reacquire(connection->keyboard);
        return false;
    }
    for (int i = 0; i < 256; ++i) state[i] = (state[i] & 0x80) ? 0x80 : 0;
    return true;
}

bool Sys_InputReadMouse(SSysInputConnection* connection, int32_t* dx, int32_t* dy, uint8_t buttons[8]) {
    *dx = 0;
    *dy = 0;
    memset(buttons, 0, 8);
    if (!connection || !connection->mouse) return false;
    DIMOUSESTATE2 mouse{};
    if (FAILED(connection->mouse->GetDeviceState(sizeof(mouse), &mouse))) {
        Reacquire(connection->mouse);
        connection->mouseFresh = true;
        return false;
    }
    if (!connection->mouseFresh) {
        *dx = mouse.lX;
        *dy = mouse.lY;
    }
    connection->mouseFresh = false;
    // DirectInput's order is the engine's: left, right, middle, then the others.
    for (int i = 0; i < 8; ++i) buttons[i] = (mouse.rgbButtons[i] & 0x80) ? 0x80 : 0;
    return true;
}
