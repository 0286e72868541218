#include "content/paint.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <thread>

#include "content/noise.h"

namespace {

constexpr float kDegree = kPi / 180.0f;

SRGBA Add(const SRGBA& a, const SRGBA& b, float k) { return SRGBA{a.r + b.r * k, a.g + b.g * k, a.b + b.b * k, a.a}; }
SRGBA Multiply(const SRGBA& a, const SRGBA& b) { return SRGBA{a.r * b.r, a.g * b.g, a.b * b.b, a.a}; }

float AngleBetween(const CVector3& a, const CVector3& b) {
    float d = Dot(a, b);
    return std::acos(d > 1 ? 1 : (d < -1 ? -1 : d));
}

// How much an azimuth faces the sun (1 straight toward it).
float Sunward(float azimuth) {
    float sunAzimuth = CTerrain::Azimuth(SunDirection());
    float d = std::fabs(azimuth - sunAzimuth);
    return std::exp(-d / 0.45f);
}

// Signed distance from p to a closed polygon (negative inside).
float PolygonDistance(const std::vector<CVector2>& poly, float px, float py) {
    float best = 1e9f;
    bool inside = false;
    size_t n = poly.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const CVector2& a = poly[i];
        const CVector2& b = poly[j];
        float ex = b.x - a.x, ey = b.y - a.y;
        float wx = px - a.x, wy = py - a.y;
        float t = Clamp01((wx * ex + wy * ey) / (ex * ex + ey * ey + 1e-12f));
        float dx = wx - ex * t, dy = wy - ey * t;
        best = std::fmin(best, dx * dx + dy * dy);
        if (((a.y > py) != (b.y > py)) && (px < (b.x - a.x) * (py - a.y) / (b.y - a.y + 1e-12f) + a.x)) inside = !inside;
    }
    float d = std::sqrt(best);
    return inside ? -d : d;
}

float SegmentDistance(float px, float py, float ax, float ay, float bx, float by) {
    float ex = bx - ax, ey = by - ay, wx = px - ax, wy = py - ay;
    float t = Clamp01((wx * ex + wy * ey) / (ex * ex + ey * ey + 1e-12f));
    float dx = wx - ex * t, dy = wy - ey * t;
    return std::sqrt(dx * dx + dy * dy);
}

// Runs body(row) for every row, spread over a few threads.
template <typename Body>
void ParallelRows(int rows, const Body& body) {
    const int workers = 4;
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            for (int row = w; row < rows; row += workers) body(row);
        });
    }
    for (std::thread& t : threads) t.join();
}

}  // namespace

// ---------------------------------------------------------------------------
// Sky

SRGBA SkyColour(const CVector3& direction) {
    CVector3 d = direction.Normalized();
    float elevation = CTerrain::Elevation(d);
    float azimuth = CTerrain::Azimuth(d);
    CVector3 sun = SunDirection();
    // The sky seen from a hilltop: the horizon band lies below the horizontal.
    float height = SmoothStep(-14.0f * kDegree, 50.0f * kDegree, elevation);
    SRGBA horizon = Mix(Rgb(0xa9c6e2), Rgb(0xc6d3dc), SmoothStep(0.0f, -14.0f * kDegree, elevation) * 0.6f);
    SRGBA c = Mix(horizon, Rgb(0x5d8fc9), std::pow(height, 0.8f));
    // Warm light along the horizon toward the sun, and the glow around it.
    float angle = AngleBetween(d, sun);
    float sunward = Sunward(azimuth);
    float low = 1.0f - SmoothStep(-16.0f * kDegree, 25.0f * kDegree, elevation);
    c = Mix(c, Rgb(0xf3dcb8), 0.55f * sunward * low);
    c = Mix(c, Rgb(0xffe2a8), 0.85f * std::exp(-angle / 0.22f));
    c = Mix(c, Rgb(0xffc27a), 0.7f * std::exp(-angle / 0.06f));
    c = Mix(c, Rgb(0xfff4dc), 0.8f * std::exp(-angle / 0.018f));
    c.a = 1;
    return c;
}

CPicture PaintSky(const STexelPoints& texels) {
    const int width = texels.width, height = texels.height;
    CPicture picture(width, height);
    const CVector3 eye = SGardenView::Position();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!texels.Covered(x, y)) continue;
            SRGBA colour = SkyColour(texels.At(x, y) - eye);
            // A trace of dither against banding in the smooth gradient.
            float dither = (Hash2(x, y, 99) - 0.5f) / 255.0f;
            picture.At(x, y) = SRGBA{colour.r + dither, colour.g + dither, colour.b + dither, 1};
        }
    }
    // Texels below the sky's lower edge repeat the edge, for filtering.
    for (int x = 0; x < width; ++x) {
        SRGBA last = SkyColour(CVector3(0, 1, 0));
        for (int y = 0; y < height; ++y) {
            if (texels.Covered(x, y)) last = picture.At(x, y);
            else picture.At(x, y) = last;
        }
    }
    return picture;
}

// ---------------------------------------------------------------------------
// Floor

namespace {

struct SFlowerCell {
    bool  present;
    float x, y, radius;
    SRGBA colour;
};

SFlowerCell FlowerIn(int cx, int cy, float cell, unsigned seed) {
    SFlowerCell f{};
    float h = Hash2(cx, cy, seed);
    if (h > 0.5f) return f;
    f.present = true;
    f.x = (float(cx) + 0.15f + 0.7f * Hash2(cx, cy, seed + 1)) * cell;
    f.y = (float(cy) + 0.15f + 0.7f * Hash2(cx, cy, seed + 2)) * cell;
    f.radius = cell * (0.12f + 0.08f * Hash2(cx, cy, seed + 3));
    if (h < 0.24f) f.colour = Rgb(0xf2c94c);        // buttercup
    else if (h < 0.45f) f.colour = Rgb(0xf4f1e8);   // daisy
    else f.colour = Rgb(0xb8577a);                  // red clover
    return f;
}

// Flowers scattered over the meadow, seen with a footprint of fp world units.
SRGBA Flowers(const SRGBA& ground, float x, float y, float fp, float density, unsigned seed) {
    const float cell = 0.62f;
    int cx = int(std::floor(x / cell)), cy = int(std::floor(y / cell));
    SRGBA c = ground;
    if (fp > cell * 1.5f) {
        // Too small to see one by one: their average tint.
        SRGBA average = Mix(Mix(Rgb(0xf2c94c), Rgb(0xf4f1e8), 0.45f), Rgb(0xb8577a), 0.2f);
        return Mix(ground, average, 0.05f * density * Clamp01(3.0f * cell / fp));
    }
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            SFlowerCell f = FlowerIn(cx + i, cy + j, cell, seed);
            if (!f.present || Hash2(cx + i, cy + j, seed + 9) > density) continue;
            float d = std::sqrt((x - f.x) * (x - f.x) + (y - f.y) * (y - f.y));
            float cover = Clamp01((f.radius - d) / std::fmax(fp, 0.01f) + 0.5f);
            // A darker eye in the middle of the larger flowers.
            SRGBA petal = f.colour;
            if (d < f.radius * 0.35f && f.colour.b > 0.8f) petal = Rgb(0xe9b83a);
            c = Mix(c, petal, cover);
        }
    }
    return c;
}

