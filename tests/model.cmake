# Model tests write their models with the model writer library (through the
# shared test support).
if(TARGET zmodel_writer)
  target_link_libraries(test_support PUBLIC zmodel_writer)
endif()
