#pragma once
// Cameras: where the eye is, where it looks, how wide it sees and which part
// of the window it draws into.
//
// CCameraManager keeps a table of kMaxCameras cameras allocated at Init. Camera
// 0 is made at Init, is current by default and is never released; a camera
// number is a table index. Create takes the lowest free entry; a full table is
// the fatal "Camera Manager: buffer is overflowed". Numbers out of range or
// free never fail: Get gives null, Select falls back to camera 0, Release
// ignores them (and camera 0). Frame, once per engine frame, refreshes every
// camera's window size from the window's resolution and rebuilds its three
// matrices; setters take effect there. Frame and Apply need the engine's
// OpenGL context. Shutdown frees the table (safe when Init never ran).
//
// Orientation: world Z is up. Pitch 0 looks straight down (-Z), pitch pi/2
// horizontally; with pitch pi/2 and heading 0 the eye looks along +Y, and a
// positive heading turns it toward +X. For a world point p the eye
// coordinates are RotationX(-pitch) * RotationZ(heading) * (p - position),
// the eye looking along its -Z axis. The three matrices are kept in OpenGL's
// order, ready for glLoadMatrixf; the projection is glFrustum's own, read
// back from OpenGL, with near 1 and far 1000.
//
// The viewport is a rectangle on a 4 x 3 grid over the window: horizontal
// values in quarters of the window's width, vertical ones in thirds of its
// height; (0, 0, 4, 3) is the whole window.
//
// Screen areas: a window that spans several monitors is drawn once per
// monitor, each monitor's rectangle of the window being an area (the
// window's areas, COpenGLWindow). SelectArea makes every camera see that
// area as its window: its size sets the aspect, and its corner (the camera's
// origin) shifts the viewport. A window with one area is the plain case: the
// whole window, origin (0, 0). Frame builds the matrices for the widest area,
// whose frustum holds every other area's (the cameras differ only in their
// opening), so culling once serves every area.
//
// The projection's vertical half-angle is aspect * fieldOfView / 4 degrees
// while that is below 90; at and beyond 90 (aspect * fieldOfView >= 360, a
// wide strip of a window) the tangent would be infinite or negative, and the
// half-angle is held at kMaxHalfAngle instead.
//
// The widest aspect: a scene whose backdrop is made to fill the opening of
// one aspect (and every narrower one) sets it, and a window wider than that
// sees the widest aspect's horizontal opening with its picture cropped above
// and below, rather than an opening so wide that it looks past the edges of
// the backdrop. 0 (the default) keeps the opening for every aspect. A window
// of several areas is culled through the widest aspect's full opening, which
// holds every area's cropped one.
//
// The narrowest aspect mirrors it for tall windows: a window narrower than it
// (a portrait monitor, a tall preview pane) keeps that aspect's vertical
// opening and loses breadth at the sides, rather than an opening that narrows
// with the aspect until the picture is a magnified sliver. 0 (the default)
// keeps the opening for every aspect. The opening still grows with the
// aspect in both directions, so the widest area's frustum holds every
// narrower area's.
//
// The steady aspect: a scene whose picture is composed for the height of one
// aspect's opening sets it, and every wider window keeps that height and
// widens only sideways (up to the widest aspect), instead of opening ever
// taller with the aspect. 0 (the default) keeps the plain rule.

#include <cstdint>

#include "engine/core/math.h"
#include "engine/render/frustum.h"

class CMessageManager;
class CMemoryManager;
class COpenGLWindow;

// A rectangle of the window in pixels: lower-left corner, width and height.
struct SViewportRectangle {
    float x, y, width, height;
    // The four values in order, as OpenGL's viewport arrays hold them.
    const float* AsArray() const { return &x; }
};

class CCamera {
public:
    // Which view Apply loads and GetView returns.
    enum { kFullView = 0, kRotationView = 1 };

    static constexpr float kNear = 1.0f;
    static constexpr float kFar = 1000.0f;
    // The vertical half-angle (radians) where the opening's formula breaks down.
    static constexpr float kMaxHalfAngle = 0.6981317f;   // 40 degrees

    // Half the height of the picture at distance 1: tan of the vertical
    // half-angle aspect * fieldOfView / 4 degrees, that half-angle held at
    // kMaxHalfAngle where it would reach 90 degrees or more.
    static float VerticalHalfTangent(float aspect, float fieldOfView);
    // Half the width and height of the picture at distance 1 for a window of
    // aspect, with the widest and narrowest aspects' rules (0: none).
    static void  Opening(float aspect, float fieldOfView, float widestAspect, float* halfWidth, float* halfHeight,
                         float narrowestAspect = 0.0f);
    // The same with the steady aspect's rule too (steadyAspect 0: none).
    static void  Opening(float aspect, float fieldOfView, float widestAspect, float steadyAspect, float* halfWidth,
                         float* halfHeight, float narrowestAspect = 0.0f);

    // The new camera: whole window, field of view 90, at the origin looking down.
    void     SetDefaults(int32_t width, int32_t height);

