/*
 * Colour helpers, picture sampling and compositing, texel-to-surface mapping and the garden
 * camera's projection. MapTexels rasterises each face's texture triangle to record which model
 * point every texel lands on, so painters can work in space. SGardenView turns world points into
 * eye space by translating to the camera and rotating by heading then pitch; Project and Ray are
 * inverses through the same opening, so a point projected and then cast back lies on the returned
 * ray.
 */
#include <algorithm>
#include <cmath>

#include "content/content.h"

#include "engine/scene/camera.h"

// Each channel byte is divided by 255, e.g. 0x5f8f3a gives r = 95/255 ≈ 0.37.
SRGBA Rgb(uint32_t hex, float alpha) {
    return SRGBA{float((hex >> 16) & 255) / 255.0f, float((hex >> 8) & 255) / 255.0f, float(hex & 255) / 255.0f, alpha};
}

SRGBA Mix(const SRGBA& a, const SRGBA& b, float t) {
    return SRGBA{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

SRGBA Scale(const SRGBA& c, float k) { return SRGBA{c.r * k, c.g * k, c.b * k, c.a}; }

SRGBA CPicture::Sample(float x, float y) const {
    // The half-pixel shift puts pixel centres at x + 0.5, so x = 1.0 samples pixel 0 and pixel 1
    // half and half. The picture must be at least 1 x 1.
    x = std::fmin(std::fmax(x - 0.5f, 0.0f), float(width - 1));
    y = std::fmin(std::fmax(y - 0.5f, 0.0f), float(height - 1));
    int x0 = int(x), y0 = int(y);
    // On the last row or column the neighbour is the pixel itself, so clamped edges repeat.
    int x1 = x0 + 1 < width ? x0 + 1 : x0, y1 = y0 + 1 < height ? y0 + 1 : y0;
    float fx = x - float(x0), fy = y - float(y0);
    return Mix(Mix(At(x0, y0), At(x1, y0), fx), Mix(At(x0, y1), At(x1, y1), fx), fy);
}

void CPicture::Blend(int x, int y, const SRGBA& c, float a) {
    if (x < 0 || y < 0 || x >= width || y >= height || a <= 0) return;
    SRGBA& d = At(x, y);
    // Straight alpha: colours are weighted by their alpha and divided by the result's, so a = 1
    // replaces the pixel and a = 0.5 over an opaque pixel averages the two.
    float outA = a + d.a * (1 - a);
    if (outA <= 0) return;
    d.r = (c.r * a + d.r * d.a * (1 - a)) / outA;
    d.g = (c.g * a + d.g * d.a * (1 - a)) / outA;
    d.b = (c.b * a + d.b * d.a * (1 - a)) / outA;
    d.a = outA;
}

void AddQuad(SWriterModel& model, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    model.faces.push_back(SWriterFace{{a, b, c}, {a, b, c}});
    model.faces.push_back(SWriterFace{{a, c, d}, {a, c, d}});
}

STexelPoints MapTexels(const SWriterModel& model, int width, int height) {
    STexelPoints map;
    map.width = width;
    map.height = height;
    map.points.assign(size_t(width) * size_t(height), CVector3(0, 0, 0));
    map.covered.assign(map.points.size(), 0);
    const std::vector<SWriterPoint>& frame = model.frames[0];
    for (const SWriterFace& face : model.faces) {
        float u[3], v[3];
        CVector3 p[3];
        for (int k = 0; k < 3; ++k) {
            u[k] = model.texCoords[face.coord[k]].u * float(width);
            // v is flipped so that v = 1 maps to row 0.
            v[k] = (1.0f - model.texCoords[face.coord[k]].v) * float(height);
            const SWriterPoint& q = frame[face.vertex[k]];
            p[k] = CVector3(q.x, q.y, q.z);
        }
        // Twice the signed texel-space area; degenerate triangles are skipped, which keeps the
        // divisions below finite.
        const float d = (u[1] - u[0]) * (v[2] - v[0]) - (u[2] - u[0]) * (v[1] - v[0]);
        if (std::fabs(d) < 1e-9f) continue;
        const int x0 = std::max(0, int(std::floor(std::min({u[0], u[1], u[2]})))),
                  x1 = std::min(width - 1, int(std::ceil(std::max({u[0], u[1], u[2]})))),
                  y0 = std::max(0, int(std::floor(std::min({v[0], v[1], v[2]})))),
                  y1 = std::min(height - 1, int(std::ceil(std::max({v[0], v[1], v[2]}))));
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                const float cu = float(x) + 0.5f, cv = float(y) + 0.5f;
                const float b1 = ((cu - u[0]) * (v[2] - v[0]) - (u[2] - u[0]) * (cv - v[0])) / d;
                const float b2 = ((u[1] - u[0]) * (cv - v[0]) - (cu - u[0]) * (v[1] - v[0])) / d;
                const float b0 = 1.0f - b1 - b2;
                // A small tolerance lets texels whose centres lie on an edge shared by two faces
                // count for one of them. Where texture triangles overlap, the face listed later
                // wins.
                const float edge = -1e-4f;
                if (b0 < edge || b1 < edge || b2 < edge) continue;
                const size_t at = size_t(y) * size_t(width) + size_t(x);
                map.points[at] = p[0] * b0 + p[1] * b1 + p[2] * b2;
                map.covered[at] = 1;
            }
        }
    }
    return map;
}

