# The model tests use the model writer library and run the zmodel tool.
foreach(test model_writer_test model_test model_render_test model_manager_test)
  if(TARGET ${test})
    target_link_libraries(${test} PRIVATE zmodel_writer)
    add_dependencies(${test} zmodel)
  endif()
endforeach()
