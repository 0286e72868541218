#include "content/garden.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "content/meshes.h"
#include "content/noise.h"
#include "content/output.h"
#include "content/paint.h"
#include "content/soundtrack.h"
#include "content/terrain.h"
#include "tools/flare/flare_writer.h"

namespace {

// A model file and its shader set under Data\Models\.
bool AddModel(CContentOutput& output, const std::string& name, const SWriterModel& model) {
    std::string problem = ModelWriter_Check(model);
    if (!problem.empty()) {
        fprintf(stderr, "content: %s: %s\n", name.c_str(), problem.c_str());
        return false;
    }
    const std::string path = "Data\\Models\\" + name;
    output.AddBytes(path, ModelWriter_EncodeModel(model));
    output.Begin();
    return output.AddBytes(ModelWriter_ShaderSetPath(path), ModelWriter_EncodeShaderSet(model.shaders));
}

// The sun's flare: a warm glow, a thin streak and a faint ring at the sun,
// small hexagons and discs in pale gold, green-blue and violet along the
// line through the centre. Added light, kept low.
bool AddFlare(CContentOutput& output) {
    enum { kGlow = 0, kRing = 1, kHexagon = 2, kStreak = 3 };
    // Every element is a square drawn in full, so the long streak and the
    // wide halo are kept small: the picture's cost is their area.
    static const SWriterFlareElement kElements[] = {
        {kGlow, 0.55f, 0.45f, 0.30f, 0.30f, 1.0f},   {kGlow, 0.50f, 0.46f, 0.36f, 0.11f, 1.0f},
        {kStreak, 0.32f, 0.27f, 0.20f, 0.34f, 1.0f}, {kRing, 0.12f, 0.10f, 0.07f, 0.20f, 1.0f},
        {kHexagon, 0.10f, 0.09f, 0.05f, 0.06f, 0.72f}, {kHexagon, 0.05f, 0.09f, 0.08f, 0.09f, 0.45f},
        {kGlow, 0.06f, 0.05f, 0.03f, 0.05f, 0.25f},  {kHexagon, 0.08f, 0.05f, 0.10f, 0.07f, -0.15f},
        {kHexagon, 0.06f, 0.08f, 0.06f, 0.11f, -0.45f}, {kRing, 0.05f, 0.045f, 0.03f, 0.20f, -0.6f},
        {kHexagon, 0.07f, 0.06f, 0.03f, 0.05f, -0.85f}, {kGlow, 0.04f, 0.06f, 0.07f, 0.14f, -1.1f},
    };
    SWriterFlare flare;
    for (const SWriterFlareElement& element : kElements) flare.elements.push_back(element);
    std::string problem = FlareWriter_Check(flare);
    if (!problem.empty()) {
        fprintf(stderr, "content: sun.lff: %s\n", problem.c_str());
        return false;
    }
    std::string bytes = FlareWriter_Encode(flare);
    output.AddBytes("Data\\Lens Flares\\sun.lff", std::vector<uint8_t>(bytes.begin(), bytes.end()));
    SWriterLayer layer;
    layer.texture = "Lens Flares\\sun0.tga";
    layer.frameCount = kFlareFrames;
    // The sun and the camera stay put, so the elements keep their size on
    // the screen: drawn near their painted size, they need no mipmaps.
    layer.flags = kWriterLayerBlend;
    layer.sourceBlend = kBlendOne;
    layer.destinationBlend = kBlendOne;
    SWriterShader shader;
    shader.layers.push_back(layer);
    output.Begin();
    return output.AddBytes("Data\\Lens Flares\\sun.srf", ModelWriter_EncodeShaderSet({shader}));
}

// The sky is drawn first and writes depth, and the clouds are tested
// against it: a face of the sky in front of a cloud, at any turn of the
// cloud layer, would cut the cloud off. True when none does.
bool SkyClearsClouds(const SWriterModel& sky, const SWriterModel& clouds) {
    const CVector3 eye = SGardenView::Position();
    std::vector<CVector3> corners;   // the sky's faces in the scene, three corners each
    for (const SWriterFace& face : sky.faces) {
        for (uint32_t k : face.vertex) {
            const SWriterPoint& m = sky.frames[0][k];
            corners.push_back(SkyToScene(CVector3(m.x, m.y, m.z)));
        }
    }
    const int turns = 90;
    for (const SWriterPoint& m : clouds.frames[0]) {
        for (int turn = 0; turn < turns; ++turn) {
            const float angle = 2 * kPi * float(turn) / float(turns), ca = std::cos(angle), sa = std::sin(angle);
            const CVector3 local(m.x * kCloudScale, m.y * kCloudScale, m.z * kCloudScale);
            const CVector3 cloud(local.x * ca - local.y * sa, local.x * sa + local.y * ca, local.z - kSkyDrop);
            CRay ray(eye, cloud - eye);
            const float distance = ray.direction.Length();
            ray.NormalizeDirection();
            const CVector3& direction = ray.direction;
            for (size_t f = 0; f < corners.size(); f += 3) {
                float hit = 0.0f;
                if (RayHitsTriangle(ray, corners[f], corners[f + 1], corners[f + 2], hit) && hit < distance + 1.0f) {
                    fprintf(stderr, "content: the sky passes %.1f in front of a cloud at elevation %.1f degrees\n",
                            double(distance + 1.0f - hit), double(std::asin(direction.z) / kPi * 180.0f));
                    return false;
                }
            }
        }
    }
    return true;
}

// The floor is part of the still backdrop: drawn before the clouds, whose
// depth test then keeps them off the land. That gives the picture in which
// the clouds come first and the floor covers them only where the land is
// strictly nearer than every cloud face over it. Checked on a grid of view
// directions (540 rows) at each aspect from 4:3 to 21:9 and each of 90 turns
// of the cloud layer: the land's depth is drawn into the grid once per
// aspect, then every cloud face at every turn is drawn against it. The
// depths compared are eye-space distances along the view axis, which order
// points on one view ray as the depth buffer does. True when the land is
// nearer by a margin everywhere it meets a cloud.
class CDepthGrid {
public:
    CDepthGrid(float aspectIn, int rows)
        : aspect(aspectIn), halfHeight(SGardenView::HalfHeight(aspectIn)), height(rows),
          width(int(std::lround(float(rows) * aspectIn))), depth(size_t(width) * size_t(height), kNone) {}

