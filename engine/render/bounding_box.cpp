// Axis-aligned boxes; see bounding_box.h for the contract.
#include "engine/render/bounding_box.h"

#include "engine/render/opengl_api.h"

#include <cmath>

#include "engine/render/polygon.h"

namespace {

inline float Min3(float a, float b, float c) {
    const float m = a < b ? a : b;
    return m < c ? m : c;
}
inline float Max3(float a, float b, float c) {
    const float m = a > b ? a : b;
    return m > c ? m : c;
}

// Lowers lo and raises hi per component to take in p.
inline void TakeIn(CVector3& lo, CVector3& hi, const CVector3& p) {
    if (p.x < lo.x) lo.x = p.x;
    if (p.y < lo.y) lo.y = p.y;
    if (p.z < lo.z) lo.z = p.z;
    if (p.x > hi.x) hi.x = p.x;
    if (p.y > hi.y) hi.y = p.y;
    if (p.z > hi.z) hi.z = p.z;
}

// One of the nine edge-cross-axis tests: false when the projections of the
// corners on the axis lie wholly outside the box's radius on it.
inline bool AxisOverlaps(float p0, float p1, float p2, float boxRadius) {
    return !(Min3(p0, p1, p2) > boxRadius || Max3(p0, p1, p2) < -boxRadius);
}

}  // namespace

void CBoundingBox::FromPoints(int n, const CVector3* points) {
    localMin = CVector3(kEmptyBound);
    localMax = CVector3(-kEmptyBound);
    for (int i = 0; i < n; ++i) TakeIn(localMin, localMax, points[i]);
    Update(false);
}

void CBoundingBox::SetBounds(const CVector3& min, const CVector3& max) {
    localMin = min;
    localMax = max;
    Update(false);
}

void CBoundingBox::SetTransform(const CMatrix& m) {
    transform = m;
    Update(true);
}

void CBoundingBox::Update(bool transformed) {
    if (!transformed) {
        transform = CMatrix::Identity();
        worldMin = localMin;
        worldMax = localMax;
    } else {
        CVector3 corners[8];
        for (int i = 0; i < 8; ++i) {
            const CVector3 corner((i & 1) ? localMax.x : localMin.x, (i & 2) ? localMax.y : localMin.y,
                                  (i & 4) ? localMax.z : localMin.z);
            corners[i] = transform.TransformPoint(corner);
        }
        // FromPoints on the corners, keeping this box's own fields.
        CBoundingBox world;
        world.FromPoints(8, corners);
        worldMin = world.worldMin;
        worldMax = world.worldMax;
    }
    halfExtents = (worldMax - worldMin) * 0.5f;
    centre = worldMin + halfExtents;
    radius = halfExtents.Length();
}

CPlane CBoundingBox::FacePlane(int i) const {
    const CVector3& axis = kAxes[i < 0 ? 0 : (i > 5 ? 5 : i)];
    return CPlane(-axis, centre + MultiplyComponents(halfExtents, axis));
}

bool CBoundingBox::Overlaps(const CBoundingBox& other) const {
    return std::fabs(centre.x - other.centre.x) <= halfExtents.x + other.halfExtents.x &&
           std::fabs(centre.y - other.centre.y) <= halfExtents.y + other.halfExtents.y &&
           std::fabs(centre.z - other.centre.z) <= halfExtents.z + other.halfExtents.z;
}

bool CBoundingBox::OverlapsTriangle(const STriangle& triangle) const {
    // 1. The boxes first: the box FromPoints would make around the corners
    // (computed here without the rest of a CBoundingBox), then Overlaps.
    CVector3 lo(kEmptyBound), hi(-kEmptyBound);
    for (const CVector3& p : triangle.positions) TakeIn(lo, hi, p);
    const CVector3 aroundHalf = (hi - lo) * 0.5f;
    const CVector3 aroundCentre = lo + aroundHalf;
    if (!(std::fabs(centre.x - aroundCentre.x) <= halfExtents.x + aroundHalf.x &&
          std::fabs(centre.y - aroundCentre.y) <= halfExtents.y + aroundHalf.y &&
          std::fabs(centre.z - aroundCentre.z) <= halfExtents.z + aroundHalf.z))
        return false;

    // 2. The triangle's plane against the box.
    const CVector3& h = halfExtents;
    const CVector3 p0 = triangle.positions[0] - centre;
    const CVector3 p1 = triangle.positions[1] - centre;
    const CVector3 p2 = triangle.positions[2] - centre;
    const CVector3 e0 = p1 - p0, e1 = p2 - p1, e2 = p2 - p0;
    const CVector3 n = Cross(e0, e2);
    if (std::fabs(n.x) * h.x + std::fabs(n.y) * h.y + std::fabs(n.z) * h.z < std::fabs(Dot(n, p0)))
        return false;

    // 3. The box's own axes.
    if (Min3(p0.x, p1.x, p2.x) > h.x || Max3(p0.x, p1.x, p2.x) < -h.x) return false;
    if (Min3(p0.y, p1.y, p2.y) > h.y || Max3(p0.y, p1.y, p2.y) < -h.y) return false;
    if (Min3(p0.z, p1.z, p2.z) > h.z || Max3(p0.z, p1.z, p2.z) < -h.z) return false;

    // 4. Each box axis crossed with each edge.
    const CVector3* edges[3] = {&e0, &e1, &e2};
    for (const CVector3* edge : edges) {
        const CVector3& e = *edge;
        // X x e = (0, -e.z, e.y)
        if (!AxisOverlaps(-e.z * p0.y + e.y * p0.z, -e.z * p1.y + e.y * p1.z, -e.z * p2.y + e.y * p2.z,
                          std::fabs(e.z) * h.y + std::fabs(e.y) * h.z))
            return false;
        // Y x e = (e.z, 0, -e.x)
        if (!AxisOverlaps(e.z * p0.x - e.x * p0.z, e.z * p1.x - e.x * p1.z, e.z * p2.x - e.x * p2.z,
                          std::fabs(e.z) * h.x + std::fabs(e.x) * h.z))
            return false;
        // Z x e = (-e.y, e.x, 0)
        if (!AxisOverlaps(-e.y * p0.x + e.x * p0.y, -e.y * p1.x + e.x * p1.y, -e.y * p2.x + e.x * p2.y,
                          std::fabs(e.y) * h.x + std::fabs(e.x) * h.y))
            return false;
    }
    return true;
}

void CBoundingBox::DrawOutline() const {
    const CVector3& a = worldMin;
    const CVector3& b = worldMax;
    // Nine edges in one strip (the bottom, one upright, three of the top,
    // another upright), then the two other uprights and the last top edge.
    glBegin(GL_LINE_STRIP);
    glVertex3f(a.x, a.y, a.z);
    glVertex3f(b.x, a.y, a.z);
    glVertex3f(b.x, b.y, a.z);
    glVertex3f(a.x, b.y, a.z);
    glVertex3f(a.x, a.y, a.z);
    glVertex3f(a.x, a.y, b.z);
    glVertex3f(b.x, a.y, b.z);
    glVertex3f(b.x, b.y, b.z);
    glVertex3f(a.x, b.y, b.z);
    glVertex3f(a.x, b.y, a.z);
    glEnd();
    glBegin(GL_LINES);
    glVertex3f(b.x, a.y, a.z);
    glVertex3f(b.x, a.y, b.z);
    glVertex3f(b.x, b.y, a.z);
    glVertex3f(b.x, b.y, b.z);
    glVertex3f(a.x, b.y, b.z);
    glVertex3f(a.x, a.y, b.z);
    glEnd();
}
