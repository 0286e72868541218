# A small program that plays music through the engine, for tests that watch
# it from outside (the programs the tests run are listed in CMakeLists.txt).
add_executable(play_music ${CMAKE_CURRENT_SOURCE_DIR}/programs/play_music.cpp)
target_link_libraries(play_music PRIVATE zephra)
# The flare tests write flare files with the writer library.
foreach(test flare_writer_test lens_flare_test)
  if(TARGET ${test})
    target_link_libraries(${test} PRIVATE zflare_writer)
  endif()
endforeach()
