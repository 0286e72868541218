// The view frustum; see frustum.h for the contract.
#include "engine/render/frustum.h"

void CFrustum::Build(const CMatrix& projection, const CMatrix& view) {
    // Both matrices are stored transposed (OpenGL's order), so view * projection
    // here is the transpose of the clip matrix projection * view: its column c
    // (m[c], m[4 + c], m[8 + c], m[12 + c]) is the clip matrix's row c.
    const CMatrix product = view * projection;
    const float*  m = product.m;
    planes[kRight] = CPlane(m[3] - m[0], m[7] - m[4], m[11] - m[8], m[15] - m[12]);
    planes[kLeft] = CPlane(m[3] + m[0], m[7] + m[4], m[11] + m[8], m[15] + m[12]);
    planes[kBottom] = CPlane(m[3] + m[1], m[7] + m[5], m[11] + m[9], m[15] + m[13]);
    planes[kTop] = CPlane(m[3] - m[1], m[7] - m[5], m[11] - m[9], m[15] - m[13]);
    planes[kFar] = CPlane(m[3] - m[2], m[7] - m[6], m[11] - m[10], m[15] - m[14]);
    planes[kNear] = CPlane(m[3] + m[2], m[7] + m[6], m[11] + m[10], m[15] + m[14]);
}
