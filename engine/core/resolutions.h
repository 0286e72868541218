#pragma once
// The resolution table: the names that "v_resolutin" takes and the settings
// file stores by index, with their sizes. Row 9 is the child window's mode,
// which no name chooses.

#include <cstdint>

struct SResolutionRow {
    const char* name;
    int32_t     width;
    int32_t     height;
};

constexpr int kResolutionRowCount = 10;
constexpr int kNamedResolutionCount = 9;   // rows a name can choose
constexpr int kDefaultResolutionRow = 4;   // "800x600"
constexpr SResolutionRow kResolutionRows[kResolutionRowCount] = {
    {"320x240", 320, 240},     {"400x300", 400, 300},     {"512x384", 512, 384},
    {"640x480", 640, 480},     {"800x600", 800, 600},     {"1024x768", 1024, 768},
    {"1280x1024", 1280, 1024}, {"1600x1200", 1600, 1200}, {"2048x1536", 2048, 1536},
    {"child_mode", 0, 0},
};
