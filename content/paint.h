#pragma once
// Painters of the garden's pictures. Each is a pure function of the seed.

#include "content/content.h"
#include "content/terrain.h"

// The floor's texture is the camera's own picture of the land: texture
// coordinates are the normalised device coordinates of the 16:9 view, so the
// picture is sharp where the eye looks and needs no mipmaps.
struct SFloorMapping {
    static constexpr float kAspect = 16.0f / 9.0f;
    static constexpr float kLeft = -1.06f, kRight = 1.06f, kBottom = -1.1f, kTop = 0.36f;
    static float U(float ndcX) { return (ndcX - kLeft) / (kRight - kLeft); }
    static float V(float ndcY) { return (ndcY - kBottom) / (kTop - kBottom); }
};

// Colour of the sky (and of the haze) in a world direction seen from the camera.
SRGBA SkyColour(const CVector3& direction);

// The land as the camera sees it through each texel's point of the floor.
CPicture PaintFloor(const CTerrain& terrain, unsigned seed, const STexelPoints& texels);
// The sky in the direction of each texel's point of the sky model, the
// points given in the scene (where the model is placed).
CPicture PaintSky(const STexelPoints& texels);
// Cloud atlas: kCloudCells cells in a kCloudColumns x rows grid, colour times
// coverage on black (the clouds are drawn with screen blending).
constexpr int kCloudColumns = 2, kCloudRows = 4, kCloudCells = kCloudColumns * kCloudRows;
CPicture PaintClouds(unsigned seed, int width, int height);
// Grass atlas: kGrassClumps clumps side by side, each a full-height strip.
constexpr int kGrassClumps = 4;
CPicture PaintGrass(unsigned seed, int width, int height);
// Butterfly texture: the right wing pair in the left half (hinge at u = 0,
// head toward v = 1), the body seen from above in the right half.
constexpr int kSpeciesCount = 11;
struct SButterflyLayout {
    static constexpr float kBodyU0 = 0.58f, kBodyU1 = 0.67f;   // body strip in u (the body is centred on it)
};
CPicture PaintButterfly(int species, unsigned seed, int width, int height);
// Flare element frames: 0 glow, 1 ring, 2 hexagon, 3 streak (grey levels).
constexpr int kFlareFrames = 4;
CPicture PaintFlareFrame(int frame, int size);

// Half the width and height, each texel the coverage-weighted mean of four.
CPicture Halved(const CPicture& picture);
// Colours of transparent pixels taken from their opaque neighbours, so that
// filtering and mipmaps do not darken the edges.
void BleedColour(CPicture& picture);