    static constexpr float kNone = 1e30f;

    // Calls visit(index, distance) for every grid cell whose centre the
    // triangle (eye space) covers, with the triangle's eye distance there.
    template <typename Visit>
    void Raster(const CVector3 (&eye)[3], Visit visit) const {
        // Clipped to the near side of the eye (z <= -kNear): at most four corners.
        constexpr float kNear = 0.05f;
        CVector3 poly[4];
        int n = 0;
        for (int i = 0; i < 3; ++i) {
            const CVector3& a = eye[i];
            const CVector3& b = eye[(i + 1) % 3];
            const bool aIn = a.z <= -kNear, bIn = b.z <= -kNear;
            if (aIn) poly[n++] = a;
            if (aIn != bIn) {
                const float t = (-kNear - a.z) / (b.z - a.z);
                poly[n++] = a + (b - a) * t;
            }
        }
        for (int k = 1; k + 1 < n; ++k) RasterTriangle(poly[0], poly[k], poly[k + 1], visit);
    }

    const float aspect, halfHeight;
    const int   height, width;
    std::vector<float> depth;

private:
    template <typename Visit>
    void RasterTriangle(const CVector3& a, const CVector3& b, const CVector3& c, Visit visit) const {
        // Grid coordinates, and 1 / distance, which is linear across the grid.
        float x[3], y[3], w[3];
        const CVector3* corners[3] = {&a, &b, &c};
        for (int i = 0; i < 3; ++i) {
            const CVector3& p = *corners[i];
            x[i] = (p.x / -p.z / (aspect * halfHeight) + 1.0f) * 0.5f * float(width);
            y[i] = (p.y / -p.z / halfHeight + 1.0f) * 0.5f * float(height);
            w[i] = 1.0f / -p.z;
        }
        const float area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
        if (std::fabs(area) < 1e-12f) return;
        const int x0 = std::max(0, int(std::floor(std::min({x[0], x[1], x[2]}))));
        const int x1 = std::min(width - 1, int(std::ceil(std::max({x[0], x[1], x[2]}))));
        const int y0 = std::max(0, int(std::floor(std::min({y[0], y[1], y[2]}))));
        const int y1 = std::min(height - 1, int(std::ceil(std::max({y[0], y[1], y[2]}))));
        for (int gy = y0; gy <= y1; ++gy) {
            for (int gx = x0; gx <= x1; ++gx) {
                const float px = float(gx) + 0.5f, py = float(gy) + 0.5f;
                const float l0 = ((x[1] - px) * (y[2] - py) - (x[2] - px) * (y[1] - py)) / area;
                const float l1 = ((x[2] - px) * (y[0] - py) - (x[0] - px) * (y[2] - py)) / area;
                const float l2 = 1.0f - l0 - l1;
                if (l0 < 0.0f || l1 < 0.0f || l2 < 0.0f) continue;
                visit(size_t(gy) * size_t(width) + size_t(gx), 1.0f / (l0 * w[0] + l1 * w[1] + l2 * w[2]));
            }
        }
    }
};

bool LandBeforeClouds(const SWriterModel& floor, const SWriterModel& clouds) {
    constexpr float kMargin = 1.0f;   // scene units, well above the depth buffer's steps out there
    const float aspects[] = {4.0f / 3.0f, 16.0f / 10.0f, 16.0f / 9.0f, 21.0f / 9.0f};
    const int turns = 90;
    for (const float aspect : aspects) {
        CDepthGrid grid(aspect, 540);
        for (const SWriterFace& face : floor.faces) {
            CVector3 eye[3];
            for (int k = 0; k < 3; ++k) {
                const SWriterPoint& m = floor.frames[0][face.vertex[k]];
                eye[k] = SGardenView::ToEye(CVector3(m.x, m.y, m.z));
            }
            grid.Raster(eye, [&](size_t i, float d) { grid.depth[i] = std::min(grid.depth[i], d); });
        }
        for (int turn = 0; turn < turns; ++turn) {
            const float angle = 2 * kPi * float(turn) / float(turns), ca = std::cos(angle), sa = std::sin(angle);
            for (const SWriterFace& face : clouds.faces) {
                CVector3 eye[3];
                for (int k = 0; k < 3; ++k) {
                    const SWriterPoint& m = clouds.frames[0][face.vertex[k]];
                    const CVector3 local(m.x * kCloudScale, m.y * kCloudScale, m.z * kCloudScale);
                    eye[k] = SGardenView::ToEye(
                        CVector3(local.x * ca - local.y * sa, local.x * sa + local.y * ca, local.z - kSkyDrop));
                }
                bool clear = true;
                float land = 0.0f, cloud = 0.0f;
                grid.Raster(eye, [&](size_t i, float d) {
                    if (clear && grid.depth[i] != CDepthGrid::kNone && grid.depth[i] + kMargin >= d) {
                        clear = false;
                        land = grid.depth[i];
                        cloud = d;
                    }
                });
                if (!clear) {
                    fprintf(stderr,
                            "content: the land (%.1f away) is not nearer than a cloud (%.1f away) at aspect %.2f, "
                            "turn %d of %d\n",
                            double(land), double(cloud), double(aspect), turn, turns);
                    return false;
                }
            }
        }
    }
    return true;
}

}  // namespace

