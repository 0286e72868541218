// CRenderer: the frame's passes, the per-model OpenGL state, the two lights
// and the material, and the overlay projection. See renderer.h.

#include "engine/scene/renderer.h"

#include "engine/render/opengl_api.h"

#include <cstdio>

#include "engine/core/config.h"
#include "engine/core/memory_manager.h"
#include "engine/base/types.h"
#include "engine/core/message_manager.h"
#include "engine/platform/sys_time.h"
#include "engine/render/gl_state.h"
#include "engine/render/opengl_subsystem.h"
#include "engine/scene/camera.h"
#include "engine/scene/model_manager.h"

namespace {

constexpr int32_t kSlots = CModelManager::kMaxModels;

// The two lights: same colours, different places and attenuation.
const CColor kLightAmbient(0.0f, 0.0f, 0.0f, 1.0f);
const CColor kLightDiffuse(0.8f, 0.5f, 0.1f, 1.0f);
const CColor kLightSpecular(0.0f, 0.8f, 0.8f, 1.0f);
const CColor kLight0Position(3.69f, -70.5f, 9.19f, 1.0f);
const CColor kLight1Position(2.5f, 0.0f, 3.0f, 1.0f);
constexpr float kLight0Attenuation = 3.0f;
constexpr float kLight1Attenuation = 0.0f;
const CColor kMaterialWhite(1.0f, 1.0f, 1.0f, 1.0f);
constexpr float kMaterialShininess = 60.0f;

// The model that always comes last among the translucent ones.
constexpr const char* kLastTranslucent = "flowers.mlf";
constexpr float kLastDistance = 0.00001f;

// The first frame draws everything, as without the cache: it is the one the
// driver builds its programs for, and nothing else stands between the start
// and the first picture. The second frame's drawing of the backdrop and the
// next three copies are timed; the cache stays only when the fastest copy
// costs at most this share of drawing.
constexpr int32_t kCalibrationFrames = 3;
constexpr double  kMaxCopyShare = 0.5;
// A backdrop that has to be saved again this many frames in a row changes
// every frame: the copy only adds to drawing it.
constexpr int32_t kMaxSavesInRow = 8;

void SetLight(CGLState* state, GLenum light, const CColor& position, float attenuation) {
    state->Enable(light);
    glLightfv(light, GL_AMBIENT, kLightAmbient.AsArray());
    glLightfv(light, GL_DIFFUSE, kLightDiffuse.AsArray());
    glLightfv(light, GL_SPECULAR, kLightSpecular.AsArray());
    glLightfv(light, GL_POSITION, position.AsArray());
    glLightf(light, GL_CONSTANT_ATTENUATION, attenuation);
}

}  // namespace

CRenderer::CRenderer()
    : log(nullptr), memory(nullptr), config(nullptr), cameras(nullptr), gl(nullptr), models(nullptr),
      overlayDraw(nullptr), overlayOwner(nullptr), count(0), sortedIds(nullptr), ids(nullptr), distances(nullptr),
      backdropIds(nullptr), backdropCount(0), areaCount(1), cacheRefused(false), lastPath(kPathNone), loggedPath(kPathNone),
      calibration(kCalibrationFrames), savesInRow(0), drawNanoseconds(0), copyNanoseconds(0) {}

CRenderer::~CRenderer() { Shutdown(); }

void CRenderer::Init(CMessageManager* messageManager, CMemoryManager* memoryManager, CConfig* configuration,
                     CCameraManager* cameraManager, COpenGLSubsystem* openGL, CModelManager* modelManager) {
    log = messageManager;
    memory = memoryManager;
    config = configuration;
    cameras = cameraManager;
    gl = openGL;
    models = modelManager;
    count = 0;
    sortedIds = static_cast<int32_t*>(memory->Allocate(sizeof(int32_t) * kSlots));
    ids = static_cast<int32_t*>(memory->Allocate(sizeof(int32_t) * kSlots));
    distances = static_cast<float*>(memory->Allocate(sizeof(float) * kSlots));
    backdropIds = static_cast<int32_t*>(memory->Allocate(sizeof(int32_t) * kSlots));
    backdropCount = 0;
    cacheRefused = false;
    lastPath = loggedPath = kPathNone;
    calibration = kCalibrationFrames;
    savesInRow = 0;
    drawNanoseconds = copyNanoseconds = 0;
}