struct SFieldCell {
    float border;   // world distance to the nearest field border
    int   id;
    float cx, cy;
};

// A patchwork of fields: jittered cells in a grid turned a little.
SFieldCell Field(float x, float y, unsigned seed) {
    const float size = 62.0f;
    float rx = x * 0.96f - y * 0.28f, ry = x * 0.28f + y * 0.96f;
    // Stretch the cells along the valley.
    float gx = rx / (size * 1.5f), gy = ry / size;
    int ix = int(std::floor(gx)), iy = int(std::floor(gy));
    float best = 1e9f, second = 1e9f;
    int bestId = 0;
    float bx = 0, by = 0;
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            float px = float(ix + i) + 0.2f + 0.6f * Hash2(ix + i, iy + j, seed);
            float py = float(iy + j) + 0.2f + 0.6f * Hash2(ix + i, iy + j, seed + 1);
            float dx = (gx - px) * 1.5f, dy = gy - py;
            float d = dx * dx + dy * dy;
            if (d < best) {
                second = best;
                best = d;
                bestId = (ix + i) * 7919 + (iy + j) * 104729;
                bx = px;
                by = py;
            } else if (d < second) {
                second = d;
            }
        }
    }
    SFieldCell f;
    f.border = (std::sqrt(second) - std::sqrt(best)) * 0.5f * size;
    f.id = bestId;
    f.cx = bx;
    f.cy = by;
    return f;
}

SRGBA MeadowColour(float x, float y, float fp, unsigned seed) {
    float tone = 0.5f + 0.5f * Fbm2(x / 9.0f, y / 9.0f, seed + 20, 3);
    SRGBA c = Mix(Rgb(0x5f8f3a), Rgb(0x86ad4c), tone);
    float clover = SmoothStep(0.15f, 0.45f, Fbm2(x / 3.5f, y / 3.5f, seed + 21, 3));
    c = Mix(c, Rgb(0x4e7a34), clover * 0.7f);
    // Tufts and blades: fine streaks that fade out with distance.
    float detail = Clamp01(1.0f - fp / 0.6f);
    if (detail > 0) {
        float streak = Noise2(x * 1.7f, y * 1.3f, seed + 22) + 0.6f * Noise2(x * 4.3f, y * 3.9f, seed + 23);
        c = Scale(c, 1.0f + 0.16f * streak * detail);
    }
    float patch = Fbm2(x / 22.0f, y / 22.0f, seed + 24, 2);
    c = Mix(c, Rgb(0x92aa4c), SmoothStep(0.25f, 0.6f, patch) * 0.35f);   // drier, sunlit grass
    // Flowers grow in drifts, with plain grass between them.
    float density = 0.08f + 0.92f * SmoothStep(0.05f, 0.45f, Fbm2(x / 11.0f, y / 11.0f, seed + 25, 3));
    return Flowers(c, x, y, fp, density, seed + 30);
}

// A tree or bush seen from afar: a dark round crown with a lit side.
SRGBA Trees(const SRGBA& ground, float x, float y, float fp, float density, unsigned seed) {
    const float cell = 9.0f;
    int cx = int(std::floor(x / cell)), cy = int(std::floor(y / cell));
    SRGBA c = ground;
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            if (Hash2(cx + i, cy + j, seed) > density) continue;
            float tx = (float(cx + i) + 0.5f + 0.5f * (Hash2(cx + i, cy + j, seed + 1) - 0.5f)) * cell;
            float ty = (float(cy + j) + 0.5f + 0.5f * (Hash2(cx + i, cy + j, seed + 2) - 0.5f)) * cell;
            float radius = 2.6f + 2.2f * Hash2(cx + i, cy + j, seed + 3);
            float d = std::sqrt((x - tx) * (x - tx) + (y - ty) * (y - ty));
            float cover = Clamp01((radius - d) / std::fmax(fp, 0.3f) + 0.5f);
            // Lit toward the sun (+y), shaded toward the camera.
            float lit = Clamp01(0.5f + 0.5f * (y - ty) / radius);
            SRGBA crown = Mix(Rgb(0x2f4424), Rgb(0x5b7a34), lit * 0.8f);
            c = Mix(c, crown, cover);
        }
    }
    return c;
}

SRGBA ValleyColour(float x, float y, float fp, unsigned seed) {
    SFieldCell field = Field(x, y, seed + 40);
    static const uint32_t kFields[6] = {0x94ab58, 0xb3b468, 0x7d9a4d, 0x9cb062, 0x8fa353, 0xa9b064};
    float pick = Hash2(field.id, 3, seed + 41);
    SRGBA c = Rgb(kFields[int(pick * 6) % 6]);
    // Mown or ploughed rows across each field.
    float angle = Hash2(field.id, 5, seed + 42) * kPi;
    float along = x * std::cos(angle) + y * std::sin(angle);
    if (fp < 4.0f) c = Scale(c, 1.0f + 0.05f * std::sin(along * 1.6f) * Clamp01(1.0f - fp / 4.0f));
    c = Scale(c, 0.94f + 0.12f * Noise2(x / 30.0f, y / 30.0f, seed + 43));
    // Woods.
    float wood = Fbm2(x / 110.0f, y / 110.0f, seed + 44, 3);
    float woodCover = SmoothStep(0.22f, 0.3f, wood);
    SRGBA woodColour = Mix(Rgb(0x34502a), Rgb(0x4f6e34), 0.5f + 0.5f * Noise2(x / 6.0f, y / 6.0f, seed + 45));
    c = Mix(c, woodColour, woodCover);
    // Hedgerows along the field borders, with trees standing in them. Seen
    // from afar, at a grazing angle, a tree's crown painted on the ground
    // would flatten into a dash: there the trees fade into the hedge, which
    // darkens a little to keep their tone, and the hedge itself softens.
    const float near = 1.0f - SmoothStep(1.2f, 3.0f, fp);
    float hedgeWidth = 1.8f + 0.8f * Noise2(x / 20.0f, y / 20.0f, seed + 46) + 0.6f * (1.0f - near);
    float hedge = Clamp01((hedgeWidth - field.border) / std::fmax(fp, 0.5f) + 0.5f);
    c = Mix(c, Rgb(0x3f5a2b), hedge * (0.4f + 0.5f * near));
    if (field.border < 6.0f && near > 0.0f) c = Mix(c, Trees(c, x, y, fp, 0.35f, seed + 47), near);
    return c;
}

// The river winding across the valley floor.
float RiverDistance(float x, float y, unsigned seed) {
    float centre = 430.0f + 70.0f * std::sin(x / 140.0f + 1.3f) + 30.0f * Noise2(x / 90.0f, 0.5f, seed + 60);
    return std::fabs(y - centre);
}

