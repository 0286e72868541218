// Keyboard and mouse state, read once per engine frame. See input.h for the
// contract: one 264-byte state array, the 108-row key-name table, the mouse
// motion's smoothing, sign and scale, and the one-frame key event.
#include "engine/core/input.h"

#include <cmath>
#include <cstring>

#include "engine/core/config.h"
#include "engine/core/message_manager.h"
#include "engine/core/timer.h"
#include "engine/platform/sys_input.h"

const SKeyName kKeyNames[kKeyNameCount] = {
    {"MOUSE1", 256}, {"MOUSE2", 257}, {"MOUSE3", 258}, {"MOUSE4", 259},
    {"MOUSE5", 260}, {"MOUSE6", 261}, {"MOUSE7", 262}, {"MOUSE8", 263},
    {"CAPS_LOCK", 0x3A}, {"NUM_LOCK", 0x45}, {"SCROLL_LOCK", 0x46},
    {"0", 0x0B}, {"1", 0x02}, {"2", 0x03}, {"3", 0x04}, {"4", 0x05},
    {"5", 0x06}, {"6", 0x07}, {"7", 0x08}, {"8", 0x09}, {"9", 0x0A},
    {"A", 0x1E}, {"B", 0x30}, {"C", 0x2E}, {"D", 0x20}, {"E", 0x12},
    {"F", 0x21}, {"G", 0x22}, {"H", 0x23}, {"I", 0x17}, {"J", 0x24},
    {"K", 0x25}, {"L", 0x26}, {"M", 0x32}, {"N", 0x31}, {"O", 0x18},
    {"P", 0x19}, {"Q", 0x10}, {"R", 0x13}, {"S", 0x1F}, {"T", 0x14},
    {"U", 0x16}, {"V", 0x2F}, {"W", 0x11}, {"X", 0x2D}, {"Y", 0x15},
    {"Z", 0x2C},
    {"BACKSPACE", 0x0E}, {"TAB", 0x0F}, {"SPACE", 0x39}, {"ENTER", 0x1C},
    {"ESCAPE", 0x01},
    {"RSHIFT", 0x36}, {"LSHIFT", 0x2A}, {"RCTRL", 0x9D}, {"LCTRL", 0x1D},
    {"RALT", 0xB8}, {"LALT", 0x38},
    {"PAGE_UP", 0xC9}, {"PAGE_DOWN", 0xD1}, {"END", 0xCF}, {"HOME", 0xC7},
    {"PRINTSCRN", 0xB7}, {"INSERT", 0xD2}, {"DELETE", 0xD3}, {"PAUSE", 0xC5},
    {"LEFTARROW", 0xCB}, {"UPARROW", 0xC8}, {"RIGHTARROW", 0xCD}, {"DOWNARROW", 0xD0},
    {"NUMPAD0", 0x52}, {"NUMPAD1", 0x4F}, {"NUMPAD2", 0x50}, {"NUMPAD3", 0x51},
    {"NUMPAD4", 0x4B}, {"NUMPAD5", 0x4C}, {"NUMPAD6", 0x4D}, {"NUMPAD7", 0x47},
    {"NUMPAD8", 0x48}, {"NUMPAD9", 0x49},
    {"NP_MULTIPLY", 0x37}, {"NP_PLUS", 0x4E}, {"NP_MINUS", 0x4A}, {"NP_DELETE", 0x53},
    {"NP_DIVIDE", 0xB5},
    {"F1", 0x3B}, {"F2", 0x3C}, {"F3", 0x3D}, {"F4", 0x3E}, {"F5", 0x3F},
    {"F6", 0x40}, {"F7", 0x41}, {"F8", 0x42}, {"F9", 0x43}, {"F10", 0x44},
    {"F11", 0x57}, {"F12", 0x58},
    {"~", 0x29}, {";", 0x27}, {"=", 0x0D}, {",", 0x33}, {"-", 0x0C},
    {".", 0x34}, {"/", 0x35}, {"[", 0x1A}, {"\\", 0x2B}, {"]", 0x1B},
    {"'", 0x28},
};