void CRenderer::Shutdown() {
    if (memory) {
        if (sortedIds) memory->Free(sortedIds);
        if (ids) memory->Free(ids);
        if (distances) memory->Free(distances);
        if (backdropIds) memory->Free(backdropIds);
    }
    backdrop.Destroy();
    backdropIds = nullptr;
    backdropCount = 0;
    sortedIds = ids = nullptr;
    distances = nullptr;
    count = 0;
}

void CRenderer::SetOverlay(TOverlayDraw draw, void* owner) {
    overlayDraw = draw;
    overlayOwner = owner;
}

// Read through the unchanging form: asking for switches to change counts as a change.
const SModelRenderFlags& CRenderer::Flags(int32_t modelNumber) const {
    return *static_cast<const CModelManager*>(models)->GetFlags(modelNumber);
}

bool CRenderer::IsDrawable(int32_t modelNumber) const {
    const CModel* model = static_cast<const CModelManager*>(models)->Get(modelNumber);
    return model && !model->IsEmpty() && !Flags(modelNumber).hidden;
}

// ---------------------------------------------------------------- sorted list

void CRenderer::BuildSortedList() {
    count = 0;
    const CCamera* camera = cameras->Get(cameras->GetCurrent());
    const CVector3 eye = camera ? camera->GetPosition() : CVector3(0.0f);
    for (int32_t n = 0; n < kSlots; ++n) {
        if (!IsDrawable(n) || !Flags(n).translucent) continue;
        const CModel* model = models->Get(n);
        ids[count] = n;
        distances[count] = SameTextNoCase(model->GetName(), kLastTranslucent) ? kLastDistance
                                                                              : (eye - model->GetPosition()).Length();
        ++count;
    }
    // Selection sort, far to near; equal distances keep collection order.
    for (int32_t out = 0; out < count; ++out) {
        float best = -1.0f;
        int32_t chosen = 0;
        for (int32_t i = 0; i < count; ++i) {
            if (ids[i] != -1 && distances[i] > best) {
                best = distances[i];
                chosen = i;
            }
        }
        sortedIds[out] = ids[chosen];
        ids[chosen] = -1;
    }
}

// ---------------------------------------------------------------- model state

void CRenderer::SetupModelState(int32_t modelNumber) {
    const SModelRenderFlags& f = Flags(modelNumber);
    CGLState* state = gl->GetState();
    const CCamera* camera = cameras->Get(cameras->GetCurrent());
    if (camera) camera->Apply(f.rotationOnlyView ? CCamera::kRotationView : CCamera::kFullView);
    if (f.noCulling) state->Disable(GL_CULL_FACE);
    if (f.unlit) {
        state->Disable(GL_LIGHTING);
    } else {
        // After the camera, so that the light positions go through the view just loaded.
        SetLight(state, GL_LIGHT0, kLight0Position, kLight0Attenuation);
        SetLight(state, GL_LIGHT1, kLight1Position, kLight1Attenuation);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, kMaterialWhite.AsArray());
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, kMaterialWhite.AsArray());
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, kMaterialWhite.AsArray());
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, kMaterialShininess);
    }
    if (f.noDepthTest) state->Disable(GL_DEPTH_TEST);
    if (f.noDepthWrite) state->DepthMask(false);
    if (f.polygonOffset) {
        state->Enable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(-1.0f, 1.0f);
    }
}

void CRenderer::RestoreModelState() {
    CGLState* state = gl->GetState();
    state->Enable(GL_CULL_FACE);
    state->Enable(GL_LIGHTING);
    state->Enable(GL_DEPTH_TEST);
    state->Disable(GL_POLYGON_OFFSET_FILL);
    state->DepthMask(true);
}

void CRenderer::DrawModel(int32_t modelNumber) {
    const CCamera* camera = cameras->Get(cameras->GetCurrent());
    const CVector3 eye = camera ? camera->GetPosition() : CVector3(0.0f);
    CGLState* state = gl->GetState();
    state->AddTriangles(models->Get(modelNumber)->Draw(eye, Flags(modelNumber).sortFacePairs != 0));
    state->AddModel();
}

// ---------------------------------------------------------------- frame

