#pragma once
// Placeholder start of the engine's math header; the full library replaces it.

class CVector3 {
public:
    CVector3() {}
    CVector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    float x, y, z;
};

class CColor {
public:
    CColor() {}
    CColor(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
    float r, g, b, a;
};
