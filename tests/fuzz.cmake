# The fuzz harnesses of the file readers, built with a plain main that feeds
# them the files named on its command line, so that a test can run them on
# their seeds without libFuzzer.
foreach(name igf_fuzz jpeg_fuzz tga_fuzz shader_fuzz lens_flare_fuzz)
  add_executable(${name}_replay ${CMAKE_SOURCE_DIR}/fuzz/${name}.cpp ${CMAKE_CURRENT_SOURCE_DIR}/programs/fuzz_replay.cpp)
  target_link_libraries(${name}_replay PRIVATE lumeria_app)
endforeach()
