# A small program that plays music through the engine, for tests that watch
# it from outside.
add_executable(play_music ${CMAKE_CURRENT_SOURCE_DIR}/programs/play_music.cpp)
target_link_libraries(play_music PRIVATE zephra)
# The flare tests write flare files with the writer library.
if(TARGET zflare_writer)
  target_link_libraries(test_support PUBLIC zflare_writer)
endif()
