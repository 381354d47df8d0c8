# The tests of the screens and the program on the fakes of tests/support/ (an in-memory results
# store, a recording interpreter, scripted keys), in both builds: linked with those layers and
# the ones below them, no system's layer.
if(NOT ZANDREL_TESTS)
  return()
endif()

zandrel_test_program(zandrel_screen_tests
  SOURCES ${PROJECT_SOURCE_DIR}/tests/unit/exit_sequence_test.cpp ${PROJECT_SOURCE_DIR}/tests/unit/file_actions_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/unit/program_test.cpp ${PROJECT_SOURCE_DIR}/tests/unit/results_log_test.cpp
  LINKS zandrel_program)
