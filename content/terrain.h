#pragma once
// The land as the fixed camera sees it.
//
// The land is described around the camera: at azimuth az (radians from +Y
// toward +X) a point at horizontal distance r from the camera is seen
// Depression(r, az) below the horizontal, and that angle falls steadily with
// r up to the far ridge's crest at CrestDistance(az). Because it always falls,
// no part of the land hides another: every ray below the crest meets the land
// exactly once (Hit), which lets the floor be built and painted from the
// camera's own picture.

#include "engine/core/math.h"

struct STerrainHit {
    CVector3 point;       // world position
    float    distance;    // horizontal distance from the camera
    float    azimuth;
};

// What the land is like along one azimuth, worked out once per ray.
struct STerrainAzimuth {
    float azimuth, sine, cosine;
    float plateauEdge, crestDistance, crestDepression;
};

class CTerrain {
public:
    explicit CTerrain(unsigned seed);

    float Height(float x, float y) const;           // ground height at a world point
    float Depression(float r, float azimuth) const;  // radians below the horizontal
    STerrainAzimuth Along(float azimuth) const;
    float Depression(float r, const STerrainAzimuth& along) const;
    float CrestDistance(float azimuth) const;
    float CrestDepression(float azimuth) const;
    float PlateauEdge(float azimuth) const;          // distance where the land starts to fall
    // The point where the ray from the camera with this direction meets the
    // land; false when the ray passes above the crest.
    bool  Hit(const CVector3& direction, STerrainHit& hit) const;
    CVector3 Normal(float x, float y) const;         // world normal of the ground

    static float Azimuth(const CVector3& direction);
    static float Elevation(const CVector3& direction);   // radians above the horizontal

private:
    float MeadowHeight(float x, float y, float r) const;

    unsigned seed;
};