namespace {

// Weights 0.6^k of the smoothing history and the reciprocal of their sum.
constexpr float kSmoothWeights[CInput::kHistoryLength] = {
    1.0f, 0.6f, 0.36f, 0.216f, 0.1296f, 0.07776f, 0.046656f, 0.0279936f, 0.01679616f, 0.010077696f};
constexpr float kSmoothScale = 0.40243334f;
constexpr int32_t kSmoothClamp = 100;       // raw motion is clamped to +-100 before smoothing
constexpr int32_t kSmoothThreshold = 5;     // smaller raw motion passes unsmoothed
constexpr float kSameTime = 0.00001f;       // a key event lives while the elapsed time matches

int32_t ClampMotion(int32_t value) {
    if (value < -kSmoothClamp) return -kSmoothClamp;
    if (value > kSmoothClamp) return kSmoothClamp;
    return value;
}

}  // namespace

CInput::CInput()
    : messages(nullptr), timer(nullptr), config(nullptr), keyStates{}, keyEvent{}, mouseState{},
      mouseMotion(), history{}, keyboardDevice(nullptr), mouseDevice(nullptr), window(0) {}

CInput::~CInput() {}

void CInput::Init(CMessageManager* messageManager, CTimer* engineTimer, CConfig* configuration,
                  SysWindowId windowId, void* instance) {
    messages = messageManager;
    timer = engineTimer;
    config = configuration;
    window = windowId;
    memset(keyStates, 0, sizeof(keyStates));
    keyEvent = SKeyEvent{};
    mouseState = SMouseState{};
    mouseMotion = CVector2();
    memset(history, 0, sizeof(history));

    messages->Message("Initialization of DirectInput devices...");

    // Keyboard: the connection to the X server stands in for the DirectInput
    // object, the server's key map for the device.
    messages->Message("...Keyboard:");
    messages->Message("......Creating a DirectInput object...");
    keyboardDevice = Sys_InputOpen();
    if (!keyboardDevice) messages->Fatal("Failed to create a DirectInput object");
    messages->Message("......Obtaining an interface to the system keyboard device...");
    uint8_t keyboard[256];
    if (!Sys_InputReadKeyboard(keyboardDevice, keyboard))
        messages->Fatal("Failed to obtain an interface to the system keyboard device");
    // Scan codes and background reading are what the connection gives anyway.
    messages->Message("......Setting the data format...");
    messages->Message("......Setting the cooperativity level...");

    // Mouse: read over the same connection. This first read sets the origin
    // of the motion, so the first frame sees none.
    messages->Message("...Mouse:");
    messages->Message("......Creating a DirectInput object...");
    mouseDevice = keyboardDevice;
    messages->Message("......Obtaining an interface to the system mouse device...");
    int32_t dx = 0, dy = 0;
    uint8_t buttons[8];
    if (!Sys_InputReadMouse(mouseDevice, &dx, &dy, buttons))
        messages->Fatal("Failed to obtain an interface to the system mouse device");
    messages->Message("......Setting the data format...");
    messages->Message("......Setting the cooperativity level...");

    messages->Message(" ");
}

void CInput::Update() {
    uint8_t keyboard[256];
    bool keyboardRead = Sys_InputReadKeyboard(keyboardDevice, keyboard);
    SMouseState mouse{};
    bool mouseRead = Sys_InputReadMouse(mouseDevice, &mouse.x, &mouse.y, mouse.buttons);
    ApplyDeviceState(keyboardRead ? keyboard : nullptr, mouseRead ? &mouse : nullptr);
}