bool MakeGarden(CContentOutput& output, unsigned seed) {
    CTerrain terrain(seed);
    bool ok = true;

    // The floor's and the sky's textures are painted through their meshes.
    const SWriterModel floor = MakeFloor(terrain), sky = MakeSky(terrain);
    output.Begin();
    ok = ok && output.AddImage("floor.jpg", PaintFloor(terrain, seed + 100, MapTexels(floor, 2048, 512)), 24);
    output.Begin();
    ok = ok && AddModel(output, "floor.mlf", floor);

    output.Begin();
    STexelPoints skyTexels = MapTexels(sky, 512, 256);
    for (CVector3& p : skyTexels.points) p = SkyToScene(p);
    ok = ok && output.AddImage("sky.tga", PaintSky(skyTexels), 24);
    output.Begin();
    ok = ok && AddModel(output, "sky_1.mlf", sky);
    output.Begin();
    const CPicture clouds = PaintClouds(seed + 200, 512, 512);
    ok = ok && output.AddImage("clouds.tga", clouds, 24);
    output.Begin();
    const SWriterModel cloudLayer = MakeCloudLayer(seed + 210, clouds);
    ok = ok && SkyClearsClouds(sky, cloudLayer) && LandBeforeClouds(floor, cloudLayer) &&
         AddModel(output, "sky_0.mlf", cloudLayer);

    output.Begin();
    // Premultiplied alpha, for the grass's blend (see MakeGrass).
    CPicture grass = Halved(PaintGrass(seed + 300, 512, 256));
    for (SRGBA& c : grass.pixels) c = SRGBA{c.r * c.a, c.g * c.a, c.b * c.a, c.a};
    ok = ok && output.AddImage("grass.tga", grass, 32);
    output.Begin();
    ok = ok && AddModel(output, "grass.mlf", MakeGrass(terrain, seed + 310));

    for (int species = 0; species < kSpeciesCount && ok; ++species) {
        char name[64];
        output.Begin();
        snprintf(name, sizeof(name), "butterfly%d.tga", species);
        ok = output.AddImage(name, PaintButterfly(species, seed + 400 + unsigned(species), 256, 128), 32);
        output.Begin();
        snprintf(name, sizeof(name), "butterfly%d.mlf", species);
        ok = ok && AddModel(output, name, MakeButterfly(species));
    }

    for (int frame = 0; frame < kFlareFrames && ok; ++frame) {
        output.Begin();
        char name[64];
        snprintf(name, sizeof(name), "Lens Flares\\sun%d.tga", frame);
        ok = output.AddImage(name, PaintFlareFrame(frame, 128), 8);
    }
    output.Begin();
    ok = ok && AddFlare(output);

    output.Begin();
    ok = ok && output.AddBytes("Data\\Music\\soundtrack.mp3", MakeSoundtrack(seed + 500));
    return ok;
}

