// The scene's camera; see scene_camera.h for the contract.
#include "app/scene_camera.h"

#include "engine/engine.h"
#include "engine/scene/camera.h"

void CSceneCamera::Create(CEngine* engineObject) {
    engine = engineObject;
    // The handle keeps whatever the manager's Create returns; Select, Get and Release treat a
    // negative one as no camera.
    handle = engine->GetCameras()->Create();
}

void CSceneCamera::Select() {
    if (engine && handle >= 0) engine->GetCameras()->Select(handle);
}

CCamera* CSceneCamera::Get() { return engine && handle >= 0 ? engine->GetCameras()->Get(handle) : nullptr; }

void CSceneCamera::Release() {
    if (engine && handle >= 0) engine->GetCameras()->Release(handle);
    // Reset to -1 so that a second Release, or a later Select or Get, does nothing.
    handle = -1;
}
