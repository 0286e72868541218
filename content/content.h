#pragma once
// The garden's content generator: shared types.
//
// Pictures are painted in floating point (sRGB values 0..1 with straight
// alpha) and handed to the engine's image writers; meshes are built straight
// into the model writer's record.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "tools/model/model_writer.h"

struct SRGBA {
    float r, g, b, a;
};

SRGBA Rgb(uint32_t hex, float alpha = 1.0f);   // 0xRRGGBB
SRGBA Mix(const SRGBA& a, const SRGBA& b, float t);
SRGBA Scale(const SRGBA& c, float k);          // colour only, alpha kept

class CPicture {
public:
    CPicture(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h), SRGBA{0, 0, 0, 0}) {}
    SRGBA&       At(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    const SRGBA& At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    // Bilinear sample at pixel coordinates (clamped).
    SRGBA        Sample(float x, float y) const;
    // "Over" compositing of c with coverage a into pixel (x, y); outside pixels are ignored.
    void         Blend(int x, int y, const SRGBA& c, float a);

    int                width, height;   // row 0 is the top of the picture
    std::vector<SRGBA> pixels;
};

// Two counter-clockwise faces a-b-c and a-c-d of existing vertices, each
// corner with the texture coordinate of the same index.
void AddQuad(SWriterModel& model, uint32_t a, uint32_t b, uint32_t c, uint32_t d);

// Where a model shows each texel of its texture: for every texel whose centre
// lies in one of its faces' texture triangles, the point of that face (in the
// model's frame) that the renderer draws the texel at. Texture coordinates
// are interpolated linearly across a face in space, so a texture painted
// through these points stays true however large the faces are.
struct STexelPoints {
    int                   width = 0, height = 0;   // row 0 is the top of the picture (v = 1)
    std::vector<CVector3> points;
    std::vector<uint8_t>  covered;

    bool            Covered(int x, int y) const { return covered[size_t(y) * size_t(width) + size_t(x)] != 0; }
    const CVector3& At(int x, int y) const { return points[size_t(y) * size_t(width) + size_t(x)]; }
};
STexelPoints MapTexels(const SWriterModel& model, int width, int height);

// The fixed camera of the garden and the projection it uses at a given aspect.
struct SGardenView {
    static constexpr float kPositionX = -1.84f, kPositionY = 12.3f, kPositionZ = 35.87f;
    static constexpr float kPitch = 1.26f, kHeading = 0.04f, kFieldOfView = 90.0f;
    static constexpr float kFar = 1000.0f;
    // Wider windows keep the height of the 4:3 opening and widen sideways up
    // to 16:9's breadth; wider still, they see 16:9's breadth cropped.
    static constexpr float kSteadyAspect = 4.0f / 3.0f, kWidestAspect = 16.0f / 9.0f;

    static CVector3 Position() { return CVector3(kPositionX, kPositionY, kPositionZ); }
    // Eye coordinates of a world point (the eye looks along -Z).
    static CVector3 ToEye(const CVector3& world);
    // World direction of an eye-space direction.
    static CVector3 EyeDirectionToWorld(const CVector3& eye);
    // Half the image width and height at distance 1 for an aspect (width / height).
    static void     Opening(float aspect, float* halfWidth, float* halfHeight);
    static float    HalfHeight(float aspect);
    // Normalised device coordinates (-1..1) of a world point; false behind the eye.
    static bool     Project(const CVector3& world, float aspect, float& ndcX, float& ndcY);
    // World direction of the ray through normalised device coordinates.
    static CVector3 Ray(float ndcX, float ndcY, float aspect);
};

// The sun as the flare and the sky see it: a world direction.
inline CVector3 SunDirection() { return CVector3(5, 83, -17).Normalized(); }

// Files made by the generator, in the order they were made.
struct SGeneratedFile {
    std::string          name;    // Data\...
    std::vector<uint8_t> bytes;
};