SRGBA GroundColour(const CTerrain& terrain, const STerrainHit& hit, const CVector3& n, float fp, unsigned seed) {
    const CVector3& p = hit.point;
    float r = hit.distance;
    float edge = terrain.PlateauEdge(hit.azimuth);
    SRGBA meadow = MeadowColour(p.x, p.y, fp, seed);
    SRGBA c = meadow;
    float toSlope = SmoothStep(edge - 6.0f, edge + 4.0f, r);
    if (toSlope > 0) {
        // Below the brow: rough pasture with scattered trees, then the fields.
        SRGBA pasture = Mix(Rgb(0x6f9440), Rgb(0x8aa44e), 0.5f + 0.5f * Fbm2(p.x / 25.0f, p.y / 25.0f, seed + 50, 3));
        // No trees right at the brow, where the slope is seen edge-on and
        // they would flatten into dashes.
        const float trees = 1.0f - SmoothStep(1.2f, 2.5f, fp);
        if (trees > 0.0f && r > edge + 30.0f) pasture = Mix(pasture, Trees(pasture, p.x, p.y, fp, 0.07f, seed + 51), trees);
        SRGBA valley = ValleyColour(p.x, p.y, fp, seed);
        float toValley = SmoothStep(edge + 40.0f, edge + 160.0f, r);
        SRGBA far = Mix(pasture, valley, toValley);
        // Water: the sky's colour, bright toward the sun.
        float river = RiverDistance(p.x, p.y, seed);
        float riverWidth = 4.5f;
        float water = Clamp01((riverWidth - river) / std::fmax(fp, 0.5f) + 0.5f) * SmoothStep(200.0f, 300.0f, r);
        if (water > 0) {
            SRGBA reflection = Mix(Rgb(0xa9c6e2), Rgb(0xffe7b8), Sunward(hit.azimuth));
            far = Mix(far, reflection, water);
            far = Mix(far, Rgb(0x3f5a2b), Clamp01((riverWidth + 4.0f - river) / 3.0f) * (1.0f - water) * 0.5f);
        }
        // The far hills: woods and fields darkening into blue.
        float hills = SmoothStep(hit.distance * 0 + 600.0f, 760.0f, r);
        if (hills > 0) {
            float wood = SmoothStep(-0.1f, 0.2f, Fbm2(p.x / 70.0f, p.y / 70.0f, seed + 70, 3));
            SRGBA hill = Mix(Rgb(0x6f8a52), Rgb(0x3e5a3a), wood);
            far = Mix(far, hill, hills);
        }
        c = Mix(meadow, far, toSlope);
    }
    // Light and shade: a low sun ahead, so slopes facing the camera are in shade.
    CVector3 light = CVector3(0.08f, 0.95f, 0.3f).Normalized();
    float lambert = Dot(n, light);
    float shade = 0.72f + 0.55f * lambert;
    c = Multiply(c, SRGBA{shade * 1.04f, shade * 1.03f, shade * 0.9f, 1});
    // Cloud shadows drifting over the valley.
    float shadow = SmoothStep(0.2f, 0.5f, Fbm2(p.x / 180.0f, p.y / 180.0f, seed + 80, 3)) * SmoothStep(150.0f, 300.0f, r);
    c = Scale(c, 1.0f - 0.18f * shadow);
    // Aerial perspective: the blue of the distance, then the horizon's own colour.
    float distance = (p - SGardenView::Position()).Length();
    CVector3 direction = (p - SGardenView::Position()) / distance;
    SRGBA horizon = SkyColour(CVector3(direction.x, direction.y, -std::fabs(direction.z) * 0.25f));
    float blue = 1.0f - std::exp(-distance / 420.0f);
    c = Mix(c, Rgb(0x7f93a8), blue * 0.5f);
    float haze = SmoothStep(150.0f, 1000.0f, distance);
    c = Mix(c, horizon, std::pow(haze, 1.4f) * 0.62f);
    c.a = 1;
    return c;
}

}  // namespace

CPicture PaintFloor(const CTerrain& terrain, unsigned seed, const STexelPoints& texels) {
    const int width = texels.width, height = texels.height;
    CPicture picture(width, height);
    const float aspect = SFloorMapping::kAspect;
    const CVector3 eye = SGardenView::Position();
    // The ray through the point of the floor that shows the texel.
    auto rayAt = [&](int x, int y) { return (texels.At(x, y) - eye).Normalized(); };
    // Angle of one texel, for the footprint of a texel on the ground.
    float halfWidth = 0.0f, halfHeight = 0.0f;
    SGardenView::Opening(aspect, &halfWidth, &halfHeight);
    const float texel = (SFloorMapping::kTop - SFloorMapping::kBottom) * halfHeight / float(height);
    const float texelAcross = (SFloorMapping::kRight - SFloorMapping::kLeft) * halfWidth / float(width);
    std::vector<STerrainHit> hits(size_t(width) * size_t(height));
    std::vector<uint8_t> land(hits.size());
    auto at = [&](int x, int y) { return size_t(y) * size_t(width) + size_t(x); };
    ParallelRows(height, [&](int y) {
        for (int x = 0; x < width; ++x) land[at(x, y)] = texels.Covered(x, y) && terrain.Hit(rayAt(x, y), hits[at(x, y)]);
    });
    ParallelRows(height, [&](int y) {
        for (int x = 0; x < width; ++x) {
            if (!land[at(x, y)]) continue;
            const STerrainHit& hit = hits[at(x, y)];
            // The ground's normal from the neighbouring texels' points.
            int x0 = x > 0 ? x - 1 : x, x1 = x + 1 < width ? x + 1 : x;
            int y0 = y > 0 && land[at(x, y - 1)] ? y - 1 : y, y1 = y + 1 < height ? y + 1 : y;
            CVector3 across = hits[at(x1, y)].point - hits[at(x0, y)].point;
            CVector3 up = hits[at(x, y0)].point - hits[at(x, y1)].point;
            CVector3 n = Cross(across, up);
            n.Normalize();
            if (n.z < 0.2f) n = CVector3(0, 0, 1);
            CVector3 ray = rayAt(x, y);
            float distance = (hit.point - SGardenView::Position()).Length();
            float sine = std::fmax(-ray.z, 0.05f);
            // The footprint along the line of sight: what the angle of one
            // texel spans on level ground at that distance, or what lies
            // between the neighbouring texels' points where the land falls
            // away from the eye (past the brow, where the ground is seen
            // edge-on and the distance leaps).
            const float rowsApart = float(std::max(y1 - y0, 1));
            const float between = std::sqrt(up.x * up.x + up.y * up.y) / rowsApart;
            float fp = std::fmax(distance * texel / sine, between);
            // The texel's footprint on the ground is long along the line of
            // sight and narrow across it. The texel is the mean of samples
            // spread over that footprint, each painted with its own share of
            // it: the far land keeps no detail finer than its texels, which
            // would otherwise turn into stair steps and dashes on the screen.
            CVector3 along(ray.x, ray.y, 0);
            along.Normalize();
            const CVector3 side(along.y, -along.x, 0);
            const float fa = distance * texelAcross;
            const int na = fp > 1.5f ? 4 : 2, ns = fa > 0.6f ? 2 : 1;
            const float weight = 1.0f / float(na * ns);
            SRGBA sum{0, 0, 0, 0};
            for (int a = 0; a < na; ++a) {
                for (int b = 0; b < ns; ++b) {
                    STerrainHit sample = hit;
                    sample.point = hit.point + along * (((float(a) + 0.5f) / float(na) - 0.5f) * fp) +
                                   side * (((float(b) + 0.5f) / float(ns) - 0.5f) * fa);
                    sum = Add(sum, GroundColour(terrain, sample, n, fp / float(na), seed), weight);
                }
            }
            sum.a = 1;
            picture.At(x, y) = sum;
        }
    });
    // Above the crest: the crest's colour, so that filtering at the silhouette
    // blends the land with itself.
    for (int x = 0; x < width; ++x) {
        SRGBA last = SRGBA{0.6f, 0.65f, 0.7f, 1};
        for (int y = height - 1; y >= 0; --y) {
            if (land[at(x, y)]) last = picture.At(x, y);
            else picture.At(x, y) = last;
        }
    }
    // The floor's topmost texels melt into the sky behind them, so that the
    // silhouette's stair steps against the sky (there is no multisampling)
    // soften into a hazy edge; the texels above repeat the melted edge.
    const int melt = 3;
    for (int x = 0; x < width; ++x) {
        int top = 0;
        while (top < height && !texels.Covered(x, top)) ++top;
        for (int y = top; y < top + melt && y < height && texels.Covered(x, y); ++y) {
            const float k = 0.8f * (float(melt - (y - top)) - 0.5f) / float(melt);
            SRGBA& c = picture.At(x, y);
            c = Mix(c, SkyColour(rayAt(x, y)), k);
            c.a = 1;
        }
        for (int y = 0; y < top && top < height; ++y) picture.At(x, y) = picture.At(x, top);
    }
    return picture;
}

