// Cameras and the view frustum: the camera table's fallbacks and its fatal
// overflow, the matrices as OpenGL makes them and holds them after Apply, and
// the frustum's planes and sphere test. A real window and OpenGL context on
// the test's X server.
#include <gtest/gtest.h>

#include "engine/render/opengl_api.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/core/input.h"
#include "engine/core/math.h"
#include "engine/render/opengl_subsystem.h"
#include "engine/render/octree.h"
#include "engine/render/opengl_window.h"
#include "engine/scene/camera.h"
#include "engine/render/frustum.h"
#include "tests/support/core_managers.h"

namespace {

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        core.Start("CameraTest", kCoreConfig | kCoreTimer);
        input.timer = &core.timer;
        core.config.GetValues()->v_fullscreen = false;
    }
    void TearDown() override {
        cameras.Shutdown();
        window.Destroy();
        core.Stop();
    }
    // A real window of the named resolution row, then the camera manager.
    void Open(const char* resolution) {
        CopyText(core.config.GetValues()->v_resolutin, resolution);
        window.Create(&core.messages, &core.memory, &core.timer, &core.config, &input, &gl, 0, "CameraTest", true,
                      true);
        cameras.Init(&core.messages, &core.memory, &window);
    }
    // glGetFloatv after the camera's Apply: where OpenGL puts a world point.
    CVector3 ProjectNow(const CVector3& point) const {
        float modelview[16], projection[16], viewport[4];
        glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
        glGetFloatv(GL_PROJECTION_MATRIX, projection);
        glGetFloatv(GL_VIEWPORT, viewport);
        return COpenGLSubsystem::ProjectToScreen(point, modelview, projection, viewport);
    }

    CCoreManagers    core;
    CInput           input;
    COpenGLSubsystem gl;
    COpenGLWindow    window;
    CCameraManager   cameras;
};

void ExpectMatrixEq(const float* actual, const CMatrix& expected) {
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(actual[i], expected.m[i]) << "element " << i;
}

TEST_F(CameraTest, TableFallsBackToCameraZeroAndOverflowIsFatal) {
    Open("800x600");
    EXPECT_EQ(cameras.GetCurrent(), 0);
    ASSERT_NE(cameras.Get(0), nullptr);
    EXPECT_EQ(cameras.Get(0)->windowWidth, 800);

    const int a = cameras.Create();
    const int b = cameras.Create();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    cameras.Select(b);
    EXPECT_EQ(cameras.GetCurrent(), b);

    cameras.Release(a);   // not current: only its entry is freed
    EXPECT_EQ(cameras.GetCurrent(), b);
    EXPECT_EQ(cameras.Get(a), nullptr);
    cameras.Select(a);    // a free number selects camera 0
    EXPECT_EQ(cameras.GetCurrent(), 0);
    cameras.Select(b);
    cameras.Release(b);   // the current camera: camera 0 takes over
    EXPECT_EQ(cameras.GetCurrent(), 0);
    cameras.Release(b);   // already free: nothing more happens
    cameras.Release(0);   // never released
    ASSERT_NE(cameras.Get(0), nullptr);
    for (int number : {-1, CCameraManager::kMaxCameras}) {
        cameras.Select(number);
        EXPECT_EQ(cameras.GetCurrent(), 0);
        EXPECT_EQ(cameras.Get(number), nullptr);
        cameras.Release(number);
    }
    EXPECT_EQ(cameras.Create(), 1);   // the lowest free entry again

    for (int i = 2; i < CCameraManager::kMaxCameras; ++i) EXPECT_EQ(cameras.Create(), i);
    try {
        cameras.Create();
        FAIL() << "a full table must be fatal";
    } catch (const SFatalErrorExceptionStruct& error) {
        EXPECT_STREQ(error.message, "Camera Manager: buffer is overflowed");
    }
}

