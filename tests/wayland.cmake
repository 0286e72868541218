# An ordinary application window for the tests under a Wayland compositor,
# with the xdg-shell glue made from the system's protocol description.
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
set(XDG_SHELL_XML ${WAYLAND_PROTOCOLS_DIR}/stable/xdg-shell/xdg-shell.xml)
set(XDG_SHELL_GLUE_DIR ${CMAKE_CURRENT_BINARY_DIR}/xdg-shell)
add_custom_command(
  OUTPUT ${XDG_SHELL_GLUE_DIR}/xdg-shell-client-protocol.h ${XDG_SHELL_GLUE_DIR}/xdg-shell-protocol.c
  COMMAND ${CMAKE_COMMAND} -E make_directory ${XDG_SHELL_GLUE_DIR}
  COMMAND ${WAYLAND_SCANNER} client-header ${XDG_SHELL_XML} ${XDG_SHELL_GLUE_DIR}/xdg-shell-client-protocol.h
  COMMAND ${WAYLAND_SCANNER} private-code ${XDG_SHELL_XML} ${XDG_SHELL_GLUE_DIR}/xdg-shell-protocol.c
  DEPENDS ${XDG_SHELL_XML}
  VERBATIM)
add_executable(wayland_window ${CMAKE_CURRENT_SOURCE_DIR}/programs/wayland_window.cpp
               ${XDG_SHELL_GLUE_DIR}/xdg-shell-client-protocol.h ${XDG_SHELL_GLUE_DIR}/xdg-shell-protocol.c)
target_include_directories(wayland_window PRIVATE ${XDG_SHELL_GLUE_DIR})
target_link_libraries(wayland_window PRIVATE PkgConfig::WAYLAND)
