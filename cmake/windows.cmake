# The Windows build: zandrel.exe on the Console API, cross-compiled with
# cmake/mingw-w64-x86_64.cmake. The layers and the programs are the Linux build's, with windows/ as
# the system's layer; the unit tests of the layers that apply (the platform-free ones and the
# Windows layer's own), the screen and terminal tests, and the end-to-end tests run under wine
# through ctest.

# Unicode Win32 calls, Windows 7 and later, and no min/max macros.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)

# Every program's PE timestamp is SOURCE_DATE_EPOCH, by default the last commit's time, so that two
# builds of one commit give the same bytes (the linker reads the variable at link time).
set(CMAKE_CXX_LINKER_LAUNCHER sh ${PROJECT_SOURCE_DIR}/cmake/windows/link_at_epoch.sh ${PROJECT_SOURCE_DIR})

find_package(Threads REQUIRED)
include(cmake/layers.cmake)
include(cmake/program.cmake)

# The package: `cpack -G ZIP` in the build folder.
include(cmake/windows/package.cmake)

# The benchmarks' Windows yardstick.
include(cmake/windows/bench.cmake)

set(ZANDREL_TESTS ON CACHE STRING "Build the tests")
if(NOT ZANDREL_TESTS)
  return()
endif()
if(NOT ZANDREL_WINE)
  message(FATAL_ERROR "The Windows build's tests run under wine, which is not installed: install it "
    "(scripts/install-deps.sh) or configure with -DZANDREL_TESTS=OFF")
endif()
enable_testing()

# GoogleTest from Debian's source package, compiled for Windows with the rest. Each test program
# is listed from its binary under wine at build time; each test then runs under wine.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

# The Linux build's programs that the comparisons and the sound capture use, when built.
set(ZANDREL_LINUX_BUILD "" CACHE PATH "A Linux build folder of this tree (zandrel, farewell_analyser)")

# The tests, one fragment per subject: the test programs shared with the Linux build (the layers'
# unit tests, with windows/ as the system's layer; the screens and the program on fakes; the
# terminal layer), then the Windows end-to-end tests: the scripted runs, the sound, MIDI, the console
# and the package.
include(cmake/tests/test_programs.cmake)
include(cmake/tests/layers.cmake)
include(cmake/tests/every_test_built.cmake)
include(cmake/windows/scripted_runs.cmake)
include(cmake/windows/sound.cmake)
include(cmake/windows/midi.cmake)
include(cmake/windows/console_e2e.cmake)
include(cmake/windows/package_test.cmake)
