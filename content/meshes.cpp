#include "content/meshes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "content/noise.h"
#include "content/paint.h"

namespace {

constexpr float kDegree = kPi / 180.0f;

// Repeating textures: under software rendering a clamped texture costs more
// per pixel than a repeating one, and where these pictures would wrap around
// nothing shows but what lies beyond the view or is transparent.
SWriterShader OneLayer(const std::string& texture, uint32_t flags, int32_t source = 0, int32_t destination = 0) {
    SWriterLayer layer;
    layer.texture = texture;
    layer.flags = flags;
    layer.wrap = 1;
    layer.sourceBlend = source;
    layer.destinationBlend = destination;
    SWriterShader shader;
    shader.layers.push_back(layer);
    return shader;
}

uint32_t AddVertex(SWriterModel& model, const CVector3& p, float u, float v) {
    model.frames[0].push_back(SWriterPoint{p.x, p.y, p.z});
    model.texCoords.push_back(SWriterCoord{u, v});
    return uint32_t(model.texCoords.size() - 1);
}

void OneGroup(SWriterModel& model) { model.groups.push_back(SWriterGroup{0, uint32_t(model.faces.size())}); }

// The floor's crest on the screen: the highest row of a column that still meets the land.
float CrestRow(const CTerrain& terrain, float ndcX) {
    float lo = SFloorMapping::kBottom, hi = SFloorMapping::kTop;
    STerrainHit hit;
    for (int i = 0; i < 30; ++i) {
        float mid = 0.5f * (lo + hi);
        if (terrain.Hit(SGardenView::Ray(ndcX, mid, SFloorMapping::kAspect), hit)) lo = mid;
        else hi = mid;
    }
    return lo - 1e-5f;
}

// Horizontal distance from the camera to the land seen at a screen point.
float DistanceAt(const CTerrain& terrain, float ndcX, float ndcY) {
    STerrainHit hit;
    if (!terrain.Hit(SGardenView::Ray(ndcX, ndcY, SFloorMapping::kAspect), hit)) return 1e9f;
    return hit.distance;
}

// The empty border of a cloud cell, as fractions of its width and height,
// the same on both sides (the smaller of the two), so that it holds
// whichever way up the texture is read.
void CloudCellMargins(const CPicture& atlas, int cell, float* marginX, float* marginY) {
    const int cellW = atlas.width / kCloudColumns, cellH = atlas.height / kCloudRows;
    const int ox = (cell % kCloudColumns) * cellW, oy = (cell / kCloudColumns) * cellH;
    int left = cellW, right = -1, top = cellH, bottom = -1;
    for (int y = 0; y < cellH; ++y) {
        for (int x = 0; x < cellW; ++x) {
            const SRGBA& c = atlas.At(ox + x, oy + y);
            if (std::fmax(c.r, std::fmax(c.g, c.b)) < 1.0f / 255.0f) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    if (right < 0) {   // an empty cell: keep it whole
        *marginX = *marginY = 0.0f;
        return;
    }
    *marginX = float(std::min(left, cellW - 1 - right)) / float(cellW);
    *marginY = float(std::min(top, cellH - 1 - bottom)) / float(cellH);
}

}  // namespace

SWriterModel MakeFloor(const CTerrain& terrain) {
    // A grid over the camera's own picture, each vertex where its ray meets the
    // land: the triangles are even on the screen, and the texture coordinates
    // are the screen positions, so the texels are spread evenly over it.
    // Few and large triangles: under software rendering every triangle has a
    // cost of its own, and each edge through a tile a band of pixels shaded
    // twice. Twenty columns along the crest keep its line smooth; below it
    // the cells widen, two and then four columns to a cell, joined without
    // T-junctions (where pixels could fall between the triangles). The
    // texture is painted through the mesh, so the picture stays in place
    // whatever the cells; six rows keep its texels close to their painted
    // size (with fewer, the land beyond the brow is drawn from too few texels
    // and its hedgerows stretch into streaks).
    // The crest is the ridge's outline against the bright sky: its band has
    // a column every few pixels, so the outline is a curve, not a polyline.
    const int columns = 160, rows = 6;
    const int step[rows] = {32, 32, 16, 16, 8, 1};   // columns to a cell, band by band from the bottom
    SWriterModel model;
    model.frames.resize(1);
    std::vector<int32_t> vertex(size_t((columns + 1) * (rows + 1)), -1);
    auto columnX = [&](int i) {
        return SFloorMapping::kLeft + (SFloorMapping::kRight - SFloorMapping::kLeft) * float(i) / float(columns);
    };
    std::vector<float> crest(columns + 1), nearest(columns + 1), farthest(columns + 1);
    for (int i = 0; i <= columns; ++i) {
        crest[size_t(i)] = CrestRow(terrain, columnX(i));
        nearest[size_t(i)] = DistanceAt(terrain, columnX(i), SFloorMapping::kBottom);
        farthest[size_t(i)] = DistanceAt(terrain, columnX(i), crest[size_t(i)]);
    }
    // The vertex of column i on row line j, made when first asked for.
    auto at = [&](int i, int j) -> uint32_t {
        int32_t& index = vertex[size_t(i * (rows + 1) + j)];
        if (index >= 0) return uint32_t(index);
        const float ndcX = columnX(i);
        // Rows at distances in a constant ratio: each band of triangles
        // spans the same ratio of depths, so the texture, painted for the
        // screen, stays in place across the brow where the depth leaps.
        float ndcY = SFloorMapping::kBottom;
        if (j == rows) {
            ndcY = crest[size_t(i)];
        } else if (j > 0) {
            const float wanted = nearest[size_t(i)] * std::pow(farthest[size_t(i)] / nearest[size_t(i)], float(j) / float(rows));
            float lo = SFloorMapping::kBottom, hi = crest[size_t(i)];
            for (int k = 0; k < 24; ++k) {
                float mid = 0.5f * (lo + hi);
                if (DistanceAt(terrain, ndcX, mid) < wanted) lo = mid;
                else hi = mid;
            }
            ndcY = 0.5f * (lo + hi);
        }
        STerrainHit hit;
        CVector3 ray = SGardenView::Ray(ndcX, ndcY, SFloorMapping::kAspect);
        if (!terrain.Hit(ray, hit)) {
            fprintf(stderr, "content: floor grid left the land at %g %g\n", ndcX, ndcY);
            hit.point = SGardenView::Position() + ray * 800.0f;
        }
        index = int32_t(AddVertex(model, hit.point, SFloorMapping::U(ndcX), SFloorMapping::V(ndcY)));
        return uint32_t(index);
    };
    auto triangle = [&](uint32_t a, uint32_t b, uint32_t c) { model.faces.push_back(SWriterFace{{a, b, c}, {a, b, c}}); };
    for (int j = 0; j < rows; ++j) {
        // A row line carries the vertices of the finer of the bands it parts.
        const int below = std::min(step[j], j > 0 ? step[j - 1] : step[j]);
        const int above = std::min(step[j], j + 1 < rows ? step[j + 1] : step[j]);
        for (int i = 0; i < columns; i += step[j]) {
            // One cell: zip its lower and upper chains together, counter-clockwise
            // on the screen, always advancing the chain that lags behind.
            int b = i, t = i;
            const int end = std::min(columns, i + step[j]);
            while (b < end || t < end) {
                if (t >= end || (b < end && b + below <= t + above)) {
                    triangle(at(b, j), at(b + below, j), at(t, j + 1));
                    b += below;
                } else {
                    triangle(at(b, j), at(t + above, j + 1), at(t, j + 1));
                    t += above;
                }
            }
        }
    }
    OneGroup(model);
    // Mipmapped: windows narrower or smaller than the picture it was painted
    // for draw it smaller than its texels. The floor belongs to the still
    // backdrop, so the filtering's cost is paid when the backdrop is drawn.
    model.shaders.push_back(OneLayer("floor.jpg", kWriterLayerMipmaps));
    return model;
}

CVector3 SkyToScene(const CVector3& m) {
    const float c = std::cos(kSkyTurn), s = std::sin(kSkyTurn);
    return CVector3(m.x * c - m.y * s, m.x * s + m.y * c, m.z - kSkyDrop);
}

namespace {

// A scene point in the sky model's own frame: the scene's drop and turn undone.
CVector3 SceneToSky(const CVector3& w) {
    const float c = std::cos(-kSkyTurn), s = std::sin(-kSkyTurn);
    const CVector3 p(w.x, w.y, w.z + kSkyDrop);
    return CVector3(p.x * c - p.y * s, p.x * s + p.y * c, p.z);
}

}  // namespace

SWriterModel MakeSky(const CTerrain& terrain) {
    // The camera never moves, so the sky needs only the part of the dome it
    // sees, and that part can lie on one plane across the view near the far
    // plane: the texture is painted through the mesh from the direction of
    // each texel, so the picture is the dome's whatever the surface. Under
    // software rendering each edge through a tile costs a band of pixels
    // shaded twice, so the plane is one rectangle above the land's highest
    // crest and a low strip down to a little below the crest.
    const float aspect = SFloorMapping::kAspect, t = SGardenView::HalfHeight(aspect);
    const float left = SFloorMapping::kLeft - 0.02f, right = SFloorMapping::kRight + 0.02f, top = 1.08f;
    const float margin = 0.015f, overlap = 0.006f;
    const int samples = 512, segments = 16;
    std::vector<float> crest(samples + 1);
    for (int k = 0; k <= samples; ++k) crest[size_t(k)] = CrestRow(terrain, left + (right - left) * float(k) / float(samples));
    // Each lower vertex lies below the crest all the way to its neighbours,
    // so the straight edges between them stay under the land.
    std::vector<float> lower(segments + 1);
    float lowest = top, highest = -top;
    for (int i = 0; i <= segments; ++i) {
        const int from = std::max(0, (i - 1) * samples / segments), to = std::min(samples, (i + 1) * samples / segments);
        float y = top;
        for (int k = from; k <= to; ++k) y = std::fmin(y, crest[size_t(k)]);
        lower[size_t(i)] = y - margin;
        lowest = std::fmin(lowest, lower[size_t(i)]);
        highest = std::fmax(highest, lower[size_t(i)]);
    }
    const float seam = highest + 2.0f * margin;
    SWriterModel model;
    model.frames.resize(1);
    auto corner = [&](float x, float y) {
        const CVector3 eye(x * aspect * t * kSkyDistance, y * t * kSkyDistance, -kSkyDistance);
        const CVector3 world = SGardenView::Position() + SGardenView::EyeDirectionToWorld(eye);
        return AddVertex(model, SceneToSky(world), (x - left) / (right - left), (y - lowest) / (top - lowest));
    };
    // The strip, quad by quad, up to the seam.
    for (int i = 0; i < segments; ++i) {
        const float x0 = left + (right - left) * float(i) / float(segments);
        const float x1 = left + (right - left) * float(i + 1) / float(segments);
        const uint32_t a = corner(x0, lower[size_t(i)]), b = corner(x1, lower[size_t(i + 1)]);
        const uint32_t c = corner(x1, seam), d = corner(x0, seam);
        AddQuad(model, a, b, c, d);
    }
    // The rectangle overlaps the strip a little instead of meeting it in
    // T-junctions, where pixels could fall between the two.
    const uint32_t a = corner(left, seam - overlap), b = corner(right, seam - overlap);
    const uint32_t c = corner(right, top), d = corner(left, top);
    AddQuad(model, a, b, c, d);
    OneGroup(model);
    model.shaders.push_back(OneLayer("sky.tga", 0));
    return model;
}

SWriterModel MakeCloudLayer(unsigned seed, const CPicture& atlas) {
    // Sparse patches on a sphere around the layer's own axis: clouds are drawn
    // only where there are clouds, and each patch only as wide and as high as
    // its cell's cloud reaches (the black around it would cost without
    // showing).
    float marginX[kCloudCells], marginY[kCloudCells];
    for (int cell = 0; cell < kCloudCells; ++cell) CloudCellMargins(atlas, cell, &marginX[cell], &marginY[cell]);
    CRandom random(seed);
    SWriterModel model;
    model.frames.resize(1);
    const int patches = 18;
    struct SPatch {
        int   cell;
        float centre, width, elevation, height, radius;
    };
    std::vector<SPatch> list;
    float azimuth = random.Range(0.0f, 0.3f);
    for (int n = 0; n < patches; ++n) {
        SPatch p;
        bool streak = n % 4 == 3;
        p.cell = streak ? kCloudCells - 2 + random.Below(2) : random.Below(kCloudCells - 2);
        p.width = streak ? random.Range(26.0f, 40.0f) * kDegree : random.Range(13.0f, 22.0f) * kDegree;
        p.height = streak ? random.Range(3.5f, 5.0f) * kDegree : p.width * random.Range(0.4f, 0.5f);
        p.elevation = streak ? random.Range(-4.0f, 1.0f) * kDegree : random.Range(3.0f, 20.0f) * kDegree;
        p.centre = azimuth + p.width * 0.5f;
        // Each patch at its own distance, and the far ones first: where
        // patches overlap the nearer one is drawn over the farther one, and
        // never cut by the depth the farther one wrote.
        p.radius = kCloudRadius - 2.5f * float(n);
        azimuth += 2 * kPi / float(patches) * random.Range(0.8f, 1.2f);
        list.push_back(p);
    }
    for (const SPatch& p : list) {
        float u0 = float(p.cell % kCloudColumns) / float(kCloudColumns), u1 = u0 + 1.0f / float(kCloudColumns);
        float v1 = 1.0f - float(p.cell / kCloudColumns) / float(kCloudRows), v0 = v1 - 1.0f / float(kCloudRows);
        // A cloud is a picture on a flat patch: one quad (two for the long
        // streaks), since under software rendering every edge between
        // triangles costs a band of pixels drawn twice.
        const int across = p.width > 24.0f * kDegree ? 2 : 1, up = 1;
        uint32_t first = uint32_t(model.texCoords.size());
        const float mx = marginX[p.cell], my = marginY[p.cell];
        for (int i = 0; i <= across; ++i) {
            for (int j = 0; j <= up; ++j) {
                const float s = mx + (1.0f - 2.0f * mx) * float(i) / float(across);
                const float t = my + (1.0f - 2.0f * my) * float(j) / float(up);
                float a = p.centre + p.width * (s - 0.5f);
                float e = p.elevation + p.height * (t - 0.5f);
                CVector3 d(std::cos(e) * std::sin(a), std::cos(e) * std::cos(a), std::sin(e));
                // Written in the layer's own frame (before its scaling by 0.98).
                AddVertex(model, d * p.radius, u0 + (u1 - u0) * s, v0 + (v1 - v0) * t);
            }
        }
        for (int i = 0; i < across; ++i) {
            for (int j = 0; j < up; ++j) {
                uint32_t a = first + uint32_t(i * (up + 1) + j), b = first + uint32_t((i + 1) * (up + 1) + j);
                AddQuad(model, a, b, b + 1, a + 1);
            }
        }
    }
    OneGroup(model);
    // Screen blending: the cloud picture lightens the sky behind it.
    model.shaders.push_back(OneLayer("clouds.tga", kWriterLayerBlend, kBlendOne, kBlendOneMinusSrcColor));
    return model;
}

SWriterModel MakeGrass(const CTerrain& terrain, unsigned seed) {
    // Clumps along the bottom of the picture, each one face pair facing the
    // camera, swaying through four frames of one slow loop.
    CRandom random(seed);
    const int frames = 4;
    SWriterModel model;
    model.animated = true;
    model.framesPerSecond = 0.1f;
    model.frames.resize(frames);
    const CVector3 eye = SGardenView::Position();
    const float distances[] = {23.0f, 28.0f, 33.0f, 38.0f, 43.0f};
    for (float r : distances) {
        const int count = 15;
        for (int n = 0; n < count; ++n) {
            float azimuth = (-1.2f + 2.4f * (float(n) + random.Range(0.1f, 0.9f)) / float(count)) * (0.9f + 0.25f * (r - 23.0f) / 18.0f);
            float distance = r + random.Range(-2.0f, 2.0f);
            // Sparse toward the middle, where the meadow behind should show.
            if (std::fabs(azimuth) < 0.45f && random.Unit() < 0.5f) continue;
            float x = eye.x + distance * std::sin(azimuth), y = eye.y + distance * std::cos(azimuth);
            float z = terrain.Height(x, y) - 0.3f;
            CVector3 base(x, y, z);
            CVector3 toEye = eye - base;
            CVector3 right(-toEye.y, toEye.x, 0);   // horizontal, across the line of sight, to the right
            right.Normalize();
            float width = random.Range(4.0f, 5.5f), height = random.Range(7.0f, 11.0f) * (1.0f - (r - 22.0f) / 60.0f);
            int clump = random.Below(kGrassClumps);
            float u0 = float(clump) / float(kGrassClumps), u1 = u0 + 1.0f / float(kGrassClumps);
            float phase = random.Range(0.0f, 2 * kPi);
            float sway = random.Range(0.35f, 0.7f);
            uint32_t first = uint32_t(model.texCoords.size());
            const CVector3 corners[4] = {base - right * (width * 0.5f), base + right * (width * 0.5f),
                                         base + right * (width * 0.5f) + CVector3(0, 0, height),
                                         base - right * (width * 0.5f) + CVector3(0, 0, height)};
            const float us[4] = {u0, u1, u1, u0}, vs[4] = {0, 0, 1, 1};
            for (int f = 0; f < frames; ++f) {
                float s = sway * std::sin(2 * kPi * float(f) / float(frames) + phase);
                for (int k = 0; k < 4; ++k) {
                    CVector3 p = corners[k];
                    if (k >= 2) p = p + right * s + CVector3(0, 0, -std::fabs(s) * 0.1f);
                    model.frames[size_t(f)].push_back(SWriterPoint{p.x, p.y, p.z});
                }
            }
            for (int k = 0; k < 4; ++k) model.texCoords.push_back(SWriterCoord{us[k], vs[k]});
            AddQuad(model, first, first + 1, first + 2, first + 3);
        }
    }
    OneGroup(model);
    // The clumps are drawn near their texture's size (a texel to a pixel or a
    // little larger), so they need no mipmaps: under software rendering a
    // mipmapped layer costs nearly twice as much per pixel. The texture's
    // colours are premultiplied by their alpha and blended with (one, one
    // minus source alpha): the same picture as straight alpha, without the
    // dark fringes that filtering straight alpha leaves along the blades.
    model.shaders.push_back(OneLayer("grass.tga", kWriterLayerBlend, kBlendOne, kBlendOneMinusSrcAlpha));
    return model;
}

SWriterModel MakeButterfly(int species) {
    // Span in units, and the reach of the painted wing inside its square.
    static const float kSpan[kSpeciesCount] = {2.8f, 2.9f, 2.7f, 2.7f, 2.6f, 2.4f, 2.3f, 2.7f, 2.5f, 2.4f, 3.0f};
    static const float kReach[kSpeciesCount] = {0.97f, 1.0f, 0.92f, 0.92f, 1.0f, 0.82f, 0.73f, 0.92f, 0.85f, 0.82f, 0.97f};
    // The flock flies some 15 to 80 units from the eye, most of it far off
    // and seen from a little above: at the spans above most of it would be
    // specks. Half as large again, the nearer ones show their patterns.
    constexpr float kFlockScale = 1.5f;
    const float w = kFlockScale * kSpan[species] / (2.0f * kReach[species]);   // side of a wing's square
    SWriterModel model;
    model.animated = true;
    model.framesPerSecond = 14.0f;
    model.frames.resize(kWingBeatFrames);
    // Texture coordinates: wing hinge, middle and tip at front and back; the body strip.
    const float half = SButterflyLayout::kBodyU1 - SButterflyLayout::kBodyU0;
    const SWriterCoord coords[] = {
        {0.0f, 1.0f}, {0.0f, 0.0f}, {0.25f, 1.0f}, {0.25f, 0.0f}, {0.5f, 1.0f}, {0.5f, 0.0f},   // right wing
        {0.0f, 1.0f}, {0.0f, 0.0f}, {0.25f, 1.0f}, {0.25f, 0.0f}, {0.5f, 1.0f}, {0.5f, 0.0f},   // left wing
        {SButterflyLayout::kBodyU0, 1.0f}, {SButterflyLayout::kBodyU0, 0.0f}, {SButterflyLayout::kBodyU1, 0.0f},
        {SButterflyLayout::kBodyU1, 1.0f},   // body from above
        {SButterflyLayout::kBodyU0, 1.0f}, {SButterflyLayout::kBodyU0, 0.0f}, {SButterflyLayout::kBodyU1, 0.0f},
        {SButterflyLayout::kBodyU1, 1.0f},   // body from the side
    };
    for (const SWriterCoord& c : coords) model.texCoords.push_back(c);
    const float bodyHalf = half * w;   // the strip is as wide in units as in the wing's scale
    for (int f = 0; f < kWingBeatFrames; ++f) {
        // A fast down-stroke over three frames, a slower up-stroke over five.
        float phase = float(f) / float(kWingBeatFrames);
        const float up = 55.0f * kDegree, down = -45.0f * kDegree;
        float angle, flex;
        if (phase < 0.375f) {
            float t = phase / 0.375f;
            angle = up + (down - up) * (0.5f - 0.5f * std::cos(t * kPi));
            flex = 10.0f * kDegree * std::sin(t * kPi);   // the tips trail the stroke
        } else {
            float t = (phase - 0.375f) / 0.625f;
            angle = down + (up - down) * (0.5f - 0.5f * std::cos(t * kPi));
            flex = -8.0f * kDegree * std::sin(t * kPi);
        }
        float bob = -0.08f * kFlockScale * std::sin(2 * kPi * phase);   // the body rises on the down-stroke
        std::vector<SWriterPoint>& frame = model.frames[size_t(f)];
        for (float side : {1.0f, -1.0f}) {
            float ci = std::cos(angle), si = std::sin(angle);
            float co = std::cos(angle + flex), so = std::sin(angle + flex);
            float mid = 0.5f * w;
            CVector3 midPoint(side * mid * ci, bob + mid * si, 0);
            CVector3 tip = midPoint + CVector3(side * mid * co, mid * so, 0);
            frame.push_back(SWriterPoint{0, bob, 0.5f * w});
            frame.push_back(SWriterPoint{0, bob, -0.5f * w});
            frame.push_back(SWriterPoint{midPoint.x, midPoint.y, 0.5f * w});
            frame.push_back(SWriterPoint{midPoint.x, midPoint.y, -0.5f * w});
            frame.push_back(SWriterPoint{tip.x, tip.y, 0.5f * w});
            frame.push_back(SWriterPoint{tip.x, tip.y, -0.5f * w});
        }
        frame.push_back(SWriterPoint{-bodyHalf, bob, 0.5f * w});
        frame.push_back(SWriterPoint{-bodyHalf, bob, -0.5f * w});
        frame.push_back(SWriterPoint{bodyHalf, bob, -0.5f * w});
        frame.push_back(SWriterPoint{bodyHalf, bob, 0.5f * w});
        frame.push_back(SWriterPoint{0, bob - bodyHalf, 0.5f * w});
        frame.push_back(SWriterPoint{0, bob - bodyHalf, -0.5f * w});
        frame.push_back(SWriterPoint{0, bob + bodyHalf, -0.5f * w});
        frame.push_back(SWriterPoint{0, bob + bodyHalf, 0.5f * w});
    }
    // Wings first, then the body over them. Faces are counter-clockwise seen
    // from above; the models are drawn with both windings.
    AddQuad(model, 0, 2, 3, 1);
    AddQuad(model, 2, 4, 5, 3);
    AddQuad(model, 6, 7, 9, 8);
    AddQuad(model, 8, 9, 11, 10);
    AddQuad(model, 12, 13, 14, 15);
    AddQuad(model, 16, 17, 18, 19);
    OneGroup(model);
    char texture[64];
    snprintf(texture, sizeof(texture), "butterfly%d.tga", species);
    model.shaders.push_back(OneLayer(texture, kWriterLayerMipmaps | kWriterLayerBlend, kBlendSrcAlpha,
                                     kBlendOneMinusSrcAlpha));
    // The wing's hinge lies on the texture's edge: in the small mipmap levels
    // a repeating texture would mix it with the other edge.
    model.shaders.back().layers[0].wrap = 0;
    return model;
}
