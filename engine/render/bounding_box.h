#pragma once
// An axis-aligned box with an optional transform: the cube of an octree node.
//
// The box is kept in its own coordinates (localMin, localMax); Update(true)
// carries its eight corners through the transform and takes the axis-aligned
// box around them as the world box, so a turned box grows to hold its corners.
// Every query works on the world box: its centre, half extents and the radius
// of the sphere around it. FacePlane(i) is the face whose outward direction is
// kAxes[i], its normal pointing into the box. Touching counts as overlapping.
// Plain value: nothing allocates or reports.

#include "engine/core/math.h"

struct STriangle;

class CBoundingBox {
public:
    // Starting bounds of FromPoints: an empty, inverted box.
    static constexpr float kEmptyBound = 100000.0f;

    // The box around points (the inverted empty box for none), identity transform.
    void     FromPoints(int n, const CVector3* points);
    void     SetBounds(const CVector3& min, const CVector3& max);
    void     SetTransform(const CMatrix& m);
    // false: identity transform, world box = local box. true: the world box
    // around the transformed corners; local box and transform are kept.
    void     Update(bool transformed);

    CVector3 GetLocalMin() const { return localMin; }
    CVector3 GetLocalMax() const { return localMax; }
    CVector3 GetWorldMin() const { return worldMin; }
    CVector3 GetWorldMax() const { return worldMax; }
    CVector3 GetCentre() const { return centre; }
    CVector3 GetHalfExtents() const { return halfExtents; }
    float    GetRadius() const { return radius; }

    // Face i (0..5) as a plane through the face, normal into the box.
    CPlane   FacePlane(int i) const;
    // Per axis, the centres are at most the sum of the half extents apart.
    bool     Overlaps(const CBoundingBox& other) const;
    // Separating-axis test of the triangle against the world box.
    bool     OverlapsTriangle(const STriangle& triangle) const;
    // The twelve edges of the world box in the current colour.
    void     DrawOutline() const;

    CVector3 localMin, localMax;
    CMatrix  transform;
    CVector3 worldMin, worldMax;
    CVector3 centre;
    CVector3 halfExtents;
    float    radius;
};
