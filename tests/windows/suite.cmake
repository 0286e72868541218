# The tests of the Windows build, cross-built with MinGW-w64 and run by ctest
# under Wine: every program through wine_session.sh, which keeps one Wine
# prefix inside the build folder, one wineserver and one virtual display for
# the whole ctest run (the fixture tests wine_session_start and
# wine_session_stop bring them up and down).
#
# The engine's tests that need nothing of the platform but what every
# backend gives run here as they are; tests of X11, Wayland, GTK, SDL or of
# POSIX processes stay in the Linux suite.

# GoogleTest, built for MinGW-w64 from Debian's source package (googletest).
set(LUMERIA_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources, built with the tests")
if(NOT EXISTS ${LUMERIA_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest's sources are not in ${LUMERIA_GOOGLETEST_SOURCE} (install googletest)")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(${LUMERIA_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

set(WINE_STATE ${CMAKE_BINARY_DIR}/wine)
set(WINE_SESSION ${CMAKE_CURRENT_SOURCE_DIR}/windows/wine_session.sh)

# The shared set-up that builds for Windows.
add_library(test_support STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/support/core_managers.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/gl_fixture.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/model_world.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/render_world.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/run_program.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/scratch_folder.cpp)
target_link_libraries(test_support PUBLIC lumeria_app GTest::gtest)
target_compile_definitions(test_support PUBLIC
  LUMERIA_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
  LUMERIA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
foreach(writer zmodel_writer zflare_writer)
  if(TARGET ${writer})
    target_link_libraries(test_support PUBLIC ${writer})
  endif()
endforeach()

# The tests that run here: the engine's own, then the Windows backend's.
set(WINDOWS_TESTS
  math_test polygon_test timer_test image_test image_formats_test octree_test
  memory_manager_test file_test pack_test
  platform_files_test)
if(LUMERIA_HAS_WINDOW)
  # Tests that draw need the Win32 window, and so do the Windows backend's
  # own tests (tests/windows/*_test.cpp).
  list(APPEND WINDOWS_TESTS butterfly_test camera_test config_test model_test model_manager_test)
  file(GLOB backend_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/windows/*_test.cpp)
  foreach(src ${backend_tests})
    get_filename_component(name ${src} NAME_WE)
    list(APPEND WINDOWS_TESTS ${name})
  endforeach()
endif()

# Programs that the Windows checks run beside the one under test
# (tests/windows/*_helper.cpp), each a plain Win32 program.
file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/windows/*_helper.cpp)
set(WINDOWS_HELPERS)
foreach(src ${helpers})
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  target_link_libraries(${name} PRIVATE user32 gdi32)
  list(APPEND WINDOWS_HELPERS ${name})
endforeach()

# Cases that need Linux's own tools stay out: ImageMagick and cjpeg as the
# reference decoders, and zimg run through a POSIX shell.
set(image_formats_test_FILTER
  "-ZimgTest.*:*ImageMagick*:*FromCjpeg*:ImageFormatsTest.JPEGCorruptOrEmptyIsAnIncorrectFormat:ImageFormatsTest.ReadsThroughPackFiles")

add_test(NAME wine_session_start COMMAND ${WINE_SESSION} start ${WINE_STATE})
add_test(NAME wine_session_stop COMMAND ${WINE_SESSION} stop ${WINE_STATE})
set_tests_properties(wine_session_start PROPERTIES FIXTURES_SETUP wine_session TIMEOUT 180)
set_tests_properties(wine_session_stop PROPERTIES FIXTURES_CLEANUP wine_session)

foreach(name ${WINDOWS_TESTS})
  set(src ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  if(NOT EXISTS ${src})
    set(src ${CMAKE_CURRENT_SOURCE_DIR}/windows/${name}.cpp)
  endif()
  add_executable(${name} ${src})
  target_link_libraries(${name} PRIVATE test_support GTest::gtest_main GTest::gmock)
  if(name STREQUAL "pack_test" AND TARGET zpak)
    add_dependencies(${name} zpak)   # it runs zpak
  endif()
  # One ctest test per program: each start under Wine costs more than its cases.
  set(arguments)
  if(${name}_FILTER)
    set(arguments --gtest_filter=${${name}_FILTER})
  endif()
  add_test(NAME win_${name} COMMAND ${WINE_SESSION} run ${WINE_STATE} $<TARGET_FILE:${name}> ${arguments})
  set_tests_properties(win_${name} PROPERTIES FIXTURES_REQUIRED wine_session TIMEOUT 300
                       ENVIRONMENT "GTEST_COLOR=no")
endforeach()

# Lumeria.scr end to end under Wine beside the Linux program (the same frame,
# full screen and its exit, the preview, the error boxes): it needs a Linux
# build's bin/ folder, which scripts/test.sh names in LUMERIA_LINUX_BIN.
set(LUMERIA_LINUX_BIN "" CACHE PATH "The bin/ folder of a Linux build, for the end-to-end checks under Wine")
set(END_TO_END ${CMAKE_CURRENT_SOURCE_DIR}/windows/end_to_end.sh)
if(LUMERIA_HAS_WINDOW AND LUMERIA_LINUX_BIN AND EXISTS ${END_TO_END})
  add_test(NAME win_end_to_end
           COMMAND ${END_TO_END} ${LUMERIA_LINUX_BIN} ${CMAKE_RUNTIME_OUTPUT_DIRECTORY} ${CMAKE_BINARY_DIR}/end_to_end)
  # Its input must not compete with other programs for the processor.
  set_tests_properties(win_end_to_end PROPERTIES RUN_SERIAL TRUE TIMEOUT 900)
endif()
