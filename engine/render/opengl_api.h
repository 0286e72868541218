#pragma once
// The one way into OpenGL's declarations for every engine file that calls
// OpenGL: the 1.1 functions of the system's OpenGL library and the constants
// and function-pointer types of the later versions and extensions (glext.h),
// whose entry points the engine looks up at run time.
//
// On Windows, gl.h needs two calling-convention macros that windows.h would
// bring; defined here for the length of the include instead, so that no
// windows.h macro (LoadImage, near, far, min, max, ...) reaches the engine.

#if defined(_WIN32) && !(defined(WINGDIAPI) && defined(APIENTRY))
#define ZEPHRA_GL_DEFINED_WINGDIAPI
#define WINGDIAPI __declspec(dllimport)
#define APIENTRY __stdcall
#endif

#include <GL/gl.h>
#include <GL/glext.h>

#ifdef ZEPHRA_GL_DEFINED_WINGDIAPI
#undef ZEPHRA_GL_DEFINED_WINGDIAPI
#undef WINGDIAPI
#undef APIENTRY
#endif

// Newer than some systems' glext.h (the value is the registry's).
#ifndef GL_FRAMEBUFFER_FLIP_Y_MESA
#define GL_FRAMEBUFFER_FLIP_Y_MESA 0x8BBB
#endif
