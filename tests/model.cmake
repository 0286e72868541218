# Model tests write their models with the model writer library (through the
# shared test support) and run the zmodel tool.
if(TARGET zmodel_writer)
  target_link_libraries(test_support PUBLIC zmodel_writer)
endif()
foreach(test model_writer_test model_test model_render_test model_manager_test static_backdrop_test)
  if(TARGET ${test} AND TARGET zmodel)
    add_dependencies(${test} zmodel)
  endif()
endforeach()
