#pragma once
// Keyboard and mouse state, read once per engine frame.
//
// CInput keeps the state of every key and mouse button in one array of 264
// bytes: entries 0..255 are indexed by keyboard scan code (the DIK_ numbering
// of the key-name table), entries 256..263 are mouse buttons 1..8. Scene code
// asks for keys by name through the fixed table kKeyNames (108 rows); a name
// that is not in the table is never down.
//
// The devices are the X server's own state, read over a connection of our own
// (engine/platform/sys_input.h), so input arrives whichever window has the
// focus. Init opens that connection and fails fatally when it cannot; Update
// reads it, and a read that fails leaves the frame with no key down and no
// motion. The raw mouse motion is turned into this frame's motion: optionally
// smoothed over the last ten frames ("c_smooth_mouse"), x negated, y negated
// unless "c_invert_mouse", then scaled by "c_mouse_sensitivity".
//
// The window's message pump records the last key message with RecordKeyEvent;
// it stays visible through GetKeyEvent during exactly one engine frame (the
// one whose Update sees the same elapsed time as the event's stamp).
//
// No table is allocated: the state lives in the object, and the connection
// belongs to the platform layer, opened by Init and closed by Shutdown (which
// is safe after an Init that stopped half way, or none). Single-threaded.

#include <cstdint>

#include "engine/platform/sys_window_id.h"

#include "engine/core/math.h"
#include "engine/base/types.h"

class CMessageManager;
class CTimer;
class CConfig;
struct SSysInputConnection;

// One row of the key-name table.
struct SKeyName {
    const char* name;   // upper case, at most 255 characters
    int32_t     code;   // keyboard scan code, or 256..263 for the mouse buttons
};

constexpr int kKeyNameCount = 108;
extern const SKeyName kKeyNames[kKeyNameCount];

// One reading of the mouse: motion since the previous reading, eight buttons.
struct SMouseState {
    int32_t x;              // horizontal motion, positive to the right
    int32_t y;              // vertical motion, positive downwards
    int32_t z;              // wheel motion
    uint8_t buttons[8];     // non-zero while down
};

// The last key message of the window. Kept directly behind the key states.
struct SKeyEvent {
    uint8_t pending;        // 1 while the event is to be reported
    float   timeStamp;      // the timer's elapsed time when it was recorded
    uint8_t character;      // 1 for a character message, 0 for a key press
    uint8_t code;           // the character, or the key's virtual-key code
};

// One raw motion of the smoothing history.
struct SMotionSample {
    int32_t x;
    int32_t y;
};

class CInput {
public:
    static constexpr int kKeyStateCount    = 264;
    static constexpr int kMouseButtonBase  = 256;   // entry of "MOUSE1"
    static constexpr int kHistoryLength    = 10;

    CInput();
    ~CInput();

    // Opens the connection to the X server. windowId is the engine window;
    // input is read in the background, so it is only noted. Failures are fatal.
    void Init(CMessageManager* messages, CTimer* timer, CConfig* config,
              SysWindowId windowId, void* instance = nullptr);
    // Reads keyboard and mouse and processes the motion (engine frame step 3).
    void Update();
    // Closes the connection; safe after a failed Init or none.
    void Shutdown();

    // One frame from given device readings: what Update does after reading
    // the X server. A null reading stands for a failed read (cleared state).
    void ApplyDeviceState(const uint8_t* keyboard, const SMouseState* mouse);

    // True when the named key or button is down in this frame (any letter case).
    bool     IsKeyDown(const char* name) const;
    // The named row's code, or -1.
    static int32_t FindKey(const char* name);
    // True when the key state entry 0..263 is down.
    bool     IsCodeDown(int32_t code) const;
    // This frame's processed mouse motion.
    CVector2 GetMouseMotion() const { return mouseMotion; }
    // False when no key event is pending; otherwise its character flag and code.
    bool     GetKeyEvent(bool* isCharacter, uint8_t* code) const;
    // Records the window's key message, stamped with the timer's elapsed time.
    void     RecordKeyEvent(bool isCharacter, uint8_t code);
    // The key-state array, with the key-event record behind it.
    uint8_t* GetKeyStateArray() { return keyStates; }

    CMessageManager*     messages;
    CTimer*              timer;
    CConfig*             config;
    uint8_t              keyStates[kKeyStateCount];
    SKeyEvent            keyEvent;
    SMouseState          mouseState;
    CVector2             mouseMotion;
    SMotionSample        history[kHistoryLength];   // newest first
    SSysInputConnection* keyboardDevice;            // the connection, once open
    SSysInputConnection* mouseDevice;               // the same connection
    SysWindowId          window;

private:
    void     ProcessMotion();
    CVector2 SmoothMotion(int32_t rawX, int32_t rawY);
    float    ElapsedTime() const;
};
