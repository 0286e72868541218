// Polygons cut by planes: the pieces, their texture coordinates, the
// tolerance at the plane, polygons lying in the plane, and the fan.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/math.h"
#include "engine/render/polygon.h"

namespace {

// One corner of a test polygon, written as a brace pair {position, texture coordinate} so that
// whole polygons fit in one table line.
struct SCorner {
    CVector3 p;
    CVector2 t;
};

// Adds the corners in the order given; Split and Triangulate follow that order, so the order of a
// table is the order the checks expect.
CPolygon Make(const std::vector<SCorner>& corners) {
    CPolygon polygon;
    for (const SCorner& c : corners) polygon.AddVertex(c.p, c.t);
    return polygon;
}

// The count is asserted first so that the loop never reads past the corners the polygon holds;
// corners are then compared one by one in order, so a polygon that starts at another corner fails.
void ExpectCorners(const CPolygon& polygon, const std::vector<SCorner>& expected, const char* what) {
    ASSERT_EQ(polygon.GetCount(), int32_t(expected.size())) << what;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(polygon.positions[i].x, expected[i].p.x, 1e-6f) << what << " corner " << i;
        EXPECT_NEAR(polygon.positions[i].y, expected[i].p.y, 1e-6f) << what << " corner " << i;
        EXPECT_NEAR(polygon.positions[i].z, expected[i].p.z, 1e-6f) << what << " corner " << i;
        EXPECT_NEAR(polygon.texCoords[i].x, expected[i].t.x, 1e-6f) << what << " corner " << i;
        EXPECT_NEAR(polygon.texCoords[i].y, expected[i].t.y, 1e-6f) << what << " corner " << i;
    }
}

TEST(PolygonTest, SplitCutsEdgesAndInterpolatesTextureCoordinates) {
    STriangle triangle;
    triangle.Set(CVector3(0, 0, 0), CVector2(0, 0), CVector3(2, 0, 0), CVector2(1, 0), CVector3(0, 2, 0),
                 CVector2(0, 1));
    CPolygon front(triangle);
    CPolygon back;
    // With the plane x = 1, (0,0) and (0,2) lie at -1 and (2,0) at +1. The edge (0,0)-(2,0) is
    // crossed halfway, at (1,0) with texture (0.5,0). The edge (2,0)-(0,2) is also crossed
    // halfway, at (1,1) with texture (0.5,0.5). Both crossings go to both parts.
    front.Split(CPlane(1, 0, 0, -1), &back);   // x = 1, normal +X
    ExpectCorners(front, {{{1, 0, 0}, {0.5f, 0}}, {{2, 0, 0}, {1, 0}}, {{1, 1, 0}, {0.5f, 0.5f}}}, "front");
    ExpectCorners(back,
                  {{{0, 0, 0}, {0, 0}}, {{1, 0, 0}, {0.5f, 0}}, {{1, 1, 0}, {0.5f, 0.5f}}, {{0, 2, 0}, {0, 1}}},
                  "back");

    // A corner on the plane goes to both parts, and no crossing is made there.
    CPolygon square = Make({{{0, 0, 0}, {0, 0}}, {{2, 0, 0}, {1, 0}}, {{2, 2, 0}, {1, 1}}, {{0, 2, 0}, {0, 1}}});
    // The plane through the origin with normal (1,-1,0) puts (2,0) in front and (0,2) behind;
    // (0,0) and (2,2) lie on it.
    square.Split(CPlane(CVector3(1, -1, 0), CVector3(0, 0, 0)), &back);   // the diagonal y = x
    ExpectCorners(square, {{{0, 0, 0}, {0, 0}}, {{2, 0, 0}, {1, 0}}, {{2, 2, 0}, {1, 1}}}, "diagonal front");
    ExpectCorners(back, {{{0, 0, 0}, {0, 0}}, {{2, 2, 0}, {1, 1}}, {{0, 2, 0}, {0, 1}}}, "diagonal back");
}