bool MakeReferenceLayer(CContentOutput& output, unsigned seed) {
    // One textured layer over the whole window, the way the art budget was
    // measured: a 256 x 256 texture, mipmapped, on a quad in front of the
    // camera wider than any window. Everything else is a speck out of sight.
    bool ok = true;
    CPicture picture(256, 256);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            float n = 0.5f + 0.5f * Fbm2(float(x) / 32.0f, float(y) / 32.0f, seed, 4, 0.5f, 8, 8);
            picture.At(x, y) = Mix(Rgb(0x5f8f3a), Rgb(0xa9c6e2), n);
        }
    }
    output.Begin();
    ok = ok && output.AddImage("layer.tga", picture, 24);

    SWriterModel layer;
    layer.frames.resize(1);
    const float distance = 50.0f, t = SGardenView::HalfHeight(16.0f / 9.0f);
    const float corners[4][2] = {{-1.2f, -1.2f}, {1.2f, -1.2f}, {1.2f, 1.2f}, {-1.2f, 1.2f}};
    for (const auto& c : corners) {
        CVector3 eye(c[0] * 16.0f / 9.0f * t * distance, c[1] * t * distance, -distance);
        CVector3 p = SGardenView::Position() + SGardenView::EyeDirectionToWorld(eye);
        layer.frames[0].push_back(SWriterPoint{p.x, p.y, p.z});
        layer.texCoords.push_back(SWriterCoord{(c[0] + 1.2f) / 2.4f * 4.0f, (c[1] + 1.2f) / 2.4f * 3.0f});
    }
    AddQuad(layer, 0, 1, 2, 3);
    layer.groups.push_back(SWriterGroup{0, 2});
    SWriterShader shader;
    SWriterLayer textured;
    textured.texture = "layer.tga";
    textured.flags = kWriterLayerMipmaps;
    textured.wrap = 1;
    shader.layers.push_back(textured);
    layer.shaders.push_back(shader);
    output.Begin();
    ok = ok && AddModel(output, "floor.mlf", layer);

    // A tiny triangle far behind the camera for every other model.
    SWriterModel speck;
    speck.frames.resize(1);
    speck.frames[0] = {SWriterPoint{0, -500, 0}, SWriterPoint{0.01f, -500, 0}, SWriterPoint{0, -500, 0.01f}};
    speck.texCoords = {SWriterCoord{0, 0}, SWriterCoord{1, 0}, SWriterCoord{0, 1}};
    speck.faces.push_back(SWriterFace{{0, 1, 2}, {0, 1, 2}});
    speck.groups.push_back(SWriterGroup{0, 1});
    speck.shaders.push_back(shader);
    SWriterModel animated = speck;
    animated.animated = true;
    animated.framesPerSecond = 1.0f;
    for (const char* name : {"sky_1.mlf", "sky_0.mlf"}) {
        output.Begin();
        ok = ok && AddModel(output, name, speck);
    }
    output.Begin();
    ok = ok && AddModel(output, "grass.mlf", animated);
    for (int species = 0; species < kSpeciesCount && ok; ++species) {
        char name[64];
        snprintf(name, sizeof(name), "butterfly%d.mlf", species);
        output.Begin();
        ok = AddModel(output, name, animated);
    }
    output.Begin();
    ok = ok && output.AddBytes("Data\\Music\\soundtrack.mp3", MakeSoundtrack(seed + 500));
    return ok;
}