    // Stored only; the matrices follow at the next frame. Each setter counts
    // a change in revision (the window size only when it differs), so that
    // whatever was drawn through the camera can tell when it went stale.
    void     SetWindowSize(int32_t width, int32_t height);
    // The camera's window becomes the area of the drawable at (x, y), width x
    // height (the whole window: (0, 0) and its size). Not counted in
    // revision: the camera manager moves the cameras from area to area every
    // frame, and what is kept per area keeps the area's rectangle beside it.
    void     SetArea(int32_t x, int32_t y, int32_t width, int32_t height) {
        originX = x;
        originY = y;
        windowWidth = width;
        windowHeight = height;
    }
    void     SetViewport(float left, float bottom, float width, float height);
    void     SetFieldOfView(float value) { fieldOfView = value; ++revision; }
    void     SetWidestAspect(float value) { widestAspect = value; ++revision; }
    void     SetNarrowestAspect(float value) { narrowestAspect = value; ++revision; }
    void     SetSteadyAspect(float value) { steadyAspect = value; ++revision; }
    void     SetPosition(const CVector3& p) { position = p; ++revision; }
    void     SetPitch(float radians) { pitch = radians; ++revision; }
    void     SetHeading(float radians) { heading = radians; ++revision; }

    CVector3 GetPosition() const { return position; }
    float    GetPitch() const { return pitch; }
    float    GetHeading() const { return heading; }
    float    GetFieldOfView() const { return fieldOfView; }
    float    GetWidestAspect() const { return widestAspect; }
    float    GetNarrowestAspect() const { return narrowestAspect; }
    float    GetSteadyAspect() const { return steadyAspect; }
    CMatrix  GetProjection() const { return projection; }
    // kFullView: the view; kRotationView: the view without its translation;
    // any other mode: the identity.
    CMatrix  GetView(int mode) const;
    // The viewport in pixels of the camera's window area, not rounded.
    SViewportRectangle GetViewportRectangle() const;

    // Rebuilds the projection (through OpenGL, leaving the projection stack
    // selected) and both views from the fields. holdWidest: a window wider
    // than the widest aspect gets that aspect's full opening, uncropped (the
    // culling frustum of a window of several areas).
    void     UpdateMatrices(bool holdWidest = false);
    // Sets OpenGL's viewport (shifted by the origin) and projection, selects the model-view stack and
    // loads the view of mode (kFullView or kRotationView; any other mode
    // leaves the model-view matrix alone).
    void     Apply(int mode) const;

    int32_t  windowWidth;
    int32_t  windowHeight;
    int32_t  originX;         // lower-left pixel of the window area (0, 0 for the whole window)
    int32_t  originY;
    float    viewport[4];     // left, bottom, width, height on the 4 x 3 grid
    float    fieldOfView;     // the vertical opening in degrees is aspect * fieldOfView / 2
    float    widestAspect;    // wider windows are cropped to it; 0: no limit
    float    narrowestAspect; // narrower windows keep its vertical opening; 0: no limit
    float    steadyAspect;    // wider windows keep its opening's height; 0: no limit
    CVector3 position;
    float    pitch;
    float    heading;
    CMatrix  projection;      // OpenGL order
    CMatrix  rotationView;    // OpenGL order
    CMatrix  view;            // OpenGL order
    uint32_t revision = 0;    // counts the setters' changes; never goes back
};

class CCameraManager {
public:
    static constexpr int kMaxCameras = 128;
    static constexpr int kMaxAreas = 16;   // screen areas of one window at most

    CCameraManager();
    ~CCameraManager();

    // Allocates the table, makes camera 0 and selects it.
    void     Init(CMessageManager* messages, CMemoryManager* memory, COpenGLWindow* window);
    // Frees the table.
    void     Shutdown();
    // The matrices of every camera in use, for the window's widest area (the
    // whole window when it has one): see SelectCullingArea.
    void     Frame();

    // The window's screen areas (1 when the window is drawn whole).
    int32_t  GetAreaCount() const;
    int32_t  GetWidestArea() const;
    // The size in pixels of the whole window (all its areas).
    void     GetWindowSize(int32_t* width, int32_t* height) const;
    // Every camera in use takes the area's size and corner, and its matrices
    // are rebuilt.
    void     SelectArea(int32_t area);
    // The widest area, with matrices whose frustum holds every area's: what
    // culling once for the whole window needs (the plain selection when the
    // window has one area).
    void     SelectCullingArea();

    // The lowest free camera with the defaults; fatal when none is free.
    int32_t  Create();
    // Frees number (not 0); camera 0 becomes current if number was.
    void     Release(int32_t number);
    // Makes number current, or camera 0 when number is not in use.
    void     Select(int32_t number);
    int32_t  GetCurrent() const { return current; }
    // The camera number, or null when it is out of range or free.
    CCamera*       Get(int32_t number);
    const CCamera* Get(int32_t number) const;
    bool     IsInUse(int32_t number) const;

private:
    void     SelectArea(int32_t area, bool holdWidest);

    CMessageManager* messages;
    CMemoryManager*  memory;
    COpenGLWindow*   window;
    int32_t          current;
    CCamera*         cameras;     // kMaxCameras entries
    uint8_t*         freeFlags;   // 1 = free, 0 = in use
};
