# The Windows build: zandrel.exe on the Console API, cross-compiled with
# cmake/mingw-w64-x86_64.cmake; its unit tests (the platform-neutral ones and the Windows
# platform's own) and the end-to-end tests run under wine through ctest.

# The platform-neutral code, as the Linux build compiles it.
set(ZANDREL_NEUTRAL_SOURCES
  src/console/console.cpp src/console/cp437.cpp src/console/frame_renderer.cpp
  src/console/key_decoder.cpp src/console/line_editor.cpp src/console/number_format.cpp
  src/console/number_parse.cpp src/console/screen_model.cpp
  src/conversion/conversion_screens.cpp src/conversion/results_file.cpp
  src/conversion/results_log.cpp src/conversion/value_arithmetic.cpp
  src/file_actions/file_actions.cpp
  src/menu/exit_sequence.cpp src/menu/main_menu.cpp src/menu/square_wave.cpp
  src/menu/tone_generator.cpp
  src/runtime/break_key.cpp src/runtime/program.cpp src/runtime/run_time_error.cpp
  src/runtime/system_output.cpp)
# The Windows platform beside it; main.cpp is the entry point.
file(GLOB ZANDREL_WINDOWS_SOURCES CONFIGURE_DEPENDS src/windows/*.cpp)
list(FILTER ZANDREL_WINDOWS_SOURCES EXCLUDE REGEX "/src/windows/main\\.cpp$")

# Unicode Win32 calls; 64-bit file offsets; Windows 7 and later.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _FILE_OFFSET_BITS=64
                        _WIN32_WINNT=0x0601)

add_library(zandrel_core STATIC ${ZANDREL_NEUTRAL_SOURCES} ${ZANDREL_WINDOWS_SOURCES})
target_include_directories(zandrel_core PUBLIC src)
target_link_libraries(zandrel_core PUBLIC winmm)

add_executable(zandrel src/windows/main.cpp)
target_link_libraries(zandrel PRIVATE zandrel_core)

option(ZANDREL_TESTS "Build the tests" ON)
if(NOT ZANDREL_TESTS)
  return()
endif()
enable_testing()

# GoogleTest from Debian's source package, compiled for Windows with the rest.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

# The unit tests of the platform-neutral code that need nothing of POSIX, and the Windows
# platform's own tests. The number tests run without their comparisons against the exact GMP
# references (Debian builds no GMP for Windows); the scripted runs compare those numbers with the
# Linux build's instead. Left out as POSIX-only: command_layer, command_runner, file_actions
# (shell scripts as interpreters), program and results_log (mkdtemp), results_file (mounts,
# setpriv), terminal_display and terminal_keyboard (termios, pseudo-terminals).
set(ZANDREL_WINDOWS_UNIT_TESTS
  tests/unit/console_test.cpp tests/unit/cp437_test.cpp tests/unit/exit_sequence_test.cpp
  tests/unit/frame_renderer_test.cpp tests/unit/key_decoder_test.cpp
  tests/unit/line_editor_test.cpp tests/unit/number_format_test.cpp
  tests/unit/number_parse_test.cpp tests/unit/screen_model_test.cpp
  tests/unit/tone_generator_test.cpp tests/unit/value_arithmetic_test.cpp)
file(GLOB ZANDREL_WINDOWS_OWN_TESTS CONFIGURE_DEPENDS tests/windows/*_test.cpp)
add_executable(zandrel_unit_tests ${ZANDREL_WINDOWS_UNIT_TESTS} ${ZANDREL_WINDOWS_OWN_TESTS})
target_include_directories(zandrel_unit_tests PRIVATE tests)
target_compile_definitions(zandrel_unit_tests PRIVATE ZANDREL_WITHOUT_GMP)
target_link_libraries(zandrel_unit_tests PRIVATE zandrel_core GTest::gtest_main GTest::gmock)
# Listed from the test binary under wine at build time; each test then runs under wine.
gtest_discover_tests(zandrel_unit_tests DISCOVERY_TIMEOUT 120 PROPERTIES LABELS windows)

# Build steps of the Windows end-to-end tests, one fragment per subject.
file(GLOB ZANDREL_WINDOWS_CMAKE_PARTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/windows/*.cmake)
list(SORT ZANDREL_WINDOWS_CMAKE_PARTS)
foreach(part IN LISTS ZANDREL_WINDOWS_CMAKE_PARTS)
  include(${part})
endforeach()