// ---------------------------------------------------------------------------
// Clouds

CPicture PaintClouds(unsigned seed, int width, int height) {
    CPicture picture(width, height);
    const int cellW = width / kCloudColumns, cellH = height / kCloudRows;
    for (int cell = 0; cell < kCloudCells; ++cell) {
        const bool streak = cell >= kCloudCells - 2;
        const int ox = (cell % kCloudColumns) * cellW, oy = (cell / kCloudColumns) * cellH;
        const float offset = float(cell) * 13.7f;
        for (int y = 0; y < cellH; ++y) {
            float cy = 1.0f - (float(y) + 0.5f) / float(cellH);   // 0 at the cell's bottom
            for (int x = 0; x < cellW; ++x) {
                float cx = (float(x) + 0.5f) / float(cellW);
                float shape, noise;
                if (streak) {
                    float dx = (cx - 0.5f) / 0.47f, dy = (cy - 0.5f) / 0.3f;
                    shape = 1.0f - dx * dx - dy * dy;
                    noise = Fbm2(cx * 3.0f + offset, cy * 9.0f, seed + 1, 5, 0.55f);
                    noise += 0.4f * Noise2(cx * 1.5f + offset, cy * 22.0f, seed + 2);
                } else {
                    float dx = (cx - 0.5f) / 0.44f, dy = (cy - 0.42f) / 0.36f;
                    shape = 1.0f - dx * dx - dy * dy;
                    // A flatter base, a heaped top.
                    shape -= 0.9f * SmoothStep(0.3f, 0.12f, cy);
                    noise = Fbm2(cx * 4.0f + offset, cy * 2.2f + offset, seed + 3, 6, 0.55f);
                }
                float density = shape * 0.75f + noise * 0.7f - 0.08f;
                float cover = SmoothStep(0.0f, 0.45f, density);
                float window = SmoothStep(0.0f, 0.1f, cx) * SmoothStep(1.0f, 0.9f, cx) * SmoothStep(0.0f, 0.12f, cy) *
                               SmoothStep(1.0f, 0.88f, cy);
                cover *= window;
                // Low sun ahead: thin edges and the underside glow, the thick
                // middle stays in shade.
                float thick = SmoothStep(0.15f, 0.9f, density);
                float lit = Clamp01(1.0f - thick * 0.8f + 0.35f * SmoothStep(0.5f, 0.15f, cy));
                SRGBA colour = Mix(Rgb(0xb7b9c9), Rgb(0xfff3e0), lit);
                float strength = streak ? 0.32f : 0.85f;
                picture.At(ox + x, oy + y) = SRGBA{colour.r * cover * strength, colour.g * cover * strength,
                                                   colour.b * cover * strength, 1};
            }
        }
    }
    return picture;
}

// ---------------------------------------------------------------------------
// Grass

namespace {

struct SStroke {
    std::vector<CVector2> points;   // picture pixels, base first
    float baseWidth, tipWidth;
    SRGBA base, middle, tip;
};

// Paints a tapered stroke with anti-aliased edges, shaded along its length.
void PaintStroke(CPicture& picture, const SStroke& stroke) {
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    for (const CVector2& p : stroke.points) {
        minX = std::fmin(minX, p.x); maxX = std::fmax(maxX, p.x);
        minY = std::fmin(minY, p.y); maxY = std::fmax(maxY, p.y);
    }
    float pad = stroke.baseWidth + 2;
    int x0 = std::max(0, int(minX - pad)), x1 = std::min(picture.width - 1, int(maxX + pad));
    int y0 = std::max(0, int(minY - pad)), y1 = std::min(picture.height - 1, int(maxY + pad));
    const size_t n = stroke.points.size();
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            float px = float(x) + 0.5f, py = float(y) + 0.5f;
            float best = 1e9f, bestT = 0, side = 0;
            for (size_t i = 0; i + 1 < n; ++i) {
                const CVector2& a = stroke.points[i];
                const CVector2& b = stroke.points[i + 1];
                float ex = b.x - a.x, ey = b.y - a.y, wx = px - a.x, wy = py - a.y;
                float t = Clamp01((wx * ex + wy * ey) / (ex * ex + ey * ey + 1e-9f));
                float dx = wx - ex * t, dy = wy - ey * t;
                float d = dx * dx + dy * dy;
                if (d < best) {
                    best = d;
                    bestT = (float(i) + t) / float(n - 1);
                    side = ex * wy - ey * wx;
                }
            }
            float halfWidth = 0.5f * (stroke.baseWidth + (stroke.tipWidth - stroke.baseWidth) * bestT);
            float cover = Clamp01(halfWidth - std::sqrt(best) + 0.5f);
            if (cover <= 0) continue;
            SRGBA c = bestT < 0.5f ? Mix(stroke.base, stroke.middle, bestT * 2) : Mix(stroke.middle, stroke.tip, bestT * 2 - 1);
            if (side > 0) c = Scale(c, 1.12f);   // one side of the blade catches the light
            picture.Blend(x, y, c, cover);
        }
    }
}

std::vector<CVector2> Curve(CVector2 a, CVector2 control, CVector2 b, int steps) {
    std::vector<CVector2> points;
    for (int i = 0; i <= steps; ++i) {
        float t = float(i) / float(steps);
        float u = 1 - t;
        points.push_back(CVector2(u * u * a.x + 2 * u * t * control.x + t * t * b.x,
                                  u * u * a.y + 2 * u * t * control.y + t * t * b.y));
    }
    return points;
}