CVector3 SGardenView::ToEye(const CVector3& world) {
    CVector3 p = world - Position();
    float ch = std::cos(kHeading), sh = std::sin(kHeading);
    CVector3 q(p.x * ch - p.y * sh, p.x * sh + p.y * ch, p.z);   // RotationZ(heading)
    float cp = std::cos(-kPitch), sp = std::sin(-kPitch);
    // Heading rotation about Z comes first, then the negative pitch about X; EyeDirectionToWorld
    // applies the inverse rotations in reverse order.
    return CVector3(q.x, q.y * cp - q.z * sp, q.y * sp + q.z * cp);   // RotationX(-pitch)
}

CVector3 SGardenView::EyeDirectionToWorld(const CVector3& eye) {
    float cp = std::cos(kPitch), sp = std::sin(kPitch);
    CVector3 q(eye.x, eye.y * cp - eye.z * sp, eye.y * sp + eye.z * cp);   // RotationX(pitch)
    float ch = std::cos(-kHeading), sh = std::sin(-kHeading);
    return CVector3(q.x * ch - q.y * sh, q.x * sh + q.y * ch, q.z);       // RotationZ(-heading)
}

void SGardenView::Opening(float aspect, float* halfWidth, float* halfHeight) {
    CCamera::Opening(aspect, kFieldOfView, kWidestAspect, kSteadyAspect, halfWidth, halfHeight);
}

float SGardenView::HalfHeight(float aspect) {
    float w = 0.0f, h = 0.0f;
    Opening(aspect, &w, &h);
    return h;
}

bool SGardenView::Project(const CVector3& world, float aspect, float& ndcX, float& ndcY) {
    CVector3 e = ToEye(world);
    // Points at or behind the eye plane have no projection; the small margin keeps the division by
    // -e.z away from zero.
    if (e.z > -1e-4f) return false;
    float w = 0.0f, h = 0.0f;
    Opening(aspect, &w, &h);
    ndcX = e.x / -e.z / w;
    ndcY = e.y / -e.z / h;
    return true;
}

CVector3 SGardenView::Ray(float ndcX, float ndcY, float aspect) {
    float w = 0.0f, h = 0.0f;
    Opening(aspect, &w, &h);
    // The eye-space point at depth 1 that Project would map to these coordinates, turned into a
    // world direction.
    return EyeDirectionToWorld(CVector3(ndcX * w, ndcY * h, -1.0f)).Normalized();
}