TEST_F(CameraTest, ProjectionIsGlFrustumOfTheWindowAndFieldOfView) {
    Open("640x480");
    cameras.Frame();
    const CCamera* camera = cameras.Get(0);
    const CMatrix p = camera->GetProjection();
    // glFrustum puts 2 near / (right - left) and 2 near / (top - bottom) on the diagonal.
    EXPECT_NEAR(1.0f / p.m[5], 0.5774f, 1e-4f);   // top at near 1: tan(pi / 6)
    EXPECT_NEAR(1.0f / p.m[0], 0.7698f, 1e-4f);   // right: aspect * top
    // Near 1 and far 1000 on the depth row (OpenGL order).
    EXPECT_NEAR(p.m[10], -1001.0f / 999.0f, 1e-5f);
    EXPECT_NEAR(p.m[14], -2000.0f / 999.0f, 1e-5f);
    EXPECT_FLOAT_EQ(p.m[11], -1.0f);
    // Frame leaves the projection stack selected with the matrix it read back.
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_PROJECTION);

    // A wider opening value widens the image; set values wait for the frame.
    CCamera* edit = cameras.Get(0);
    edit->SetFieldOfView(60.0f);
    EXPECT_FLOAT_EQ(edit->GetProjection().m[5], p.m[5]);
    cameras.Frame();
    EXPECT_NEAR(1.0f / edit->GetProjection().m[5], std::tan(640.0f / 480.0f * 60.0f * 0.5f * kPi / 360.0f), 1e-5f);
}

// The opening widens with the aspect while its half-angle stays below 90
// degrees; a strip so wide that it would reach 90 (aspect * 90 >= 360) is
// held at the fixed half-angle instead of an infinite or negative tangent.
TEST(CameraProjectionTest, HalfAngleFollowsTheAspectUntilItWouldReachARightAngle) {
    const float held = std::tan(CCamera::kMaxHalfAngle);
    struct Case {
        const char* what;
        float       aspect;
        float       expected;
    } cases[] = {
        {"4:3", 4.0f / 3.0f, std::tan(30.0f * kPi / 180.0f)},
        {"16:9", 16.0f / 9.0f, std::tan(40.0f * kPi / 180.0f)},
        {"32:9, two monitors as one", 32.0f / 9.0f, std::tan(80.0f * kPi / 180.0f)},
        {"1000x300", 1000.0f / 300.0f, std::tan(75.0f * kPi / 180.0f)},
        {"aspect 4: a right angle", 4.0f, held},
        {"1600x200", 8.0f, held},
        {"12:1", 12.0f, held},
    };
    for (const Case& c : cases) {
        const float t = CCamera::VerticalHalfTangent(c.aspect, 90.0f);
        EXPECT_NEAR(t, c.expected, c.expected * 1e-4f) << c.what;
        EXPECT_GT(t, 0.0f) << c.what;
    }
    EXPECT_LT(CCamera::kMaxHalfAngle, kPi / 2);
}

// A scene that fills only up to a widest aspect: narrower windows keep the
// plain opening; wider ones keep that aspect's breadth and lose height, so
// the picture never reaches past what fills the widest aspect.
TEST(CameraProjectionTest, WindowsWiderThanTheWidestAspectAreCroppedNotWidened) {
    const float widest = 16.0f / 9.0f;
    float breadth = 0.0f, unused = 0.0f;
    CCamera::Opening(widest, 90.0f, widest, &breadth, &unused);
    EXPECT_NEAR(breadth, widest * std::tan(40.0f * kPi / 180.0f), 1e-4f);
    struct Case {
        const char* what;
        float       aspect;
        float       halfWidth, halfHeight;
    } cases[] = {
        {"4:3 as without a limit", 4.0f / 3.0f, 4.0f / 3.0f * std::tan(30.0f * kPi / 180.0f), std::tan(30.0f * kPi / 180.0f)},
        {"16:9 itself", widest, breadth, breadth / widest},
        {"21:9", 21.0f / 9.0f, breadth, breadth * 9.0f / 21.0f},
        {"1600x200", 8.0f, breadth, breadth / 8.0f},
    };
    for (const Case& c : cases) {
        float w = 0.0f, h = 0.0f;
        CCamera::Opening(c.aspect, 90.0f, widest, &w, &h);
        EXPECT_NEAR(w, c.halfWidth, 1e-4f) << c.what;
        EXPECT_NEAR(h, c.halfHeight, 1e-4f) << c.what;
    }
    // Without a limit a wide strip widens as before.
    float w = 0.0f, h = 0.0f;
    CCamera::Opening(21.0f / 9.0f, 90.0f, 0.0f, &w, &h);
    EXPECT_NEAR(h, CCamera::VerticalHalfTangent(21.0f / 9.0f, 90.0f), 1e-5f);
}