void PaintDisc(CPicture& picture, float cx, float cy, float radius, const SRGBA& colour) {
    for (int y = int(cy - radius - 2); y <= int(cy + radius + 2); ++y) {
        for (int x = int(cx - radius - 2); x <= int(cx + radius + 2); ++x) {
            float d = std::sqrt((float(x) + 0.5f - cx) * (float(x) + 0.5f - cx) + (float(y) + 0.5f - cy) * (float(y) + 0.5f - cy));
            picture.Blend(x, y, colour, Clamp01(radius - d + 0.5f));
        }
    }
}

}  // namespace

CPicture PaintGrass(unsigned seed, int width, int height) {
    CPicture picture(width, height);
    CRandom random(seed);
    const int clumpW = width / kGrassClumps;
    for (int clump = 0; clump < kGrassClumps; ++clump) {
        const float ox = float(clump * clumpW);
        const int blades = 26 + random.Below(10);
        for (int b = 0; b < blades; ++b) {
            SStroke stroke;
            float baseX = ox + float(clumpW) * (0.5f + 0.3f * (random.Unit() + random.Unit() - 1.0f));
            float h = float(height) * random.Range(0.45f, 0.97f);
            float lean = random.Range(-0.35f, 0.35f) * h;
            CVector2 a(baseX, float(height) - 1);
            CVector2 tip(baseX + lean, float(height) - h);
            CVector2 control(baseX + lean * 0.2f, float(height) - h * 0.6f);
            tip.x = std::fmin(std::fmax(tip.x, ox + 3), ox + float(clumpW) - 3);
            stroke.points = Curve(a, control, tip, 24);
            stroke.baseWidth = random.Range(3.0f, 5.5f);
            stroke.tipWidth = 0.6f;
            float warm = random.Unit();
            stroke.base = Rgb(0x3a5a2c);
            stroke.middle = Mix(Rgb(0x55843a), Rgb(0x6f983c), warm);
            stroke.tip = Mix(Rgb(0xa9c05e), Rgb(0xcfd27a), warm);
            PaintStroke(picture, stroke);
            // A few seed heads.
            if (random.Unit() < 0.18f) {
                for (int k = 0; k < 7; ++k) {
                    float t = 1.0f - float(k) * 0.035f;
                    const CVector2& p = stroke.points[size_t(t * 24)];
                    PaintDisc(picture, p.x + (k % 2 ? 1.5f : -1.5f), p.y + 2, 1.8f, Rgb(0xc4b07a));
                }
            }
        }
        // One or two flowers on thin stems.
        int flowers = 1 + (clump % 2);
        for (int f = 0; f < flowers; ++f) {
            SStroke stem;
            float baseX = ox + float(clumpW) * random.Range(0.3f, 0.7f);
            float h = float(height) * random.Range(0.55f, 0.85f);
            CVector2 top(baseX + random.Range(-12.0f, 12.0f), float(height) - h);
            stem.points = Curve(CVector2(baseX, float(height) - 1), CVector2(baseX, float(height) - h * 0.5f), top, 16);
            stem.baseWidth = 2.0f;
            stem.tipWidth = 1.4f;
            stem.base = Rgb(0x2e3b2a);
            stem.middle = Rgb(0x4f7d31);
            stem.tip = Rgb(0x6a9238);
            PaintStroke(picture, stem);
            bool daisy = (clump + f) % 2 == 0;
            if (daisy) {
                for (int k = 0; k < 12; ++k) {
                    float angle = float(k) * kPi / 6;
                    PaintDisc(picture, top.x + 4.5f * std::cos(angle), top.y + 2.2f * std::sin(angle), 2.0f, Rgb(0xf4f1e8));
                }
                PaintDisc(picture, top.x, top.y, 2.2f, Rgb(0xe9b83a));
            } else {
                PaintDisc(picture, top.x, top.y, 4.5f, Rgb(0xf2c94c));
                PaintDisc(picture, top.x - 1, top.y - 1, 2.0f, Rgb(0xfbe38a));
            }
        }
    }
    // The clumps' feet fade into the meadow instead of ending on a line.
    for (int y = 0; y < height; ++y) {
        float fade = SmoothStep(0.0f, 0.14f, 1.0f - (float(y) + 0.5f) / float(height));
        for (int x = 0; x < width; ++x) picture.At(x, y).a *= fade;
    }
    BleedColour(picture);
    return picture;
}

// ---------------------------------------------------------------------------
// Butterflies

