# The Linux backend (engine/platform/linux): X11 through SDL2 and Xlib, GLX,
# Wayland with EGL, RandR, GTK 3 and libav* opened on first use, POSIX.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(SDL2MIXER REQUIRED IMPORTED_TARGET SDL2_mixer)
pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11 xext xrandr)
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(AV REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libavutil)
pkg_check_modules(WAYLAND REQUIRED IMPORTED_TARGET wayland-client wayland-egl egl xkbcommon)
pkg_get_variable(WAYLAND_SCANNER wayland-scanner wayland_scanner)
find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX)
find_package(JPEG REQUIRED)
find_package(Threads REQUIRED)

# The Wayland protocols spoken beyond the core one: their client glue is made
# from the XML descriptions in engine/platform/linux/protocols at build time.
set(WAYLAND_GLUE_DIR ${CMAKE_BINARY_DIR}/wayland)
set(WAYLAND_GLUE)
foreach(protocol wlr-layer-shell-unstable-v1)
  set(xml ${CMAKE_SOURCE_DIR}/engine/platform/linux/protocols/${protocol}.xml)
  add_custom_command(
    OUTPUT ${WAYLAND_GLUE_DIR}/${protocol}-client-protocol.h ${WAYLAND_GLUE_DIR}/${protocol}-protocol.c
    COMMAND ${CMAKE_COMMAND} -E make_directory ${WAYLAND_GLUE_DIR}
    COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${WAYLAND_GLUE_DIR}/${protocol}-client-protocol.h
    COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${WAYLAND_GLUE_DIR}/${protocol}-protocol.c
    DEPENDS ${xml}
    VERBATIM)
  list(APPEND WAYLAND_GLUE ${WAYLAND_GLUE_DIR}/${protocol}-client-protocol.h ${WAYLAND_GLUE_DIR}/${protocol}-protocol.c)
endforeach()

# The backend of the platform, and what every backend shares (engine/platform/*.cpp).
file(GLOB PLATFORM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/engine/platform/linux/*.cpp ${CMAKE_SOURCE_DIR}/engine/platform/*.cpp)
add_library(zephra_platform STATIC ${PLATFORM_SOURCES} ${WAYLAND_GLUE})
target_include_directories(zephra_platform PRIVATE ${WAYLAND_GLUE_DIR})
target_link_libraries(zephra_platform
  PUBLIC zephra_base
  PRIVATE PkgConfig::SDL2 PkgConfig::MPG123 PkgConfig::X11 PkgConfig::WAYLAND
          OpenGL::GLX OpenGL::GL Threads::Threads ${CMAKE_DL_LIBS})
# GTK (the dialogs), libav* (movie recording) and SDL_mixer (music other than
# MP3) are opened on first use (sys_library.h): only their headers are needed
# here, and programs that never show a dialog, record a movie or play such
# music never load them.
target_include_directories(zephra_platform SYSTEM PRIVATE ${GTK3_INCLUDE_DIRS} ${AV_INCLUDE_DIRS}
                           ${SDL2MIXER_INCLUDE_DIRS})
target_compile_options(zephra_platform PRIVATE ${GTK3_CFLAGS_OTHER} ${AV_CFLAGS_OTHER})

set(ZEPHRA_GL OpenGL::GL)
# Every backend file is here, so the programs link.
set(LUMERIA_HAS_WINDOW TRUE)