// Tall windows mirror the wide ones: below the narrowest aspect the vertical
// opening stays that aspect's and the sides are cropped, so a portrait screen
// sees as far up and down as a 4:3 one instead of a magnified sliver.
TEST(CameraProjectionTest, WindowsNarrowerThanTheNarrowestAspectKeepItsHeightOfView) {
    const float narrowest = 4.0f / 3.0f, widest = 16.0f / 9.0f;
    const float height = std::tan(30.0f * kPi / 180.0f);   // 4:3's vertical half-opening
    struct Case {
        const char* what;
        float       aspect;
        float       halfWidth, halfHeight;
    } cases[] = {
        {"4:3 itself", narrowest, narrowest * height, height},
        {"16:9 as without a limit", widest, widest * std::tan(40.0f * kPi / 180.0f), std::tan(40.0f * kPi / 180.0f)},
        {"1080x1920", 9.0f / 16.0f, 9.0f / 16.0f * height, height},
        {"300x1000", 0.3f, 0.3f * height, height},
        {"square", 1.0f, height, height},
    };
    for (const Case& c : cases) {
        float w = 0.0f, h = 0.0f;
        CCamera::Opening(c.aspect, 90.0f, widest, &w, &h, narrowest);
        EXPECT_NEAR(w, c.halfWidth, 1e-4f) << c.what;
        EXPECT_NEAR(h, c.halfHeight, 1e-4f) << c.what;
    }
    // Without the limit a portrait window's opening shrinks with its aspect.
    float w = 0.0f, h = 0.0f;
    CCamera::Opening(9.0f / 16.0f, 90.0f, widest, &w, &h);
    EXPECT_LT(h, 0.5f * height);
}

// A scene composed for one aspect's height: wider windows keep that height
// and widen sideways up to the widest aspect, then are cropped; narrower
// ones keep the plain rule.
TEST(CameraProjectionTest, WindowsWiderThanTheSteadyAspectKeepItsHeight) {
    const float steady = 4.0f / 3.0f, widest = 16.0f / 9.0f, height = std::tan(30.0f * kPi / 180.0f);
    struct Case {
        const char* what;
        float       aspect;
        float       halfWidth, halfHeight;
    } cases[] = {
        {"5:4, narrower: the plain rule", 5.0f / 4.0f, 1.25f * std::tan(28.125f * kPi / 180.0f),
         std::tan(28.125f * kPi / 180.0f)},
        {"4:3 itself", steady, steady * height, height},
        {"16:10", 1.6f, 1.6f * height, height},
        {"16:9", widest, widest * height, height},
        {"21:9: 16:9's breadth, cropped", 21.0f / 9.0f, widest * height, widest * height * 9.0f / 21.0f},
    };
    for (const Case& c : cases) {
        float w = 0.0f, h = 0.0f;
        CCamera::Opening(c.aspect, 90.0f, widest, steady, &w, &h);
        EXPECT_NEAR(w, c.halfWidth, 1e-4f) << c.what;
        EXPECT_NEAR(h, c.halfHeight, 1e-4f) << c.what;
    }
}

