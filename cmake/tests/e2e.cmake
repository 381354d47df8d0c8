# End-to-end tests: the real binary under a pseudo-terminal, its screen read back through libvterm.
# The harness and the paths of the programs serve the benchmarks that start them too (cmake/bench.cmake).

if(NOT (ZANDREL_TESTS OR ZANDREL_BENCH))
  return()
endif()

if(NOT TARGET PkgConfig::VTERM)
  pkg_check_modules(VTERM REQUIRED IMPORTED_TARGET vterm)
endif()

add_library(zandrel_terminal_harness STATIC tests/e2e/support/terminal_harness.cpp)
target_include_directories(zandrel_terminal_harness PUBLIC ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(zandrel_terminal_harness PUBLIC PkgConfig::VTERM)

# Where the programs under test are, for the tests and benchmarks that start them.
function(zandrel_add_binary_paths target)
  target_compile_definitions(${target} PRIVATE
    ZANDREL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(TARGET zandrel)
    target_compile_definitions(${target} PRIVATE ZANDREL_BINARY="$<TARGET_FILE:zandrel>")
    add_dependencies(${target} zandrel)
  endif()
  if(TARGET zandrel-command)
    target_compile_definitions(${target} PRIVATE
      ZANDREL_COMMAND_BINARY="$<TARGET_FILE:zandrel-command>")
    add_dependencies(${target} zandrel-command)
  endif()
endfunction()

if(ZANDREL_TESTS)
  # Every tests/e2e/*_test.cpp joins the one end-to-end binary, but the MIDI tests (midi_*_test.cpp),
  # which have a program of their own.
  file(GLOB ZANDREL_E2E_TESTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/e2e/*_test.cpp)
  list(FILTER ZANDREL_E2E_TESTS EXCLUDE REGEX "/midi_[^/]*_test\\.cpp$")
  add_executable(zandrel_e2e_tests ${ZANDREL_E2E_TESTS})
  # The scripted runs check RESULTS.TXT against the exact references; the command line's answer
  # to --version against the project's version.
  target_link_libraries(zandrel_e2e_tests PRIVATE zandrel_terminal_harness zandrel_reference
    GTest::gtest_main GTest::gmock)
  target_compile_definitions(zandrel_e2e_tests PRIVATE ZANDREL_VERSION="${PROJECT_VERSION}")
  zandrel_add_binary_paths(zandrel_e2e_tests)
  gtest_discover_tests(zandrel_e2e_tests
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 60 LABELS e2e)

  # The MIDI tests, each on a private JACK server with its own client. One server runs at a time
  # (tests/e2e/support/jack_fixture.cpp), so ctest runs them one after another (the resource lock
  # jack) rather than letting them queue inside their time limits.
  pkg_check_modules(JACK REQUIRED IMPORTED_TARGET jack)
  file(GLOB ZANDREL_MIDI_E2E_TESTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/e2e/midi_*_test.cpp)
  add_executable(zandrel_midi_e2e_tests ${ZANDREL_MIDI_E2E_TESTS} tests/e2e/support/jack_fixture.cpp)
  target_link_libraries(zandrel_midi_e2e_tests PRIVATE zandrel_terminal_harness zandrel_reference
    PkgConfig::JACK GTest::gtest_main GTest::gmock)
  zandrel_add_binary_paths(zandrel_midi_e2e_tests)
  # Loaded into zandrel by a test to make its JACK cycles late; never installed.
  add_library(zandrel_slow_jack_cycles MODULE tests/e2e/support/slow_jack_cycles.cpp)
  target_include_directories(zandrel_slow_jack_cycles PRIVATE ${JACK_INCLUDE_DIRS})
  target_compile_definitions(zandrel_midi_e2e_tests PRIVATE
    SLOW_JACK_CYCLES="$<TARGET_FILE:zandrel_slow_jack_cycles>")
  add_dependencies(zandrel_midi_e2e_tests zandrel_slow_jack_cycles)
  gtest_discover_tests(zandrel_midi_e2e_tests
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120 RESOURCE_LOCK jack LABELS e2e-midi)
endif()
