// Cameras and the camera manager; see camera.h for the contract.
#include "engine/scene/camera.h"

#include "engine/render/opengl_api.h"

#include <cmath>

#include "engine/core/memory_manager.h"
#include "engine/core/message_manager.h"
#include "engine/render/opengl_window.h"

// The camera manager's limit of screen areas must equal the window's limit, since the manager
// reads the window's areas by index.
static_assert(CCameraManager::kMaxAreas == COpenGLWindow::kMaxAreas, "one limit of screen areas");

namespace {

// Grid units to fractions of the window: quarters across, thirds up.
constexpr float kQuarter = 0.25f;
// One third as a float; together with kQuarter it turns the 4 x 3 viewport grid into pixels.
constexpr float kThird = 0.33333334f;
// Degrees to radians, halved: the field of view is a full opening.
constexpr float kHalfDegree = 0.008726646f;
// aspect * fieldOfView at which the half-angle reaches 90 degrees.
constexpr float kFullOpening = 360.0f;

}  // namespace

// ---------------------------------------------------------------------------
// CCamera

float CCamera::VerticalHalfTangent(float aspect, float fieldOfView) {
    // aspect * fieldOfView = 360 is a half-angle of exactly 90 degrees.
    if (!(aspect * fieldOfView < kFullOpening)) return std::tan(kMaxHalfAngle);
    // Reached only for products below 360; a NaN product fails the test above and gets the held
    // angle. The angle is aspect * fieldOfView / 4 degrees: aspect 4/3 and field 90 give 30
    // degrees, tangent 0.577.
    return std::tan(aspect * fieldOfView * 0.5f * kHalfDegree);
}

void CCamera::Opening(float aspect, float fieldOfView, float widestAspect, float* halfWidth, float* halfHeight,
                      float narrowestAspect) {
    // A steady aspect of 0 switches its rule off, so this is the full Opening without that rule.
    Opening(aspect, fieldOfView, widestAspect, 0.0f, halfWidth, halfHeight, narrowestAspect);
}

void CCamera::Opening(float aspect, float fieldOfView, float widestAspect, float steadyAspect, float* halfWidth,
                      float* halfHeight, float narrowestAspect) {
    // The height of the opening: the plain rule, held at the steady aspect's
    // above it and at the narrowest aspect's below that.
    auto height = [&](float a) {
        // The steady clamp runs first, so when the narrowest aspect is above the steady one, the
        // narrowest one wins.
        if (steadyAspect > 0.0f && a > steadyAspect) a = steadyAspect;
        if (narrowestAspect > 0.0f && a < narrowestAspect) a = narrowestAspect;
        return VerticalHalfTangent(a, fieldOfView);
    };
    // Field 90, widest 2, aspect 3: height(2) = tan 45 = 1, half width 2, half height 2/3, cropped
    // above and below; the plain rule would give tan 67.5 = 2.414 and a half width of 7.24.
    if (widestAspect > 0.0f && aspect > widestAspect) {
        *halfWidth = widestAspect * height(widestAspect);
        *halfHeight = *halfWidth / aspect;
        return;
    }
    *halfHeight = height(aspect);
    *halfWidth = aspect * *halfHeight;
}

// revision is not reset here, so a camera number reused after Release still moves on to revision
// values it never had before.
void CCamera::SetDefaults(int32_t width, int32_t height) {
    windowWidth = width;
    windowHeight = height;
    originX = 0;
    originY = 0;
    SetViewport(0.0f, 0.0f, 4.0f, 3.0f);
    fieldOfView = 90.0f;
    widestAspect = 0.0f;
    narrowestAspect = 0.0f;
    steadyAspect = 0.0f;
    position = CVector3(0.0f, 0.0f, 0.0f);
    pitch = 0.0f;
    heading = 0.0f;
    projection = CMatrix::Identity();
    rotationView = CMatrix::Identity();
    view = CMatrix::Identity();
}

void CCamera::SetWindowSize(int32_t width, int32_t height) {
    if (width == windowWidth && height == windowHeight) return;
    windowWidth = width;
    windowHeight = height;
    ++revision;
}

void CCamera::SetViewport(float left, float bottom, float width, float height) {
    ++revision;
    viewport[0] = left;
    viewport[1] = bottom;
    viewport[2] = width;
    viewport[3] = height;
}

CMatrix CCamera::GetView(int mode) const {
    if (mode == kFullView) return view;
    if (mode == kRotationView) return rotationView;
    return CMatrix::Identity();
}

// The area's origin is not included: an 800 x 600 window with viewport (2, 0, 2, 3) gives x 400, y
// 0, 400 x 600. Apply adds the origin.
SViewportRectangle CCamera::GetViewportRectangle() const {
    const float w = float(windowWidth), h = float(windowHeight);
    return SViewportRectangle{w * viewport[0] * kQuarter, h * viewport[1] * kThird, w * viewport[2] * kQuarter,
                              h * viewport[3] * kThird};
}

