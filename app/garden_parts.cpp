// The garden's ground and sky; see garden_parts.h for their contract.
#include "app/garden_parts.h"

#include "engine/engine.h"

int32_t LoadGardenModel(CEngine* engine, const char* fileName) {
    CModelManager* models = engine->GetModels();
    const int32_t handle = models->Allocate();
    models->Load(models->Get(handle), fileName, true);
    return handle;
}

namespace {

// Releases a model handle and forgets it.
void ReleaseModel(CEngine* engine, int32_t* handle) {
    if (engine && *handle >= 0) engine->GetModels()->Release(*handle);
    *handle = -1;
}

}  // namespace

// ---------------------------------------------------------------------------
CGardenGround::CGardenGround() : engine(nullptr), grass(-1), floor(-1) {}

void CGardenGround::Init(CEngine* engineObject) {
    engine = engineObject;
    CModelManager* models = engine->GetModels();
    floor = LoadGardenModel(engine, "floor.mlf");
    // The floor never changes under the fixed camera: part of the backdrop,
    // drawn before the clouds, which then pass only where they are nearer.
    models->GetFlags(floor)->staticBackdrop = 1;
    grass = LoadGardenModel(engine, "grass.mlf");
    SModelRenderFlags* flags = models->GetFlags(grass);
    flags->translucent = 1;
    flags->unlit = 1;
    flags->noDepthWrite = 1;
    flags->noDepthTest = 1;
    flags->sortFacePairs = 1;
    models->Get(grass)->SetAnimationRate(kGrassFramesPerSecond);
}

void CGardenGround::Shutdown() {
    ReleaseModel(engine, &floor);
    ReleaseModel(engine, &grass);
    engine = nullptr;
}

// ---------------------------------------------------------------------------
CGardenSky::CGardenSky() : engine(nullptr), sky0(-1), sky1(-1), sunFlare(-1) {}

void CGardenSky::Init(CEngine* engineObject) {
    engine = engineObject;
    CModelManager* models = engine->GetModels();
    // The outer layer, lowered a little and turned once.
    sky1 = LoadGardenModel(engine, "sky_1.mlf");
    models->GetFlags(sky1)->unlit = 1;
    models->GetFlags(sky1)->staticBackdrop = 1;
    CModel* outer = models->Get(sky1);
    outer->AppendTransform(CMatrix::Translation(CVector3(0.0f, 0.0f, -1.5f)));
    outer->AppendTransform(CMatrix::RotationZ(0.2f));
    // The inner layer, lowered the same, just inside the outer one and mostly
    // see-through.
    sky0 = LoadGardenModel(engine, "sky_0.mlf");
    models->GetFlags(sky0)->unlit = 1;
    CModel* inner = models->Get(sky0);
    inner->AppendTransform(CMatrix::Translation(CVector3(0.0f, 0.0f, -1.5f)));
    inner->AppendTransform(CMatrix::Scaling(CVector3(0.98f)));
    inner->SetColor(1.0f, 1.0f, 1.0f, 0.3f);
    // The sun: a flare's position is a direction seen from the origin.
    CLensFlareManager* flares = engine->GetLensFlares();
    sunFlare = flares->Allocate();
    CLensFlare* sun = flares->Get(sunFlare);
    flares->Load(sun, "sun.lff");
    flares->SetPosition(sun, kSunDirection);
}

void CGardenSky::Frame() {
    const float dt = engine->GetTimer()->GetFrameTime();
    engine->GetModels()->Get(sky0)->AppendTransform(CMatrix::RotationZ(kInnerTurnRate * dt));
}

void CGardenSky::Shutdown() {
    if (engine && sunFlare >= 0) engine->GetLensFlares()->Release(sunFlare);
    sunFlare = -1;
    ReleaseModel(engine, &sky0);
    ReleaseModel(engine, &sky1);
    engine = nullptr;
}