namespace {

struct SSpecies {
    float    scale;          // of the wing outline
    float    apexStretch;    // forewing apex reach
    bool     tails, ragged, pointed;
    uint32_t ground, ground2, veins, margin, spots;
    float    veinWidth, marginWidth;
};

// Eleven patterns after familiar European butterflies.
const SSpecies kSpecies[kSpeciesCount] = {
    {1.00f, 1.00f, false, false, false, 0xe8862a, 0xf0a040, 0x1c1612, 0x1c1612, 0xf6f2ea, 0.012f, 0.07f},  // orange, black veins
    {1.00f, 1.05f, true, false, false, 0xf2e08a, 0xf6e9a8, 0x1c1812, 0x1c1812, 0xf2e08a, 0.008f, 0.08f},   // pale yellow, stripes, tails
    {0.95f, 0.95f, false, false, false, 0xb0352a, 0x8e2a22, 0x3a2018, 0x4a3026, 0x4f7ad8, 0.004f, 0.05f},  // rusty red, eye spots
    {0.95f, 1.00f, false, false, false, 0x1d1a1a, 0x2a2420, 0x141010, 0x141010, 0xf4f1e8, 0.003f, 0.04f},  // black, red band
    {0.95f, 1.05f, false, false, true, 0xe0e66a, 0xd4dc70, 0xb8c060, 0xd0d068, 0xe08a2a, 0.004f, 0.0f},   // brimstone, leaf shape
    {0.85f, 0.95f, false, false, false, 0xf3f1ea, 0xe8e6dc, 0xd8d6cc, 0x6b6b6b, 0x4a4a4a, 0.003f, 0.0f},  // small white
    {0.75f, 0.95f, false, false, false, 0x5b8fe0, 0x7a9ce8, 0x4a6ab8, 0x2a3050, 0xffffff, 0.003f, 0.025f}, // common blue
    {0.95f, 1.00f, false, false, false, 0xe59a5a, 0xd88048, 0x2a1c14, 0x1c1612, 0xf6f2ea, 0.005f, 0.05f},  // painted lady
    {0.85f, 1.00f, false, true, false, 0xd9782a, 0xc26a24, 0x5a3418, 0x5a3418, 0x2a1a10, 0.004f, 0.05f},   // comma, ragged
    {0.85f, 0.95f, false, false, false, 0xf4f1e8, 0xe6e4da, 0xcfcdc2, 0x9aa58a, 0x1c1612, 0.003f, 0.0f},  // orange tip
    {1.15f, 0.95f, false, false, false, 0x2f6fe0, 0x1a3fa8, 0x14285a, 0x0e1020, 0xf4f1e8, 0.004f, 0.06f},  // metallic blue, larger
};

// Rounds a polygon by cutting its corners, pass after pass.
std::vector<CVector2> SmoothOutline(std::vector<CVector2> outline, int passes) {
    for (int pass = 0; pass < passes; ++pass) {
        std::vector<CVector2> smooth;
        for (size_t i = 0; i < outline.size(); ++i) {
            const CVector2& a = outline[i];
            const CVector2& b = outline[(i + 1) % outline.size()];
            smooth.push_back(CVector2(0.75f * a.x + 0.25f * b.x, 0.75f * a.y + 0.25f * b.y));
            smooth.push_back(CVector2(0.25f * a.x + 0.75f * b.x, 0.25f * a.y + 0.75f * b.y));
        }
        outline = smooth;
    }
    return outline;
}

// A scalloped outer edge (the part of the wing away from the body).
void Ragged(std::vector<CVector2>& outline, float depth, float frequency, float lift, float phase) {
    for (size_t i = 0; i < outline.size(); ++i) {
        if (outline[i].x < 0.2f) continue;
        float wobble = depth * std::sin(float(i) * frequency + phase);
        outline[i] = CVector2(outline[i].x + wobble, outline[i].y + wobble * lift);
    }
}

std::vector<CVector2> ForewingOutline(const SSpecies& s, unsigned seed) {
    static const float kBase[][2] = {{0.02f, 0.22f}, {0.25f, 0.33f}, {0.55f, 0.41f}, {0.82f, 0.45f}, {0.95f, 0.40f},
                                     {0.96f, 0.30f}, {0.86f, 0.16f}, {0.68f, 0.04f}, {0.40f, -0.01f}, {0.05f, 0.01f}};
    std::vector<CVector2> outline;
    for (const auto& p : kBase) {
        float x = p[0] * s.scale, z = p[1] * s.scale;
        if (p[0] > 0.7f) x = 0.7f * s.scale + (x - 0.7f * s.scale) * s.apexStretch;
        outline.push_back(CVector2(x, z));
    }
    if (s.pointed) outline[4] = CVector2(outline[4].x + 0.05f, outline[4].y + 0.04f);
    outline = SmoothOutline(outline, 3);
    if (s.ragged) Ragged(outline, 0.025f, 1.7f, 0.5f, float(seed % 7));
    return outline;
}

std::vector<CVector2> HindwingOutline(const SSpecies& s, unsigned seed) {
    std::vector<std::array<float, 2>> base = {{0.04f, 0.04f}, {0.35f, 0.02f}, {0.58f, -0.06f}, {0.68f, -0.19f},
                                              {0.64f, -0.32f}, {0.50f, -0.42f}, {0.32f, -0.46f}, {0.15f, -0.40f},
                                              {0.05f, -0.22f}, {0.02f, -0.06f}};
    if (s.tails) base.insert(base.begin() + 6, {{0.44f, -0.46f}, {0.43f, -0.58f}, {0.39f, -0.60f}, {0.37f, -0.47f}});
    std::vector<CVector2> outline;
    for (const auto& p : base) outline.push_back(CVector2(p[0] * s.scale, p[1] * s.scale));
    outline = SmoothOutline(outline, 2);
    if (s.ragged) Ragged(outline, 0.03f, 2.1f, 0.4f, float(seed % 5));
    return outline;
}

// Distance to the veins: lines fanning out from the wing root.
float VeinDistance(float x, float z, bool fore) {
    float rx = 0.02f, rz = fore ? 0.12f : 0.0f;
    float dx = x - rx, dz = z - rz;
    float r = std::sqrt(dx * dx + dz * dz);
    float angle = std::atan2(dz, dx);
    const int count = fore ? 9 : 7;
    float first = fore ? -0.35f : -1.45f, last = fore ? 1.05f : 0.25f;
    float best = 1e9f;
    for (int i = 0; i < count; ++i) {
        float a = first + (last - first) * float(i) / float(count - 1);
        best = std::fmin(best, std::fabs(std::sin(angle - a)) * r);
    }
    // The cell at the root is closed by a cross vein.
    best = std::fmin(best, std::fabs(r - (fore ? 0.36f : 0.28f)) + (r > 0.45f ? 1.0f : 0.0f));
    return best;
}

float Ring(float x, float z, float cx, float cz, float radius) {
    return std::sqrt((x - cx) * (x - cx) + (z - cz) * (z - cz)) / radius;
}

SRGBA WingColour(int species, const SSpecies& s, float x, float z, bool fore, float edge, unsigned seed) {
    float r = std::sqrt(x * x + z * z) / s.scale;
    SRGBA c = Mix(Rgb(s.ground), Rgb(s.ground2), Clamp01(r * 1.2f - 0.2f));
    float mottle = Fbm2(x * 9.0f, z * 9.0f, seed + 5, 3);
    float vein = VeinDistance(x / s.scale, z / s.scale, fore);
    float veinCover = Clamp01((s.veinWidth - vein) / 0.006f + 0.5f);
    float margin = Clamp01((s.marginWidth - edge) / 0.008f + 0.5f);
    SRGBA dots = Rgb(s.spots);
    // Small dots along the margin.
    float along = std::atan2(z, x) * 14.0f;
    float dot = Clamp01(1.0f - std::fabs(std::sin(along)) * 3.0f) * Clamp01(1.0f - std::fabs(edge - s.marginWidth * 0.5f) / (s.marginWidth * 0.3f + 1e-4f));
    switch (species) {
        case 0:   // orange, black veins and margin, white dots, a dark apex with pale spots
            c = Mix(c, Rgb(s.veins), veinCover);
            if (fore && x / s.scale > 0.7f && z > 0.25f * s.scale) c = Mix(c, Rgb(0x1c1612), 0.9f);
            if (fore) c = Mix(c, dots, Clamp01(1.0f - Ring(x, z, 0.78f * s.scale, 0.32f * s.scale, 0.035f)) * 1.0f);
            c = Mix(c, Rgb(s.margin), margin);
            c = Mix(c, dots, dot * margin);
            break;
        case 1: {   // pale yellow, black stripes from the leading edge, black outer band
            if (fore) {
                for (float sx : {0.18f, 0.33f, 0.5f}) {
                    float d = std::fabs(x / s.scale - sx - (0.41f - z / s.scale) * 0.15f);
                    if (z / s.scale > 0.2f) c = Mix(c, Rgb(s.veins), Clamp01((0.045f - d) / 0.01f));
                }
            }
            float band = Clamp01((0.12f - edge) / 0.01f + 0.5f);
            c = Mix(c, Rgb(0x1c1812), band);
            c = Mix(c, Rgb(0xf2e08a), band * Clamp01(1.0f - std::fabs(edge - 0.05f) / 0.02f) * Clamp01(std::sin(along) * 2.0f));
            c = Mix(c, Rgb(s.veins), veinCover);
            if (!fore) {
                c = Mix(c, Rgb(0x3a64c8), Clamp01(1.0f - std::fabs(edge - 0.09f) / 0.02f) * 0.7f * (x < 0.45f ? 1.0f : 0.3f));
                c = Mix(c, Rgb(0xd0402a), Clamp01(1.0f - Ring(x, z, 0.12f * s.scale, -0.36f * s.scale, 0.05f)));
            }
            break;
        }
        case 2: {   // rusty red with eye spots
            c = Mix(c, Rgb(s.margin), margin * 0.8f);
            float ex = fore ? 0.74f : 0.50f, ez = fore ? 0.30f : -0.28f;
            float ring = Ring(x, z, ex * s.scale, ez * s.scale, fore ? 0.14f : 0.13f);
            if (ring < 1.0f) {
                SRGBA eye = ring < 0.35f ? Rgb(0x1a1424) : (ring < 0.6f ? Rgb(0x4f7ad8) : (ring < 0.8f ? Rgb(0xe8d27a) : Rgb(0x2a1c14)));
                if (!fore && ring >= 0.6f) eye = Rgb(0x1a1424);
                c = Mix(c, eye, Clamp01((1.0f - ring) * 30.0f));
            }
            c = Mix(c, Rgb(0x2a1c14), Clamp01(0.3f - z / s.scale) * (fore ? 0.0f : 0.5f));
            break;
        }
        case 3: {   // black with a red band and white tips
            float band = fore ? std::fabs((x / s.scale - 0.45f) + (z / s.scale - 0.2f) * 0.9f) : std::fabs(edge - 0.07f);
            c = Mix(c, Rgb(0xd8402a), Clamp01((0.07f - band) / 0.01f));
            if (fore) {
                for (int i = 0; i < 4; ++i) {
                    float sx = 0.78f + 0.05f * float(i % 2), sz = 0.38f - 0.06f * float(i);
                    c = Mix(c, Rgb(0xf4f1e8), Clamp01(1.0f - Ring(x, z, sx * s.scale, sz * s.scale, 0.03f)) * 1.5f);
                }
            }
            break;
        }
        case 4:   // brimstone: plain, a small orange dot in the middle of each wing
            c = Mix(c, Rgb(s.veins), veinCover * 0.5f);
            c = Mix(c, Rgb(s.spots), Clamp01(1.0f - Ring(x, z, (fore ? 0.45f : 0.35f) * s.scale, (fore ? 0.2f : -0.2f) * s.scale, 0.025f)) * 2);
            break;
        case 5:   // small white with grey tips and a dark spot
            c = Mix(c, Rgb(s.veins), veinCover * 0.5f);
            if (fore) {
                float tip = Clamp01((x / s.scale - 0.72f) * 6.0f) * Clamp01((z / s.scale - 0.2f) * 6.0f);
                c = Mix(c, Rgb(s.margin), tip);
                c = Mix(c, Rgb(s.spots), Clamp01(1.0f - Ring(x, z, 0.58f * s.scale, 0.18f * s.scale, 0.04f)) * 2);
            }
            break;
        case 6:   // bright blue with a dark line and a white fringe
            c = Mix(c, Rgb(0x8aa8f0), Clamp01(1.0f - r * 1.4f) * 0.5f);
            c = Mix(c, Rgb(s.margin), Clamp01(1.0f - std::fabs(edge - 0.03f) / 0.012f));
            c = Mix(c, Rgb(s.spots), Clamp01((0.018f - edge) / 0.006f + 0.5f));
            break;
        case 7: {   // painted lady: mottled orange-pink, black and white tips
            c = Mix(c, Rgb(0x2a1c14), SmoothStep(0.25f, 0.5f, mottle) * 0.8f);
            if (fore) {
                float tip = Clamp01((x / s.scale - 0.6f) * 5.0f) * Clamp01((z / s.scale - 0.15f) * 5.0f);
                c = Mix(c, Rgb(0x1c1612), tip);
                for (int i = 0; i < 4; ++i) {
                    c = Mix(c, Rgb(0xf6f2ea), tip * Clamp01(1.0f - Ring(x, z, (0.72f + 0.06f * float(i % 2)) * s.scale, (0.38f - 0.05f * float(i)) * s.scale, 0.03f)) * 2);
                }
            } else {
                c = Mix(c, Rgb(0x1c1612), Clamp01(1.0f - std::fabs(edge - 0.06f) / 0.015f) * 0.8f * Clamp01(std::sin(along) + 0.3f));
            }
            c = Mix(c, Rgb(s.margin), margin * 0.6f);
            break;
        }
        case 8: {   // comma: ragged orange with dark spots
            c = Mix(c, Rgb(s.margin), margin);
            for (int i = 0; i < 5; ++i) {
                float sx = 0.25f + 0.1f * float(i), sz = fore ? 0.15f + 0.04f * float(i % 3) : -0.15f - 0.05f * float(i % 2);
                c = Mix(c, Rgb(s.spots), Clamp01(1.0f - Ring(x, z, sx * s.scale, sz * s.scale, 0.035f)) * 2);
            }
            break;
        }
        case 9:   // white with orange forewing tips and a black dot
            c = Mix(c, Rgb(s.veins), veinCover * 0.5f);
            if (fore) {
                float tip = Clamp01((x / s.scale - 0.5f) * 6.0f) * Clamp01((z / s.scale + 0.05f) * 4.0f);
                c = Mix(c, Rgb(0xf08a2a), tip);
                c = Mix(c, Rgb(0x5a5a50), Clamp01((x / s.scale - 0.85f) * 10.0f) * Clamp01((z / s.scale - 0.28f) * 10.0f));
                c = Mix(c, Rgb(s.spots), Clamp01(1.0f - Ring(x, z, 0.42f * s.scale, 0.24f * s.scale, 0.025f)) * 2);
            } else {
                c = Mix(c, Rgb(s.margin), SmoothStep(0.0f, 0.5f, mottle) * 0.5f);
            }
            break;
        case 10: {   // deep metallic blue, shimmering toward the root, black margin with white dots
            float sheen = 0.5f + 0.5f * std::sin(r * 14.0f + mottle * 3.0f);
            c = Mix(c, Rgb(0x4fa0ff), Clamp01(1.0f - r * 1.1f) * (0.35f + 0.35f * sheen));
            c = Mix(c, Rgb(s.margin), margin);
            c = Mix(c, dots, dot * margin * 0.9f);
            break;
        }
        default:
            break;
    }
    (void)mottle;
    return c;
}

}  // namespace

