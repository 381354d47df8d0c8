# The Windows build: zandrel.exe on the Console API, cross-compiled with
# cmake/mingw-w64-x86_64.cmake. The layers are the Linux build's, with windows/ as the system's
# layer; the unit tests (the platform-neutral ones and the Windows layer's own) and the end-to-end
# tests run under wine through ctest.

# Unicode Win32 calls, Windows 7 and later, and no min/max macros.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)

find_package(Threads REQUIRED)
include(cmake/layers.cmake)

# The command line's answers (usage, version), as in the Linux build; the help file's installed
# copy lies beside zandrel.exe.
set(ZANDREL_BIN_TO_LIBEXEC ".")
set(ZANDREL_BIN_TO_DATA ".")
configure_file(${PROJECT_SOURCE_DIR}/cmake/build_configuration.hpp.in
  ${PROJECT_BINARY_DIR}/generated/build_configuration.hpp @ONLY)
zandrel_layer_root(main ZANDREL_MAIN_ROOT)
target_include_directories(zandrel PRIVATE ${ZANDREL_MAIN_ROOT} ${PROJECT_BINARY_DIR}/generated)
target_sources(zandrel PRIVATE ${PROJECT_SOURCE_DIR}/src/main/command_line.cpp)
configure_file(${PROJECT_SOURCE_DIR}/ZANDREL.TXT ${PROJECT_BINARY_DIR}/ZANDREL.TXT COPYONLY)

# The Windows logging benchmark's yardstick, timed against zandrel.exe by
# bench/windows_record_bench.sh.
option(ZANDREL_BENCH "Build the benchmarks" OFF)
if(ZANDREL_BENCH)
  add_executable(windows_record_loop ${PROJECT_SOURCE_DIR}/bench/windows_record_loop.cpp)
  target_link_options(windows_record_loop PRIVATE -municode)
endif()

set(ZANDREL_TESTS ON CACHE STRING "Build the tests")
if(NOT ZANDREL_TESTS)
  return()
endif()
enable_testing()

# GoogleTest from Debian's source package, compiled for Windows with the rest.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

# The unit tests of the layers below the system's, and the Windows layer's own. The number tests
# run without their comparisons against the exact GMP references (Debian builds no GMP for
# Windows); the scripted runs compare those numbers with the Linux build's instead. Left out, as
# they test the POSIX layer or need it: command_layer, command_runner, exit_sequence, file_actions,
# frame_renderer, key_decoder, program, results_file, results_log, terminal_display,
# terminal_keyboard, tone_generator.
set(ZANDREL_WINDOWS_UNIT_TESTS
  tests/unit/console_test.cpp tests/unit/cp437_test.cpp tests/unit/line_editor_test.cpp
  tests/unit/number_format_test.cpp tests/unit/number_parse_test.cpp
  tests/unit/screen_model_test.cpp tests/unit/value_arithmetic_test.cpp)
file(GLOB ZANDREL_WINDOWS_OWN_TESTS CONFIGURE_DEPENDS tests/windows/*_test.cpp)
add_executable(zandrel_unit_tests ${ZANDREL_WINDOWS_UNIT_TESTS} ${ZANDREL_WINDOWS_OWN_TESTS})
target_include_directories(zandrel_unit_tests PRIVATE tests)
target_compile_definitions(zandrel_unit_tests PRIVATE ZANDREL_WITHOUT_GMP)
target_link_libraries(zandrel_unit_tests PRIVATE zandrel_core GTest::gtest_main GTest::gmock)
# Listed from the test binary under wine at build time; each test then runs under wine.
gtest_discover_tests(zandrel_unit_tests DISCOVERY_TIMEOUT 120 PROPERTIES LABELS windows)

# The Linux build's programs that the comparisons and the sound capture use, when built.
set(ZANDREL_LINUX_BUILD "" CACHE PATH "A Linux build folder of this tree (zandrel, farewell_analyser)")

# Build steps of the Windows end-to-end tests, one fragment per subject.
file(GLOB ZANDREL_WINDOWS_CMAKE_PARTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/windows/*.cmake)
list(SORT ZANDREL_WINDOWS_CMAKE_PARTS)
foreach(part IN LISTS ZANDREL_WINDOWS_CMAKE_PARTS)
  include(${part})
endforeach()
