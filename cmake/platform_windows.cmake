# The Windows backend (engine/platform/win32): Win32 windows and WGL, the
# display settings and gamma ramp, DirectInput 8, the kernel's files, paths,
# clock and processes, the shell. Built with MinGW-w64 (cmake/mingw-w64.cmake).
# No package of the Linux build is looked for.

# libjpeg-turbo cross-built for MinGW-w64 (scripts/windows.sh builds it from
# Debian's source into <build>/jpeg/install); another prefix can be named.
set(LUMERIA_JPEG_PREFIX ${CMAKE_BINARY_DIR}/jpeg/install CACHE PATH
    "Where libjpeg-turbo for MinGW-w64 is installed (include/, lib/libjpeg.a)")
list(APPEND CMAKE_FIND_ROOT_PATH ${LUMERIA_JPEG_PREFIX})
find_path(JPEG_INCLUDE_DIR jpeglib.h PATHS ${LUMERIA_JPEG_PREFIX}/include NO_DEFAULT_PATH)
find_library(JPEG_LIBRARY NAMES libjpeg.a jpeg PATHS ${LUMERIA_JPEG_PREFIX}/lib NO_DEFAULT_PATH)
find_package(JPEG)
if(NOT JPEG_FOUND)
  message(FATAL_ERROR "libjpeg-turbo for MinGW-w64 not found under ${LUMERIA_JPEG_PREFIX}: "
                      "scripts/windows.sh builds it there (or set LUMERIA_JPEG_PREFIX)")
endif()
find_package(Threads REQUIRED)

# Windows headers without their rarely used parts and without min/max macros;
# texts are the engine's 8-bit ones, so the A forms of the API are called.
# printf and its kin are the C99 ones (%zu, %lld), as on Linux.
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 __USE_MINGW_ANSI_STDIO=1)

# The backend of the platform, and what every backend shares (engine/platform/*.cpp).
file(GLOB PLATFORM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/engine/platform/win32/*.cpp ${CMAKE_SOURCE_DIR}/engine/platform/*.cpp)
add_library(zephra_platform STATIC ${PLATFORM_SOURCES})
target_link_libraries(zephra_platform
  PUBLIC zephra_base
  PRIVATE opengl32 gdi32 user32 kernel32 shell32 advapi32 dinput8 dxguid winmm Threads::Threads)
set(ZEPHRA_GL opengl32)

# The window and its input are the last files of the backend to arrive: until
# the window is there, the libraries and their tests build and Lumeria.scr
# waits.
if(EXISTS ${CMAKE_SOURCE_DIR}/engine/platform/win32/sys_window.cpp)
  set(LUMERIA_HAS_WINDOW TRUE)
else()
  set(LUMERIA_HAS_WINDOW FALSE)
  message(STATUS "Lumeria.scr is not built: engine/platform/win32/sys_window.cpp (the Win32 window) is missing")
endif()