CPicture PaintButterfly(int species, unsigned seed, int width, int height) {
    CPicture picture(width, height);
    const SSpecies& s = kSpecies[species];
    std::vector<CVector2> fore = ForewingOutline(s, seed);
    std::vector<CVector2> hind = HindwingOutline(s, seed);
    // The wing pair: 'height' pixels per wing unit, hinge at the left edge.
    const float unit = float(height);
    const float pixel = 1.0f / unit;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < height && x < width / 2; ++x) {
            float wx = (float(x) + 0.5f) * pixel;
            float wz = 0.5f - (float(y) + 0.5f) * pixel;
            float df = PolygonDistance(fore, wx, wz);
            float dh = PolygonDistance(hind, wx, wz);
            float coverFore = Clamp01(0.5f - df / pixel);
            float coverHind = Clamp01(0.5f - dh / pixel);
            // The forewing overlaps the hindwing.
            SRGBA c{0, 0, 0, 0};
            if (coverHind > 0) c = WingColour(species, s, wx, wz, false, -dh, seed);
            float alpha = coverHind;
            if (coverFore > 0) {
                SRGBA f = WingColour(species, s, wx, wz, true, -df, seed);
                c = alpha > 0 ? Mix(c, f, coverFore) : f;
                alpha = coverFore + alpha * (1 - coverFore);
            }
            // Scales darken toward the root, where the body's hair covers the wing.
            float root = Clamp01(1.0f - wx / 0.12f);
            c = Mix(c, Rgb(0x2a2420), root * 0.6f);
            c.a = alpha * 0.97f;
            picture.At(x, y) = c;
        }
    }
    // The body, seen from above: head, thorax, abdomen and two clubbed antennae.
    const float centre = 0.5f * (SButterflyLayout::kBodyU0 + SButterflyLayout::kBodyU1) * float(width);
    for (int y = 0; y < height; ++y) {
        for (int x = width / 2; x < width; ++x) {
            float bx = (float(x) + 0.5f - centre) * pixel;
            float bz = 0.5f - (float(y) + 0.5f) * pixel;
            auto ellipse = [&](float cx, float cz, float rx, float rz) {
                float dx = (bx - cx) / rx, dz = (bz - cz) / rz;
                float d = std::sqrt(dx * dx + dz * dz);
                return Clamp01((1.0f - d) * std::fmin(rx, rz) / pixel + 0.5f);
            };
            float body = std::fmax(std::fmax(ellipse(0, 0.21f, 0.032f, 0.032f), ellipse(0, 0.1f, 0.045f, 0.09f)),
                                   ellipse(0, -0.17f, 0.03f, 0.2f));
            float antenna = 0;
            for (float side : {-1.0f, 1.0f}) {
                float d = SegmentDistance(bx, bz, side * 0.012f, 0.23f, side * 0.08f, 0.46f);
                antenna = std::fmax(antenna, Clamp01((0.006f - d) / pixel + 0.5f));
                float club = std::sqrt((bx - side * 0.08f) * (bx - side * 0.08f) + (bz - 0.46f) * (bz - 0.46f));
                antenna = std::fmax(antenna, Clamp01((0.013f - club) / pixel + 0.5f));
            }
            float fur = 0.5f + 0.5f * Noise2(bx * 120.0f, bz * 120.0f, seed + 8);
            SRGBA c = Mix(Rgb(0x221e1a), Rgb(0x5a5048), fur * 0.6f * body);
            float alpha = std::fmax(body, antenna * 0.9f);
            c.a = alpha;
            picture.At(x, y) = alpha > 0 ? c : SRGBA{0, 0, 0, 0};
        }
    }
    BleedColour(picture);
    return picture;
}