TEST(PolygonTest, WholePolygonsGoToOneSide) {
    const CPlane x0(1, 0, 0, 0);   // x = 0, normal +X
    // Counter-clockwise seen from +Z: its own normal is +Z.
    const std::vector<SCorner> inPlaneZ = {{{0, 0, 0}, {0, 0}}, {{1, 0, 0}, {1, 0}}, {{0, 1, 0}, {0, 1}}};
    struct Case {
        const char*          what;
        std::vector<SCorner> corners;
        CPlane               plane;
        bool                 front;
    } cases[] = {
        {"in front", {{{1, 0, 0}, {}}, {{2, 0, 0}, {}}, {{1, 1, 0}, {}}}, x0, true},
        {"behind", {{{-1, 0, 0}, {}}, {{-2, 0, 0}, {}}, {{-1, 1, 0}, {}}}, x0, false},
        {"a corner within tolerance behind", {{{-0.000005f, 0, 0}, {}}, {{2, 0, 0}, {}}, {{1, 1, 0}, {}}}, x0, true},
        {"a corner within tolerance in front", {{{0.000005f, 0, 0}, {}}, {{-2, 0, 0}, {}}, {{-1, 1, 0}, {}}}, x0, false},
        {"in the plane, facing the same way", inPlaneZ, CPlane(0, 0, 1, 0), true},
        {"in the plane, facing away", inPlaneZ, CPlane(0, 0, -1, 0), false},
    };
    for (const Case& c : cases) {
        CPolygon polygon = Make(c.corners);
        // Starts with one corner so that the test sees Split replace what back held rather than
        // add to it.
        CPolygon back = Make({{{9, 9, 9}, {}}});   // whatever it held is replaced
        polygon.Split(c.plane, &back);
        // The side named by front must hold the unchanged triangle and the other side must be
        // empty.
        const CPolygon& kept = c.front ? polygon : back;
        const CPolygon& empty = c.front ? back : polygon;
        EXPECT_EQ(empty.GetCount(), 0) << c.what;
        ASSERT_EQ(kept.GetCount(), 3) << c.what;
        // The corners of each case differ in x, so x alone shows that they kept their order.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(kept.positions[i].x, c.corners[i].p.x) << c.what;
    }

    // Just past the tolerance the corner counts, and the triangle is cut.
    CPolygon cut = Make({{{-0.00002f, 0, 0}, {}}, {{2, 0, 0}, {}}, {{1, 1, 0}, {}}});
    CPolygon back;
    cut.Split(x0, &back);
    EXPECT_GT(back.GetCount(), 0);
    EXPECT_GT(cut.GetCount(), 0);

    // An empty polygon splits into two empty ones, and the single corner back held is dropped.
    CPolygon none;
    back = Make({{{1, 1, 1}, {}}});
    none.Split(x0, &back);
    EXPECT_EQ(none.GetCount(), 0);
    EXPECT_EQ(back.GetCount(), 0);
}

TEST(PolygonTest, TriangulateIsAFanAroundTheFirstCorner) {
    CPolygon pentagon;
    for (int i = 0; i < 5; ++i) pentagon.AddVertex(CVector3(float(i), 0, 0), CVector2(0, float(i)));
    // Set to -1 so that the test can see the call write the count.
    int32_t   count = -1;
    STriangle triangles[3];
    // With no array the call only reports the count: five corners give 5 - 2 = 3 triangles.
    pentagon.Triangulate(&count, nullptr);
    EXPECT_EQ(count, 3);
    pentagon.Triangulate(&count, triangles);
    ASSERT_EQ(count, 3);
    // Triangle k uses corners 0, k+1 and k+2. The x positions and texture y values equal the
    // corner numbers, so each one names its corner.
    const int fan[3][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}};
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(triangles[k].GetPosition(c).x, float(fan[k][c]));
            EXPECT_EQ(triangles[k].GetTexCoord(c).y, float(fan[k][c]));
        }

    // Two corners give 2 - 2 = 0 triangles.
    CPolygon two = Make({{{0, 0, 0}, {}}, {{1, 0, 0}, {}}});
    two.Triangulate(&count, triangles);
    EXPECT_EQ(count, 0);
}

TEST(PolygonTest, FixedCapacityAndCornerIndices) {
    CPolygon full;
    // Twenty corners are added, and the test expects the count to stop at kMaxVertices with the
    // first corners kept, such as corner 15.
    for (int i = 0; i < 20; ++i) full.AddVertex(CVector3(float(i), 0, 0), CVector2(0, 0));
    EXPECT_EQ(full.GetCount(), CPolygon::kMaxVertices);
    EXPECT_EQ(full.positions[15].x, 15.0f);
    // A count above the capacity is held at kMaxVertices as well.
    full.SetCount(40);
    EXPECT_EQ(full.GetCount(), CPolygon::kMaxVertices);

    STriangle triangle;
    triangle.Set(CVector3(0, 0, 0), CVector2(0, 0), CVector3(1, 0, 0), CVector2(1, 0), CVector3(2, 0, 0),
                 CVector2(2, 0));
    // Index 7 gives corner 2, and index 9 below also writes corner 2. Indices past the last corner
    // therefore go to that corner rather than wrapping: 9 mod 3 would give corner 0.
    EXPECT_EQ(triangle.GetPosition(7).x, 2.0f);
    triangle.SetTexCoord(9, CVector2(5, 5));
    EXPECT_EQ(triangle.texCoords[2].x, 5.0f);
}

}  // namespace
