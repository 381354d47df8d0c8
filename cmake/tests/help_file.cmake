# The help file of the source tree, which a run in the source folder opens, is the build folder's
# byte for byte, whose first line cmake/program.cmake writes with the project's version.
if(NOT ZANDREL_TESTS)
  return()
endif()

add_test(NAME help_file.version
  COMMAND ${CMAKE_COMMAND} -E compare_files ${PROJECT_SOURCE_DIR}/ZANDREL.TXT ${ZANDREL_HELP_FILE})
set_tests_properties(help_file.version PROPERTIES TIMEOUT 30 LABELS install)
