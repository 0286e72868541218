# The pack tests run the zpak tool that they test.
if(TARGET zpak AND TARGET pack_test)
  add_dependencies(pack_test zpak)
endif()
