#pragma once
// The view frustum of a camera as six planes, and the sphere test that culls
// against it.
//
// Build takes a camera's projection and a view matrix, both in OpenGL's order
// as the camera keeps them, and extracts the planes right, left, bottom, top,
// far and near (in that order) from their product; every plane is normalised
// and its normal points into the visible volume. TestSphere is false as soon
// as one plane, in that order, has the centre at distance -radius or further
// behind it: a sphere that only touches a plane from outside is outside.

#include "engine/core/math.h"

class CFrustum {
public:
    enum { kRight, kLeft, kBottom, kTop, kFar, kNear, kPlaneCount };

    // Replaces the six planes with those of projection and view.
    void   Build(const CMatrix& projection, const CMatrix& view);
    // True when the sphere is inside or crosses the frustum.
    bool   TestSphere(const CVector3& centre, float radius) const {
        for (int i = 0; i < kPlaneCount; ++i)
            if (planes[i].Distance(centre) <= -radius) return false;
        return true;
    }
    const CPlane& GetPlane(int i) const { return planes[i]; }

    CPlane planes[kPlaneCount];
};