void CCamera::UpdateMatrices(bool holdWidest) {
    // The projection: glFrustum's matrix as OpenGL makes it.
    float aspect = float(windowWidth) / float(windowHeight);
    // holdWidest makes aspect equal the widest one, so Opening takes its plain branch and gives
    // that aspect's uncropped opening: with widest 2 and area aspect 3, half height 1 instead of
    // 2/3.
    if (holdWidest && widestAspect > 0.0f && aspect > widestAspect) aspect = widestAspect;
    float halfWidth = 0.0f, halfHeight = 0.0f;
    Opening(aspect, fieldOfView, widestAspect, steadyAspect, &halfWidth, &halfHeight, narrowestAspect);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-halfWidth, halfWidth, -halfHeight, halfHeight, kNear, kFar);
    // glFrustum multiplies onto the identity just loaded, and the result is read back so that
    // Apply can load it directly; this needs a current context.
    glGetFloatv(GL_PROJECTION_MATRIX, projection.m);

    CMatrix m = CMatrix::Identity();
    m.RotateX(-pitch);
    m.RotateZ(heading);
    // Copied before the translation is applied, so rotationView holds only the turn of the eye.
    rotationView = m;
    rotationView.Transpose();
    m.Translate(-position);
    // Transposed into OpenGL's order, the order in which all three matrices are kept.
    m.Transpose();
    view = m;
}

void CCamera::Apply(int mode) const {
    const SViewportRectangle r = GetViewportRectangle();
    // The float rectangle is truncated to integers; an area at x 1920 with the whole-window
    // viewport sets glViewport(1920, 0, width, height).
    glViewport(originX + GLint(r.x), originY + GLint(r.y), GLsizei(r.width), GLsizei(r.height));
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projection.m);
    glMatrixMode(GL_MODELVIEW);
    if (mode == kFullView) glLoadMatrixf(view.m);
    else if (mode == kRotationView) glLoadMatrixf(rotationView.m);
}

// ---------------------------------------------------------------------------
// CCameraManager

CCameraManager::CCameraManager()
    : messages(nullptr), memory(nullptr), window(nullptr), current(0), cameras(nullptr), freeFlags(nullptr) {}

CCameraManager::~CCameraManager() {}

void CCameraManager::Init(CMessageManager* messageManager, CMemoryManager* memoryManager, COpenGLWindow* openGLWindow) {
    messages = messageManager;
    memory = memoryManager;
    window = openGLWindow;
    // The raw allocation runs no constructors, so revision's default initializer never applies. It
    // is zeroed by hand below, and every other field waits for SetDefaults in Create.
    cameras = static_cast<CCamera*>(memory->Allocate(sizeof(CCamera) * kMaxCameras));
    freeFlags = static_cast<uint8_t*>(memory->Allocate(kMaxCameras));
    for (int i = 0; i < kMaxCameras; ++i) {
        freeFlags[i] = 1;
        cameras[i].revision = 0;
    }
    current = 0;
    // Create reads the window's resolution without a null check, so a window must be given here.
    Select(Create());
}

void CCameraManager::Shutdown() {
    // The null checks let Shutdown run before Init, or a second time.
    if (memory) {
        if (cameras) memory->Free(cameras);
        if (freeFlags) memory->Free(freeFlags);
    }
    cameras = nullptr;
    freeFlags = nullptr;
    current = 0;
}

void CCameraManager::Frame() { SelectCullingArea(); }

int32_t CCameraManager::GetAreaCount() const { return window ? window->GetAreaCount() : 1; }

int32_t CCameraManager::GetWidestArea() const { return window ? window->GetWidestArea() : 0; }

void CCameraManager::GetWindowSize(int32_t* width, int32_t* height) const {
    // Without a window, the row is zero-initialized, so the size is 0 x 0.
    const SResolution size = window ? window->GetResolution() : SResolution{};
    *width = size.width;
    *height = size.height;
}

void CCameraManager::SelectArea(int32_t area) { SelectArea(area, false); }

// holdWidest is set only when there are several areas, so a single area gets its plain opening,
// which may be cropped.
void CCameraManager::SelectCullingArea() { SelectArea(GetWidestArea(), GetAreaCount() > 1); }

void CCameraManager::SelectArea(int32_t area, bool holdWidest) {
    if (!cameras || !window) return;
    const SScreenArea a = window->GetArea(area);
    for (int i = 0; i < kMaxCameras; ++i) {
        // Free entries hold no defaults and are skipped.
        if (freeFlags[i]) continue;
        cameras[i].SetArea(a.x, a.y, a.width, a.height);
        cameras[i].UpdateMatrices(holdWidest);
    }
}

int32_t CCameraManager::Create() {
    for (int i = 0; i < kMaxCameras; ++i) {
        if (!freeFlags[i]) continue;
        freeFlags[i] = 0;
        const SResolution resolution = window->GetResolution();
        // The defaults take the whole window's size; the next SelectArea replaces it with an
        // area's size.
        cameras[i].SetDefaults(resolution.width, resolution.height);
        return i;
    }
    messages->Fatal("Camera Manager: buffer is overflowed");
}

void CCameraManager::Release(int32_t number) {
    // Camera 0 is refused here, so it stays in use from Init on.
    if (number <= 0 || number >= kMaxCameras || !freeFlags) return;
    freeFlags[number] = 1;
    if (current == number) current = 0;
}

void CCameraManager::Select(int32_t number) { current = IsInUse(number) ? number : 0; }

bool CCameraManager::IsInUse(int32_t number) const {
    // False before Init, while freeFlags is still null.
    return freeFlags && number >= 0 && number < kMaxCameras && !freeFlags[number];
}

CCamera* CCameraManager::Get(int32_t number) { return IsInUse(number) ? &cameras[number] : nullptr; }

const CCamera* CCameraManager::Get(int32_t number) const { return IsInUse(number) ? &cameras[number] : nullptr; }
