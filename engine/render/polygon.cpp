// Textured triangles and polygons; see polygon.h for the contract.
#include "engine/render/polygon.h"

namespace {

// The point a fraction t of the way from a to b: t 0 gives a, t 1 gives b, t 0.25 a quarter of the
// way along.
CVector2 Lerp(const CVector2& a, const CVector2& b, float t) {
    return CVector2(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
}

}  // namespace

void STriangle::Set(const CVector3& p0, const CVector2& t0, const CVector3& p1, const CVector2& t1,
                    const CVector3& p2, const CVector2& t2) {
    positions[0] = p0;
    positions[1] = p1;
    positions[2] = p2;
    texCoords[0] = t0;
    texCoords[1] = t1;
    texCoords[2] = t2;
}

CPolygon::CPolygon(const STriangle& triangle) : count(3) {
    for (int i = 0; i < 3; ++i) {
        positions[i] = triangle.positions[i];
        texCoords[i] = triangle.texCoords[i];
    }
}

// Only the upper end is clamped: 20 gives 16, and corners past the count keep whatever values they
// held.
void CPolygon::SetCount(int32_t n) { count = n < kMaxVertices ? n : kMaxVertices; }

void CPolygon::AddVertex(const CVector3& position, const CVector2& texCoord) {
    // A full polygon drops the corner without a word, so a cut that would need a seventeenth
    // corner loses it.
    if (count >= kMaxVertices) return;
    positions[count] = position;
    texCoords[count] = texCoord;
    ++count;
}

void CPolygon::CopyFrom(const CPolygon& other) {
    // Copying onto itself returns at once, leaving the polygon as it is.
    if (&other == this) return;
    count = other.count < kMaxVertices ? other.count : kMaxVertices;
    for (int32_t i = 0; i < count; ++i) {
        positions[i] = other.positions[i];
        texCoords[i] = other.texCoords[i];
    }
}

// Five corners give three triangles, (0, 1, 2), (0, 2, 3) and (0, 3, 4); the count is written
// before the null check, so a caller can ask for it first and size the array from it.
void CPolygon::Triangulate(int32_t* triangleCount, STriangle* triangles) const {
    if (count < 3) {
        *triangleCount = 0;
        return;
    }
    *triangleCount = count - 2;
    if (!triangles) return;
    for (int32_t k = 0; k + 2 < count; ++k) {
        triangles[k].Set(positions[0], texCoords[0], positions[k + 1], texCoords[k + 1], positions[k + 2],
                         texCoords[k + 2]);
    }
}

void CPolygon::Split(const CPlane& plane, CPolygon* back) {
    // Classify every corner, keeping its distance; near the plane is on it.
    float distances[kMaxVertices];
    bool  anyFront = false, anyBehind = false;
    for (int32_t i = 0; i < count; ++i) {
        float d = plane.Distance(positions[i]);
        // Snapping near distances to exactly zero makes a corner lying on the plane join both
        // parts, rather than making a sliver or a needless cut.
        if (d > -kEpsilon && d < kEpsilon) d = 0.0f;
        distances[i] = d;
        anyFront = anyFront || d > 0.0f;
        anyBehind = anyBehind || d < 0.0f;
    }

    if (!anyBehind || !anyFront) {
        bool front = anyFront;
        if (!anyFront && !anyBehind) {
            // In the plane (or empty): its own facing decides. An empty or
            // degenerate polygon has no facing of its own and goes behind.
            const CPlane own = count >= 3 ? CPlane(positions[0], positions[1], positions[2])
                                          : CPlane(0.0f, 0.0f, 0.0f, 0.0f);
            // A degenerate polygon's all-zero plane gives a dot of 0, which is not above 0, so it
            // goes behind.
            front = Dot(own.normal, plane.normal) > 0.0f;
        }
        if (front) {
            back->count = 0;
        } else {
            back->CopyFrom(*this);
            count = 0;
        }
        return;
    }

    // Spanning: walk the edges (previous, current) from (last, 0).
    CPolygon frontPart;
    CPolygon backPart;
    int32_t  prev = count - 1;
    for (int32_t cur = 0; cur < count; prev = cur, ++cur) {
        const float dp = distances[prev], dc = distances[cur];
        if ((dp < 0.0f && dc > 0.0f) || (dp > 0.0f && dc < 0.0f)) {
            // The crossing, measured from the edge's back corner to its front one.
            const int32_t b = dp < 0.0f ? prev : cur;
            const int32_t f = dp < 0.0f ? cur : prev;
            // b is always the back corner, so t lies strictly between 0 and 1; distances -1 and 3
            // give t = 0.25. The same edge walked in either direction is measured the same way and
            // gives the same cut point.
            const float   t = -distances[b] / (distances[f] - distances[b]);
            const CVector3 x = positions[b] + (positions[f] - positions[b]) * t;
            const CVector2 tx = Lerp(texCoords[b], texCoords[f], t);
            backPart.AddVertex(x, tx);
            frontPart.AddVertex(x, tx);
            // The crossing is appended to both parts before the current corner, which keeps each
            // part's corners in the outline's order.
            if (dc > 0.0f) frontPart.AddVertex(positions[cur], texCoords[cur]);
            else backPart.AddVertex(positions[cur], texCoords[cur]);
        } else if (dc == 0.0f) {
            if (dp != 0.0f) {
                // A corner on the plane, reached from a corner off it, is shared by both parts.
                backPart.AddVertex(positions[cur], texCoords[cur]);
                frontPart.AddVertex(positions[cur], texCoords[cur]);
            }
        } else if (dc > 0.0f) {
            frontPart.AddVertex(positions[cur], texCoords[cur]);
        } else {
            backPart.AddVertex(positions[cur], texCoords[cur]);
        }
    }
    // The parts are built in locals because the loop still reads this polygon's corners; only then
    // is this polygon overwritten with the front part.
    CopyFrom(frontPart);
    back->CopyFrom(backPart);
}
