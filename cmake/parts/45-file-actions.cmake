# File actions: the interpreter layer is built with the program, and the unit tests run it.
if(TARGET zandrel-command)
  add_dependencies(zandrel zandrel-command)
  if(ZANDREL_TESTS)
    target_compile_definitions(zandrel_unit_tests PRIVATE ZANDREL_COMMAND_PATH="$<TARGET_FILE:zandrel-command>")
    add_dependencies(zandrel_unit_tests zandrel-command)
  endif()
endif()
