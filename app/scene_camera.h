#pragma once
// The scene's hold on one camera of the engine's camera manager.
//
// Create asks the manager for a new camera and keeps its number; Select makes
// it the current camera; Get gives its entry for setting position, angles and
// field of view; Release gives it back (camera 0 becomes current again if it
// was current). Without a camera every call does nothing and Get gives null,
// so Release is safe after an Init that never got this far.

#include <cstdint>

class CCamera;
class CEngine;

class CSceneCamera {
public:
    CSceneCamera() : engine(nullptr), handle(-1) {}

    void     Create(CEngine* engineObject);
    void     Select();
    CCamera* Get();
    void     Release();
    int32_t  GetHandle() const { return handle; }

private:
    CEngine* engine;
    int32_t  handle;   // camera number, -1 when none is held
};
