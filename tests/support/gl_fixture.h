#pragma once
// A real OpenGL context for tests, and a test fixture built on it.
//
// CGLContext opens a shown top-level window of the asked size on the test's
// X server through the engine's platform layer (double-buffered, 32-bit
// colour, 24-bit depth, 8-bit stencil) and makes its context current. Pixels
// are read back from the back buffer, rows counted from the bottom.
//
// GLTest gives each test the core managers (kCoreAll, on a fresh scratch
// folder) and an initialized OpenGL subsystem on one context that the whole
// suite shares, since making a context under software rendering is slow. The
// context's state is left as the previous test left it, apart from the
// viewport, which covers the window again. Without a display the test fails.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/platform/sys_window.h"
#include "engine/render/opengl_subsystem.h"
#include "tests/support/core_managers.h"

struct SPixel {
    uint8_t r, g, b, a;
    bool operator==(const SPixel& other) const = default;
};
std::ostream& operator<<(std::ostream& out, const SPixel& pixel);

class CGLContext {
public:
    CGLContext();
    ~CGLContext() { Close(); }
    CGLContext(const CGLContext&) = delete;
    CGLContext& operator=(const CGLContext&) = delete;

    // False, with the reason in Error(), when no window or context could be made.
    bool Open(int width, int height, const char* title = "test");
    void Close();
    bool IsOpen() const { return width > 0; }
    const std::string& Error() const { return error; }

    // One pixel of the back buffer (x from the left, y from the bottom).
    SPixel Pixel(int x, int y) const;
    // The whole back buffer as RGBA rows, bottom row first.
    std::vector<uint8_t> ReadAll() const;
    void Swap() { Sys_WindowSwap(&window); }
    SysWindowId WindowId() const { return Sys_WindowGetId(&window); }

    int Width() const { return width; }
    int Height() const { return height; }

private:
    SSysWindow  window;
    int         width;
    int         height;
    std::string error;
};

class GLTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 128;
    static constexpr int kHeight = 128;

    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    static CGLContext* context;
    CCoreManagers      core;
    COpenGLSubsystem   opengl;
};