// ---------------------------------------------------------------------------
// Flare

CPicture PaintFlareFrame(int frame, int size) {
    CPicture picture(size, size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            float px = (float(x) + 0.5f) / float(size) * 2 - 1, py = (float(y) + 0.5f) / float(size) * 2 - 1;
            float r = std::sqrt(px * px + py * py);
            float angle = std::atan2(py, px);
            float v = 0;
            switch (frame) {
                case 0:   // soft glow with faint rays
                    v = 0.85f * std::exp(-(r / 0.22f) * (r / 0.22f)) + 0.3f * std::exp(-r / 0.16f) +
                        0.12f * std::pow(std::fabs(std::cos(angle * 3.0f)), 12.0f) * std::exp(-r / 0.35f);
                    break;
                case 1:   // thin ring with a faint fill
                    v = 0.7f * std::exp(-((r - 0.78f) / 0.05f) * ((r - 0.78f) / 0.05f)) + 0.06f * SmoothStep(0.8f, 0.2f, r);
                    break;
                case 2: {   // hexagon: faint fill, brighter soft rim
                    float ax = std::fabs(px), ay = std::fabs(py);
                    float hex = std::fmax(ax * 0.8660254f + ay * 0.5f, ay);
                    float inside = SmoothStep(0.82f, 0.76f, hex);
                    v = inside * (0.35f + 0.35f * SmoothStep(0.55f, 0.78f, hex));
                    break;
                }
                case 3:   // horizontal streak
                    v = std::exp(-(py / 0.025f) * (py / 0.025f)) * std::exp(-(px / 0.5f) * (px / 0.5f)) +
                        0.25f * std::exp(-(py / 0.09f) * (py / 0.09f)) * std::exp(-(px / 0.3f) * (px / 0.3f));
                    break;
                default:
                    break;
            }
            v *= SmoothStep(1.0f, 0.9f, std::fmax(std::fabs(px), std::fabs(py)));
            picture.At(x, y) = SRGBA{v, v, v, 1};
        }
    }
    return picture;
}

// ---------------------------------------------------------------------------

CPicture Halved(const CPicture& picture) {
    CPicture half(picture.width / 2, picture.height / 2);
    for (int y = 0; y < half.height; ++y) {
        for (int x = 0; x < half.width; ++x) {
            // Colours weighted by coverage, so that transparent texels do not
            // darken the edges of what they surround.
            float r = 0, g = 0, b = 0, a = 0;
            for (int j = 0; j < 2; ++j) {
                for (int i = 0; i < 2; ++i) {
                    const SRGBA& c = picture.At(2 * x + i, 2 * y + j);
                    r += c.r * c.a; g += c.g * c.a; b += c.b * c.a;
                    a += c.a;
                }
            }
            half.At(x, y) = a > 0 ? SRGBA{r / a, g / a, b / a, a / 4} : SRGBA{0, 0, 0, 0};
        }
    }
    BleedColour(half);
    return half;
}

void BleedColour(CPicture& picture) {
    const int w = picture.width, h = picture.height;
    std::vector<uint8_t> known(size_t(w) * size_t(h));
    for (size_t i = 0; i < known.size(); ++i) known[i] = picture.pixels[i].a > 0.004f;
    for (int pass = 0; pass < 16; ++pass) {
        std::vector<uint8_t> next = known;
        bool changed = false;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (known[size_t(y) * size_t(w) + size_t(x)]) continue;
                float r = 0, g = 0, b = 0;
                int n = 0;
                for (int j = -1; j <= 1; ++j) {
                    for (int i = -1; i <= 1; ++i) {
                        int sx = x + i, sy = y + j;
                        if (sx < 0 || sy < 0 || sx >= w || sy >= h || !known[size_t(sy) * size_t(w) + size_t(sx)]) continue;
                        const SRGBA& c = picture.At(sx, sy);
                        r += c.r; g += c.g; b += c.b;
                        ++n;
                    }
                }
                if (n == 0) continue;
                SRGBA& d = picture.At(x, y);
                d = SRGBA{r / float(n), g / float(n), b / float(n), 0};
                next[size_t(y) * size_t(w) + size_t(x)] = 1;
                changed = true;
            }
        }
        known.swap(next);
        if (!changed) break;
    }
}
