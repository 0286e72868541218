#pragma once
// Textured triangles and small convex polygons, and the cut of a polygon by
// a plane.
//
// STriangle is three corners with a texture coordinate each; arrays of it are
// what the octree builder clips. CPolygon holds at most kMaxVertices corners
// in order around a convex outline. Split cuts it by a CPlane into the part
// in front of the plane (kept in the polygon) and the part behind it (written
// to another polygon); the corners made on the cut carry texture coordinates
// interpolated along the edge they cut. A corner closer to the plane than
// kEpsilon counts as lying on it. A polygon that lies in the plane goes to
// the front when its own normal points the way the plane's does, else to the
// back. Triangulate cuts a polygon into a fan around its first corner.
//
// Plain values with fixed storage: nothing here allocates or reports, and a
// polygon never grows beyond kMaxVertices (extra corners are dropped).

#include <cstdint>

#include "engine/core/math.h"

struct STriangle {
    CVector3 positions[3];
    CVector2 texCoords[3];

    // Corners given one by one, each with its texture coordinate.
    void Set(const CVector3& p0, const CVector2& t0, const CVector3& p1, const CVector2& t1,
             const CVector3& p2, const CVector2& t2);

    // Corner i; any i above 2 means corner 2.
    CVector3 GetPosition(int i) const { return positions[Corner(i)]; }
    CVector2 GetTexCoord(int i) const { return texCoords[Corner(i)]; }
    void     SetPosition(int i, const CVector3& p) { positions[Corner(i)] = p; }
    void     SetTexCoord(int i, const CVector2& t) { texCoords[Corner(i)] = t; }

    static int Corner(int i) { return i < 0 ? 0 : (i > 2 ? 2 : i); }
};
static_assert(sizeof(STriangle) == 3 * sizeof(CVector3) + 3 * sizeof(CVector2),
              "STriangle must be its six members and nothing else");

class CPolygon {
public:
    static constexpr int kMaxVertices = 16;

    // An empty polygon.
    CPolygon() : count(0) {}
    // The triangle's three corners in order.
    explicit CPolygon(const STriangle& triangle);

    int32_t  GetCount() const { return count; }
    // count = min(n, kMaxVertices); corners at or past the count mean nothing.
    void     SetCount(int32_t n);
    // Appends a corner; does nothing when the polygon is full.
    void     AddVertex(const CVector3& position, const CVector2& texCoord);
    // count = min(other's count, kMaxVertices) and that many corners.
    void     CopyFrom(const CPolygon& other);

    // The fan (0, k + 1, k + 2) for k = 0 .. count - 3. triangleCount gets
    // count - 2 (0 below three corners); triangles may be null, and then only
    // the count is given. Otherwise it must hold count - 2 entries.
    void     Triangulate(int32_t* triangleCount, STriangle* triangles) const;

    // Cuts by plane: afterwards this polygon is the part in front of the
    // plane and back the part behind it (either may be empty).
    void     Split(const CPlane& plane, CPolygon* back);

    int32_t  count;
    CVector3 positions[kMaxVertices];
    CVector2 texCoords[kMaxVertices];
};