void CRenderer::SetOverlayProjection() {
    gl->GetState()->Disable(GL_LIGHTING);
    gl->GetState()->Disable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, 4.0, 0.0, 3.0, -10.0, 10.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void CRenderer::DrawOpaque(int32_t n) {
    CGLState* state = gl->GetState();
    SetupModelState(n);
    if (Flags(n).twoWindings) {
        state->FrontFace(GL_CCW);
        DrawModel(n);
        state->FrontFace(GL_CW);
        DrawModel(n);
        state->FrontFace(GL_CCW);
    } else {
        DrawModel(n);
    }
    RestoreModelState();
}

bool CRenderer::MakeBackdropKey(SBackdropKey* key) const {
    const CCamera* camera = cameras->Get(cameras->GetCurrent());
    if (!camera || backdropCount == 0 || backdropCount > SBackdropKey::kMaxModels) return false;
    // The copy replaces the clear, so it must cover the whole window: the
    // camera's viewport covers its whole screen area (which is the whole
    // window unless the window is split, and then every area is drawn).
    const SViewportRectangle rect = camera->GetViewportRectangle();
    int32_t x = int32_t(rect.x), y = int32_t(rect.y), w = int32_t(rect.width), h = int32_t(rect.height);
    if (x != 0 || y != 0 || w != camera->windowWidth || h != camera->windowHeight || w <= 0 || h <= 0)
        return false;
    if (areaCount > 1) cameras->GetWindowSize(&w, &h);
    *key = SBackdropKey{};
    key->surfaceRevision = gl->GetSurfaceRevision();
    key->camera = cameras->GetCurrent();
    key->cameraRevision = camera->revision;
    key->x = x;
    key->y = y;
    key->width = w;
    key->height = h;
    key->modelCount = backdropCount;
    for (int32_t i = 0; i < backdropCount; ++i) {
        key->models[i] = backdropIds[i];
        key->revisions[i] = models->GetSlotRevision(backdropIds[i]);
    }
    return true;
}

void CRenderer::RefuseCache(const char* reason) {
    cacheRefused = true;
    backdrop.Destroy();
    log->Message("...Static backdrop cache not used: %s", reason);
}

void CRenderer::LogFramePath(EFramePath path) {
    // Saving and restoring are one path; the log names it once.
    const EFramePath named = path == kPathSaved ? kPathRestored : path;
    if (named == loggedPath) return;
    loggedPath = named;
    if (named == kPathRestored)
        log->Message("...Frame path: static backdrop restored by copy");
    else
        log->Message("...Frame path: every model drawn each frame");
}

void CRenderer::DrawBackdrop() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    for (int32_t area = 0; area < areaCount; ++area) {
        if (areaCount > 1) cameras->SelectArea(area);
        for (int32_t i = 0; i < backdropCount; ++i) DrawOpaque(backdropIds[i]);
    }
}