// One window over monitors of different shapes is culled once, through the
// widest area's frustum held at the widest aspect: every other area's
// cropped or plain opening lies inside it.
TEST_F(CameraTest, HeldFrustumOfTheWidestAreaHoldsEveryAreasOpening) {
    Open("800x600");
    CCamera* camera = cameras.Get(0);
    camera->SetPosition(CVector3(0, 0, 0));
    camera->SetPitch(kPi / 2);
    camera->SetWidestAspect(16.0f / 9.0f);
    camera->SetNarrowestAspect(4.0f / 3.0f);
    camera->SetSteadyAspect(4.0f / 3.0f);
    const int areas[][2] = {{1280, 1024}, {1920, 1080}, {3440, 1440}, {1600, 200}, {1080, 1920}, {300, 1000}};
    camera->SetArea(0, 0, 1600, 200);
    camera->UpdateMatrices(true);
    CFrustum held;
    held.Build(camera->GetProjection(), camera->GetView(CCamera::kFullView));
    camera->UpdateMatrices(false);
    CFrustum cropped;
    cropped.Build(camera->GetProjection(), camera->GetView(CCamera::kFullView));
    bool croppedMissesSome = false;
    for (const auto& a : areas) {
        float w = 0.0f, h = 0.0f;
        CCamera::Opening(float(a[0]) / float(a[1]), 90.0f, camera->GetWidestAspect(), camera->GetSteadyAspect(), &w,
                         &h, camera->GetNarrowestAspect());
        // The corners of the area's picture, 100 units ahead (along +Y), a hair inside.
        for (int corner = 0; corner < 4; ++corner) {
            const float x = (corner & 1 ? w : -w) * 99.9f, z = (corner & 2 ? h : -h) * 99.9f;
            EXPECT_TRUE(held.TestSphere(CVector3(x, 100.0f, z), 0.0f)) << a[0] << "x" << a[1] << " corner " << corner;
            if (!cropped.TestSphere(CVector3(x, 100.0f, z), 0.0f)) croppedMissesSome = true;
        }
    }
    EXPECT_TRUE(croppedMissesSome) << "the widest area's own cropped frustum would cull the taller areas' corners";
}

TEST_F(CameraTest, ApplySetsViewportAndMatrices) {
    Open("800x600");
    struct Case {
        float grid[4];
        int   pixels[4];
    } cases[] = {
        {{0, 0, 4, 3}, {0, 0, 800, 600}},
        {{2, 1.5f, 2, 1.5f}, {400, 300, 400, 300}},
        {{1, 1, 1, 1}, {200, 200, 200, 200}},
    };
    CCamera* camera = cameras.Get(0);
    for (const Case& c : cases) {
        camera->SetViewport(c.grid[0], c.grid[1], c.grid[2], c.grid[3]);
        cameras.Frame();
        camera->Apply(CCamera::kFullView);
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        const SViewportRectangle r = camera->GetViewportRectangle();
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(viewport[i], c.pixels[i]) << "value " << i;
            EXPECT_NEAR(r.AsArray()[i], float(c.pixels[i]), 1e-3f);
        }
    }

    // The matrices OpenGL holds after Apply are the camera's own.
    camera->SetPosition(CVector3(1, 2, 3));
    camera->SetPitch(1.0f);
    camera->SetHeading(0.5f);
    cameras.Frame();
    float held[16];
    camera->Apply(CCamera::kFullView);
    glGetFloatv(GL_PROJECTION_MATRIX, held);
    ExpectMatrixEq(held, camera->GetProjection());
    glGetFloatv(GL_MODELVIEW_MATRIX, held);
    ExpectMatrixEq(held, camera->GetView(CCamera::kFullView));
    camera->Apply(CCamera::kRotationView);
    glGetFloatv(GL_MODELVIEW_MATRIX, held);
    ExpectMatrixEq(held, camera->GetView(CCamera::kRotationView));
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    // Any other mode leaves the model-view matrix as it was.
    camera->Apply(2);
    float after[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(after[i], held[i]);
    ExpectMatrixEq(camera->GetView(2).m, CMatrix::Identity());
}

