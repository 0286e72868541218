// The OpenGL test context; see gl_fixture.h.
#include "tests/support/gl_fixture.h"

#include "engine/render/opengl_api.h"

#include <cstdlib>
#include <ostream>

std::ostream& operator<<(std::ostream& out, const SPixel& pixel) {
    // Each channel is cast to int so that it prints as a number.
    return out << "(" << int(pixel.r) << ", " << int(pixel.g) << ", " << int(pixel.b) << ", " << int(pixel.a)
               << ")";
}

CGLContext::CGLContext() : width(0), height(0) { Sys_WindowClear(&window); }

// Open closes any earlier window first and fails early when DISPLAY is unset. Each failing step
// leaves its reason in error.
bool CGLContext::Open(int w, int h, const char* title) {
    Close();
    const char* display = getenv("DISPLAY");
    if (!display || !display[0]) {
        error = "no X display (run the tests through ctest)";
        return false;
    }
    if (!Sys_WindowStartVideo(&window)) {
        error = std::string("cannot start the video on ") + display;
        return false;
    }
    Sys_WindowSetPixelFormat(SSysPixelFormat{32, 24, 8, true});
    if (!Sys_WindowCreateTop(&window, title, w, h, SysWindowStyle::Popup, true, false) ||
        !Sys_WindowCreateContext(&window) || !Sys_WindowMakeCurrent(&window)) {
        error = "cannot make an OpenGL window and context";
        // Close tears down whatever part of the window and context was already made.
        Close();
        return false;
    }
    Sys_WindowShow(&window, false);
    width = w;
    height = h;
    glViewport(0, 0, w, h);
    glReadBuffer(GL_BACK);
    // Reading from the back buffer with a pack alignment of 1 packs rows tightly, width times 4
    // bytes each, with no padding.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    return true;
}

void CGLContext::Close() {
    Sys_WindowDestroyContext(&window);
    Sys_WindowDestroy(&window);
    Sys_WindowStopVideo(&window);
    Sys_WindowClear(&window);
    width = height = 0;
}

SPixel CGLContext::Pixel(int x, int y) const {
    SPixel pixel{};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Reads from the back buffer that Open selected, with x and y counted from the bottom-left
    // corner.
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
    return pixel;
}

std::vector<uint8_t> CGLContext::ReadAll() const {
    // Holds width times height times 4 bytes, with rows from bottom to top; an unopened context
    // has a width of 0, so the buffer is empty and no read is made.
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (!pixels.empty()) glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

CGLContext* GLTest::context = nullptr;

void GLTest::SetUpTestSuite() {
    context = new CGLContext;
    // One context serves every test of the suite. A failed Open leaves it allocated but closed, so
    // SetUp's assertion then fails each test with the context's error.
    if (!context->Open(kWidth, kHeight, "GLTest")) return;
}

void GLTest::TearDownTestSuite() {
    delete context;
    context = nullptr;
}

void GLTest::SetUp() {
    ASSERT_TRUE(context && context->IsOpen()) << (context ? context->Error() : std::string("no context"));
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The core managers take the test suite's name, so the log and configuration file carry that
    // name.
    core.Start(info ? info->test_suite_name() : "GLTest");
    glViewport(0, 0, context->Width(), context->Height());
    // OpenGL is initialized with the started managers; TearDown shuts it down before stopping
    // them.
    opengl.Initialize(&core.messages, &core.memory, &core.config);
}

void GLTest::TearDown() {
    opengl.Shutdown();
    core.Stop();
}