CRenderer::EFramePath CRenderer::BeginFrame() {
    const bool wanted = config->GetValues()->r_static_backdrop && gl->IsSoftwareRenderer() && !cacheRefused;
    SBackdropKey key;
    if (!wanted || !MakeBackdropKey(&key) || lastPath == kPathNone) {
        DrawBackdrop();
        return kPathDrawn;
    }
    if (!backdrop.IsSameRectangle(key.x, key.y, key.width, key.height)) {
        const char* failure = "";
        if (!backdrop.Create(gl, key.x, key.y, key.width, key.height, &failure)) {
            RefuseCache(failure);
            return BeginFrame();
        }
    }

    // A window inside a host goes with its host, at any moment; its buffers
    // may then have no storage, and the driver's copy would read or write
    // through them. Such a frame is drawn in full (drawing into a vanished
    // window does nothing) and the pump ends the run.
    //
    // The driver looks at the window once a frame, at its first drawing, and
    // keeps the buffers it found until the swap; a copy is clipped to the
    // size it knew before it looks. So one stencil pixel is cleared first
    // (the copy overwrites it): after that, a window still there when asked
    // was there when the driver looked, and its buffers stay for the frame.
    glPushAttrib(GL_SCISSOR_BIT | GL_STENCIL_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(key.x, key.y, 1, 1);
    glClear(GL_STENCIL_BUFFER_BIT);
    glPopAttrib();
    if (!gl->IsSurfaceDrawable(key.width, key.height)) {
        backdrop.Invalidate();
        DrawBackdrop();
        return kPathDrawn;
    }
    const bool timed = calibration > 0;
    if (backdrop.Holds(key)) {
        savesInRow = 0;
        if (timed) glFinish();
        const int64_t start = Sys_Nanoseconds();
        backdrop.Restore();
        if (timed) {
            glFinish();
            const int64_t spent = Sys_Nanoseconds() - start;
            if (copyNanoseconds == 0 || spent < copyNanoseconds) copyNanoseconds = spent;
            if (--calibration == 0) {
                char timing[kMaxText];
                snprintf(timing, sizeof(timing), "a copy takes %.2f ms against %.2f ms to draw",
                         double(copyNanoseconds) / 1e6, double(drawNanoseconds) / 1e6);
                if (double(copyNanoseconds) > kMaxCopyShare * double(drawNanoseconds))
                    RefuseCache(timing);
                else
                    log->Message("...Static backdrop kept: %s", timing);
            }
        }
        return kPathRestored;
    }

    // Drawn afresh and kept.
    if (++savesInRow > kMaxSavesInRow) {
        RefuseCache("the backdrop changes every frame");
        return BeginFrame();
    }
    // Drawn into the cache and copied out: the copy out of a window is no
    // plain copy (see backdrop_cache.h).
    if (timed) glFinish();
    const int64_t start = Sys_Nanoseconds();
    backdrop.BeginDrawing();
    DrawBackdrop();
    backdrop.EndDrawing(key);
    if (timed) {
        glFinish();
        drawNanoseconds = Sys_Nanoseconds() - start;
    }
    // The window may have gone while the backdrop was drawn.
    if (!gl->IsSurfaceDrawable(key.width, key.height)) {
        DrawBackdrop();
        return kPathDrawn;
    }
    backdrop.Restore();
    if (timed && glGetError() != GL_NO_ERROR) {
        RefuseCache("the driver refused the copy");
        DrawBackdrop();
        return kPathDrawn;
    }
    return kPathSaved;
}

void CRenderer::RenderFrame() {
    // The static backdrop first: the models marked so, in slot order.
    backdropCount = 0;
    for (int32_t n = 0; n < kSlots; ++n)
        if (IsDrawable(n) && !Flags(n).translucent && Flags(n).staticBackdrop) backdropIds[backdropCount++] = n;
    areaCount = cameras->GetAreaCount();
    const bool first = lastPath == kPathNone;
    lastPath = BeginFrame();
    // The first frame draws everything on either path; when the cache is to
    // be made on the second, the log says so now, so that a run of one frame
    // names its path too.
    SBackdropKey key;
    if (first && config->GetValues()->r_static_backdrop && gl->IsSoftwareRenderer() && !cacheRefused &&
        MakeBackdropKey(&key)) {
        loggedPath = kPathRestored;
        log->Message("...Frame path: static backdrop restored by copy from the second frame on");
    } else {
        LogFramePath(lastPath);
    }
    if (areaCount <= 1) {
        RenderArea(0);
    } else {
        for (int32_t area = 0; area < areaCount; ++area) {
            cameras->SelectArea(area);
            RenderArea(area);
        }
        cameras->SelectCullingArea();
    }
    CGLState* state = gl->GetState();
    state->Enable(GL_DEPTH_TEST);
    state->Enable(GL_LIGHTING);
    glFlush();
    glFinish();
}

void CRenderer::RenderArea(int32_t area) {
    CGLState* state = gl->GetState();
    const CCamera* camera = cameras->Get(cameras->GetCurrent());
    if (camera) camera->Apply(CCamera::kFullView);

    // The other opaque models in slot order; a two-winding model front faces first.
    for (int32_t n = 0; n < kSlots; ++n) {
        if (!IsDrawable(n) || Flags(n).translucent || Flags(n).staticBackdrop) continue;
        DrawOpaque(n);
    }
    // Translucent models far to near; a two-winding model back faces first.
    for (int32_t i = 0; i < count; ++i) {
        const int32_t n = sortedIds[i];
        SetupModelState(n);
        if (Flags(n).twoWindings) {
            state->FrontFace(GL_CW);
            DrawModel(n);
            state->FrontFace(GL_CCW);
            DrawModel(n);
        } else {
            DrawModel(n);
        }
        RestoreModelState();
    }

    if (camera) camera->Apply(CCamera::kFullView);
    const SEngineValues* values = config->GetValues();
    if (values->r_show_faces_edges)
        for (int32_t n = 0; n < kSlots; ++n)
            if (IsDrawable(n)) models->Get(n)->DrawFaceEdges();
    if (values->r_show_faces_normals)
        for (int32_t n = 0; n < kSlots; ++n)
            if (IsDrawable(n)) models->Get(n)->DrawFaceNormals();
    if (values->r_show_octree_nodes)
        for (int32_t n = 0; n < kSlots; ++n)
            if (IsDrawable(n)) models->Get(n)->DrawOctreeNodes();

    state->Disable(GL_DEPTH_TEST);
    state->Disable(GL_LIGHTING);
    SetOverlayProjection();
    if (overlayDraw) overlayDraw(overlayOwner, area);
}
