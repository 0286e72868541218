#include "content/terrain.h"

#include <cmath>

#include "content/content.h"
#include "content/noise.h"

namespace {

constexpr float kDegree = 0.017453293f;
constexpr float kSunAzimuth = 0.0601f;   // atan2(5, 83)

// Periodic noise along the azimuth, so the land closes on itself behind the camera.
float AzimuthNoise(float azimuth, float frequency, unsigned seed) {
    return Noise2(std::cos(azimuth) * frequency + 17.0f, std::sin(azimuth) * frequency - 5.0f, seed);
}

}  // namespace

CTerrain::CTerrain(unsigned s) : seed(s) {}

float CTerrain::Azimuth(const CVector3& d) { return std::atan2(d.x, d.y); }
float CTerrain::Elevation(const CVector3& d) { return std::atan2(d.z, std::sqrt(d.x * d.x + d.y * d.y)); }

float CTerrain::CrestDistance(float azimuth) const { return 860.0f + 30.0f * AzimuthNoise(azimuth, 2.0f, seed + 3); }

float CTerrain::CrestDepression(float azimuth) const {
    // A gentle saddle under the sun, the ridge rising into higher hills at the sides.
    float side = std::fabs(azimuth - kSunAzimuth);
    float angle = 13.3f - 7.0f * SmoothStep(0.3f, 1.1f, side) + 1.1f * SmoothStep(0.05f, 0.3f, side) *
                  (AzimuthNoise(azimuth, 3.0f, seed + 1) + 0.4f * AzimuthNoise(azimuth, 9.0f, seed + 2));
    return angle * kDegree;
}

float CTerrain::PlateauEdge(float azimuth) const {
    // The brow runs across the view rather than round the camera, so that
    // it lies level on the screen instead of bending down at the sides.
    const float across = std::fmax(std::cos(azimuth - SGardenView::kHeading), 0.65f);
    // A little farther on the right, with a slow swell along it.
    const float side = std::sin(azimuth - SGardenView::kHeading);
    return (82.0f + 5.0f * side + 9.0f * AzimuthNoise(azimuth, 3.0f, seed + 4)) / across;
}

float CTerrain::Height(float x, float y) const {
    float dx = x - SGardenView::kPositionX, dy = y - SGardenView::kPositionY;
    float r = std::sqrt(dx * dx + dy * dy);
    float azimuth = std::atan2(dx, dy);
    return SGardenView::kPositionZ - r * std::tan(Depression(r, azimuth));
}

float CTerrain::MeadowHeight(float x, float y, float r) const {
    // Gentle undulation on a hilltop that starts to fall past the flock, its
    // slope facing the view: the fall goes with the distance ahead, not with
    // the distance round the camera, which would make the hilltop a dome.
    const float ahead = std::fmin(r, std::fmax((x - SGardenView::kPositionX) * std::sin(SGardenView::kHeading) +
                                                   (y - SGardenView::kPositionY) * std::cos(SGardenView::kHeading),
                                               0.65f * r));
    float fall = ahead > 40.0f ? 0.0035f * (ahead - 40.0f) * (ahead - 40.0f) : 0.0f;
    return 0.9f * Fbm2(x / 30.0f, y / 30.0f, seed + 10, 3) + 0.25f * Noise2(x / 7.0f, y / 7.0f, seed + 11) - fall;
}

float CTerrain::Depression(float r, float azimuth) const { return Depression(r, Along(azimuth)); }

STerrainAzimuth CTerrain::Along(float azimuth) const {
    STerrainAzimuth a;
    a.azimuth = azimuth;
    a.sine = std::sin(azimuth);
    a.cosine = std::cos(azimuth);
    a.plateauEdge = PlateauEdge(azimuth);
    a.crestDistance = CrestDistance(azimuth);
    a.crestDepression = CrestDepression(azimuth);
    return a;
}

float CTerrain::Depression(float r, const STerrainAzimuth& along) const {
    const float cz = SGardenView::kPositionZ;
    float x = SGardenView::kPositionX + r * along.sine, y = SGardenView::kPositionY + r * along.cosine;
    float r0 = along.plateauEdge;
    if (r <= r0) {
        // The meadow: gentle undulation around z = 0.
        return std::atan2(cz - MeadowHeight(x, y, r), std::fmax(r, 1.0f));
    }
    // Beyond the brow the angle falls smoothly to the crest's: the land drops
    // into the valley, and the far hills close it against the sky.
    float ex = SGardenView::kPositionX + r0 * along.sine, ey = SGardenView::kPositionY + r0 * along.cosine;
    float edge = MeadowHeight(ex, ey, r0);
    float atEdge = std::atan2(cz - edge, r0);
    float s = Clamp01((r - r0) / (along.crestDistance - r0));
    float g = 0.5f * (1.0f - (1.0f - s) * (1.0f - s)) + 0.5f * s * s * s * s;
    // Rolling ground in the valley and on the hills, small enough that the angle still falls.
    float roll = 0.2f * kDegree * Noise2(x / 140.0f, y / 140.0f, seed + 12) * SmoothStep(0.1f, 0.3f, s) *
                 (1.0f - SmoothStep(0.8f, 1.0f, s));
    return atEdge + (along.crestDepression - atEdge) * g + roll;
}

bool CTerrain::Hit(const CVector3& direction, STerrainHit& hit) const {
    float azimuth = Azimuth(direction);
    float depression = -Elevation(direction);
    STerrainAzimuth along = Along(azimuth);
    float rc = along.crestDistance;
    if (depression < Depression(rc, along)) return false;
    // The angle falls with r, so the ray meets the land where they are equal.
    float lo = 0.5f, hi = rc;
    for (int i = 0; i < 26; ++i) {
        float mid = 0.5f * (lo + hi);
        if (Depression(mid, along) > depression) lo = mid;
        else hi = mid;
    }
    float r = 0.5f * (lo + hi);
    hit.distance = r;
    hit.azimuth = azimuth;
    hit.point = CVector3(SGardenView::kPositionX + r * along.sine, SGardenView::kPositionY + r * along.cosine,
                         SGardenView::kPositionZ - r * std::tan(depression));
    return true;
}

CVector3 CTerrain::Normal(float x, float y) const {
    const float e = 0.5f;
    float hx = Height(x + e, y) - Height(x - e, y);
    float hy = Height(x, y + e) - Height(x, y - e);
    return CVector3(-hx, -hy, 2 * e).Normalized();
}