void CInput::ApplyDeviceState(const uint8_t* keyboard, const SMouseState* mouse) {
    // 1. Keyboard: a failed read leaves every key up for this frame.
    memset(keyStates, 0, sizeof(keyStates));
    if (keyboard) memcpy(keyStates, keyboard, 256);

    // 2. Mouse: likewise no motion and no button after a failed read.
    mouseState = mouse ? *mouse : SMouseState{};

    // 3. Buttons into the key states.
    memcpy(keyStates + kMouseButtonBase, mouseState.buttons, 8);

    // 4. The key event lives for the frame whose elapsed time it was stamped with.
    if (keyEvent.pending && std::fabs(ElapsedTime() - keyEvent.timeStamp) > kSameTime)
        keyEvent.pending = 0;

    // 5-7. Motion.
    ProcessMotion();
}

void CInput::ProcessMotion() {
    const SEngineValues* values = config ? config->GetValues() : nullptr;
    bool smooth = values ? values->c_smooth_mouse : true;
    bool invert = values ? values->c_invert_mouse : false;
    float sensitivity = values ? values->c_mouse_sensitivity : 0.01f;

    CVector2 motion;
    if (smooth) {
        motion = SmoothMotion(mouseState.x, mouseState.y);
    } else {
        motion.x = static_cast<float>(mouseState.x);
        motion.y = static_cast<float>(mouseState.y);
    }
    motion.x = -motion.x;
    if (!invert) motion.y = -motion.y;
    motion.x *= sensitivity;
    motion.y *= sensitivity;
    mouseMotion = motion;
}

CVector2 CInput::SmoothMotion(int32_t rawX, int32_t rawY) {
    rawX = ClampMotion(rawX);
    rawY = ClampMotion(rawY);
    memmove(history + 1, history, sizeof(history[0]) * (kHistoryLength - 1));
    history[0].x = rawX;
    history[0].y = rawY;

    float x = 0.0f, y = 0.0f;
    for (int k = 0; k < kHistoryLength; ++k) {
        x += kSmoothWeights[k] * static_cast<float>(history[k].x);
        y += kSmoothWeights[k] * static_cast<float>(history[k].y);
    }
    CVector2 result;
    result.x = x * kSmoothScale;
    result.y = y * kSmoothScale;
    // Small motion passes as it is.
    if (rawX > -kSmoothThreshold && rawX < kSmoothThreshold) result.x = static_cast<float>(rawX);
    if (rawY > -kSmoothThreshold && rawY < kSmoothThreshold) result.y = static_cast<float>(rawY);
    return result;
}

void CInput::Shutdown() {
    if (!messages) return;
    messages->Message("\nDirectInput devices destroying:");
    // Keyboard and mouse share one connection (the mouse's is unset when
    // Init stopped before it); it is closed once, as the kept object.
    SSysInputConnection* connection = keyboardDevice ? keyboardDevice : mouseDevice;
    messages->Message("...Keyboard...");
    keyboardDevice = nullptr;
    messages->Message("...Mouse...");
    mouseDevice = nullptr;
    messages->Message("...DirectInput object...");
    Sys_InputClose(connection);
    messages = nullptr;
}

bool CInput::IsKeyDown(const char* name) const {
    int32_t code = FindKey(name);
    return code >= 0 && IsCodeDown(code);
}

int32_t CInput::FindKey(const char* name) {
    if (!name) return -1;
    for (const SKeyName& row : kKeyNames) {
        if (SameTextNoCase(row.name, name)) return row.code;
    }
    return -1;
}

bool CInput::IsCodeDown(int32_t code) const {
    return code >= 0 && code < kKeyStateCount && keyStates[code] != 0;
}

bool CInput::GetKeyEvent(bool* isCharacter, uint8_t* code) const {
    if (!keyEvent.pending) return false;
    if (isCharacter) *isCharacter = keyEvent.character != 0;
    if (code) *code = keyEvent.code;
    return true;
}

void CInput::RecordKeyEvent(bool isCharacter, uint8_t code) {
    keyEvent.pending = 1;
    keyEvent.timeStamp = ElapsedTime();
    keyEvent.character = isCharacter ? 1 : 0;
    keyEvent.code = code;
}

float CInput::ElapsedTime() const {
    return timer ? static_cast<float>(timer->GetElapsed()) : 0.0f;
}
