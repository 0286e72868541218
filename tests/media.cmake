# A small program that plays music through the engine, for tests that watch it
# from outside; the music tests also pack their soundtrack with the zpak tool.
add_executable(play_music ${CMAKE_CURRENT_SOURCE_DIR}/programs/play_music.cpp)
target_link_libraries(play_music PRIVATE zephra)
if(TARGET music_player_test)
  add_dependencies(music_player_test play_music)
  if(TARGET zpak)
    add_dependencies(music_player_test zpak)
  endif()
endif()
# The flare writer's tests use its library and run the zflare tool.
if(TARGET flare_writer_test)
  target_link_libraries(flare_writer_test PRIVATE zflare_writer)
  add_dependencies(flare_writer_test zflare)
endif()
if(TARGET lens_flare_test)
  target_link_libraries(lens_flare_test PRIVATE zflare_writer)
endif()