TEST_F(CameraTest, WorldPointsLandWhereTheOrientationSays) {
    Open("800x600");
    // Half the image width at distance 1 is aspect * tan(pi / 6).
    const float right = 800.0f / 600.0f * std::tan(kPi / 6.0f);
    struct Case {
        const char* what;
        CVector3    position;
        float       pitch, heading;
        int         mode;
        CVector3    point;
        float       x, y;   // expected window position
    } cases[] = {
        {"pitch pi/2 looks along +Y", {0, -10, 0}, kPi / 2, 0, CCamera::kFullView, {0, 0, 0}, 400, 300},
        {"+X is to the right", {0, -10, 0}, kPi / 2, 0, CCamera::kFullView, {1, 0, 0}, 400 + 400 * 0.1f / right, 300},
        {"+Z is up", {0, -10, 0}, kPi / 2, 0, CCamera::kFullView, {0, 0, 1}, 400, 300 + 300 * 0.1f / std::tan(kPi / 6)},
        {"heading turns toward +X", {0, 0, 0}, kPi / 2, kPi / 2, CCamera::kFullView, {10, 0, 0}, 400, 300},
        {"pitch 0 looks down", {0, 0, 10}, 0, 0, CCamera::kFullView, {0, 0, 0}, 400, 300},
        {"rotation view ignores position", {50, 50, 50}, kPi / 2, 0, CCamera::kRotationView, {0, 10, 0}, 400, 300},
    };
    CCamera* camera = cameras.Get(0);
    for (const Case& c : cases) {
        camera->SetPosition(c.position);
        camera->SetPitch(c.pitch);
        camera->SetHeading(c.heading);
        cameras.Frame();
        camera->Apply(c.mode);
        const CVector3 screen = ProjectNow(c.point);
        EXPECT_NEAR(screen.x, c.x, 0.05f) << c.what;
        EXPECT_NEAR(screen.y, c.y, 0.05f) << c.what;
        EXPECT_GT(screen.z, 0.0f) << c.what;   // in front of the near plane
        EXPECT_LT(screen.z, 1.0f) << c.what;
    }
}

TEST_F(CameraTest, OctreeNodesAreDrawnAsWhiteBoxOutlines) {
    Open("800x600");
    CCamera* camera = cameras.Get(0);
    camera->SetPosition(CVector3(0.3f, -6, 0.2f));
    camera->SetPitch(kPi / 2);
    cameras.Frame();
    SOctreeNode node{};
    node.box.SetBounds(CVector3(-1, -1, -1), CVector3(1, 1, 1));
    node.isLeaf = true;
    CModelOctree octree;
    octree.Init(&core.messages, &core.memory, 1, 0, &node, nullptr);

    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    camera->Apply(CCamera::kFullView);
    glColor3f(1, 0, 0);
    octree.DrawNodes();
    glFinish();
    glReadBuffer(GL_BACK);
    // The brightest pixel around where a world point lands (a one-pixel
    // line may pass beside the pixel the point falls in).
    auto pixel = [&](const CVector3& world) {
        const CVector3 at = ProjectNow(world);
        unsigned char rgb[3 * 9] = {};
        glReadPixels(GLint(at.x) - 1, GLint(at.y) - 1, 3, 3, GL_RGB, GL_UNSIGNED_BYTE, rgb);
        int brightest = 0;
        for (int i = 0; i < 9; ++i) brightest = std::max(brightest, int(rgb[3 * i]) + int(rgb[3 * i + 1]) + int(rgb[3 * i + 2]));
        return brightest;
    };
    // Every edge of the box, at a point a little off its middle (no two
    // edges meet there on the screen), is white; the faces between are not.
    const CVector3 edgePoints[] = {
        {0.2f, -1, -1}, {1, -1, 0.3f}, {0.2f, -1, 1}, {-1, -1, 0.3f},   // near face
        {0.2f, 1, -1},  {1, 1, 0.3f},  {0.2f, 1, 1},  {-1, 1, 0.3f},    // far face
        {-1, -0.6f, -1}, {1, -0.6f, -1}, {-1, -0.6f, 1}, {1, -0.6f, 1}, // running away from the eye
    };
    for (const CVector3& p : edgePoints) EXPECT_EQ(pixel(p), 3 * 255) << p.x << "," << p.y << "," << p.z;
    EXPECT_EQ(pixel(CVector3(0.5f, -1, 0.5f)), 0);
    octree.Shutdown();
}

