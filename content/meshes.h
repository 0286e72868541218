#pragma once
// The garden's models, built in code. Each carries its shader set.

#include "content/content.h"
#include "content/terrain.h"

// The sky's placement in the scene: sky_1 is moved down 1.5 and turned 0.2
// radians about the vertical; sky_0 is moved down 1.5 and scaled by 0.98.
constexpr float kSkyDrop = 1.5f, kSkyTurn = 0.2f, kCloudScale = 0.98f;
constexpr float kSkyDistance = 970.0f;      // depth of the sky's plane from the camera, inside the far plane
constexpr float kCloudRadius = 925.0f;      // in the cloud layer's own frame, well in front of the sky

SWriterModel MakeFloor(const CTerrain& terrain);
SWriterModel MakeSky(const CTerrain& terrain);
// A point of the sky model where the scene places it (turned by kSkyTurn,
// then dropped by kSkyDrop).
CVector3 SkyToScene(const CVector3& model);
SWriterModel MakeCloudLayer(unsigned seed, const CPicture& atlas);
SWriterModel MakeGrass(const CTerrain& terrain, unsigned seed);
SWriterModel MakeButterfly(int species);

constexpr int kWingBeatFrames = 8;