TEST(FrustumTest, PlanesOfTheUnitClipCubeInOrder) {
    // With identity matrices the visible volume is -1..1 on every axis.
    CFrustum frustum;
    frustum.Build(CMatrix::Identity(), CMatrix::Identity());
    const float expected[CFrustum::kPlaneCount][4] = {
        {-1, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, -1, 0, 1}, {0, 0, -1, 1}, {0, 0, 1, 1},
    };
    for (int i = 0; i < CFrustum::kPlaneCount; ++i) {
        const CPlane& plane = frustum.GetPlane(i);
        EXPECT_FLOAT_EQ(plane.normal.x, expected[i][0]) << "plane " << i;
        EXPECT_FLOAT_EQ(plane.normal.y, expected[i][1]) << "plane " << i;
        EXPECT_FLOAT_EQ(plane.normal.z, expected[i][2]) << "plane " << i;
        EXPECT_FLOAT_EQ(plane.d, expected[i][3]) << "plane " << i;
    }
    struct Case {
        CVector3 centre;
        float    radius;
        bool     visible;
    } spheres[] = {
        {{0, 0, 0}, 0.1f, true},
        {{2, 0, 0}, 1.0f, false},      // touching the right plane from outside
        {{2, 0, 0}, 1.001f, true},     // crossing it
        {{0, -3, 0}, 2.0f, false},     // touching the bottom plane
        {{0, 0, 5}, 1.0f, false},
        {{5, 5, 5}, 0.5f, false},
    };
    for (const Case& c : spheres)
        EXPECT_EQ(frustum.TestSphere(c.centre, c.radius), c.visible)
            << c.centre.x << "," << c.centre.y << "," << c.centre.z << " r " << c.radius;
}

TEST_F(CameraTest, FrustumOfACameraHoldsWhatItSees) {
    Open("800x600");
    CCamera* camera = cameras.Get(0);
    camera->SetPosition(CVector3(0, 0, 0));
    camera->SetPitch(kPi / 2);   // looking along +Y
    cameras.Frame();
    CFrustum frustum;
    frustum.Build(camera->GetProjection(), camera->GetView(CCamera::kFullView));
    struct Case {
        CVector3 centre;
        float    radius;
        bool     visible;
    } cases[] = {
        {{0, 500, 0}, 1, true},       // straight ahead
        {{0, -5, 0}, 1, false},       // behind
        {{0, 1010, 0}, 1, false},     // beyond far
        {{0, 1000.5f, 0}, 1, true},   // crossing far
        {{0, 0.5f, 0}, 0.1f, false},  // before near
        {{100, 10, 0}, 1, false},     // far to the right
        {{0, 10, 100}, 1, false},     // far above
        {{100, 10, 0}, 200, true},    // large enough to reach in
    };
    for (const Case& c : cases)
        EXPECT_EQ(frustum.TestSphere(c.centre, c.radius), c.visible)
            << c.centre.x << "," << c.centre.y << "," << c.centre.z << " r " << c.radius;

    // The rotation-only frustum stays with the eye at the origin.
    camera->SetPosition(CVector3(0, -1000, 0));
    cameras.Frame();
    frustum.Build(camera->GetProjection(), camera->GetView(CCamera::kRotationView));
    EXPECT_TRUE(frustum.TestSphere(CVector3(0, 500, 0), 1));
    frustum.Build(camera->GetProjection(), camera->GetView(CCamera::kFullView));
    EXPECT_FALSE(frustum.TestSphere(CVector3(0, 500, 0), 1));
}

}  // namespace
