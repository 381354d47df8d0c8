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

# EDIT.COM for the systems that have none (64-bit Windows): tools\EDIT.COM beside zandrel.exe,
# which the interpreter finds on its PATH after the system's own folders. A console program (PE)
# under the name the command lines give; the interpreter starts it by its content, not its name.
add_executable(zandrel_edit src/windows_tools/edit.cpp)
set_target_properties(zandrel_edit PROPERTIES OUTPUT_NAME EDIT SUFFIX .COM
  RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tools)
target_compile_options(zandrel_edit PRIVATE ${ZANDREL_STRICT_WARNINGS} -municode)
target_link_options(zandrel_edit PRIVATE -municode)
target_link_libraries(zandrel_edit PRIVATE shell32)
add_dependencies(zandrel zandrel_edit)

# The version information and the manifest (long paths, Windows 7 to 11, as the user who starts
# it) from the project's one version number, compiled in by the resource compiler.
enable_language(RC)
set(ZANDREL_MANIFEST ${PROJECT_BINARY_DIR}/generated/zandrel.manifest)
configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/zandrel.manifest.in ${ZANDREL_MANIFEST} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/zandrel.rc.in ${PROJECT_BINARY_DIR}/generated/zandrel.rc @ONLY)
target_sources(zandrel PRIVATE ${PROJECT_BINARY_DIR}/generated/zandrel.rc)
set_source_files_properties(${PROJECT_BINARY_DIR}/generated/zandrel.rc PROPERTIES OBJECT_DEPENDS ${ZANDREL_MANIFEST})

# The package: `cpack -G ZIP` in the build folder gives zandrel-<version>-windows-x64.zip, one
# folder with zandrel.exe (stripped), the supplied EDIT.COM in tools\, the help file, the README
# and the licence.
install(TARGETS zandrel RUNTIME DESTINATION .)
install(TARGETS zandrel_edit RUNTIME DESTINATION tools)
install(FILES ${PROJECT_SOURCE_DIR}/ZANDREL.TXT ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME zandrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the Zandrel developers")
set(CPACK_PACKAGE_FILE_NAME zandrel-${PROJECT_VERSION}-windows-x64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)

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
if(NOT ZANDREL_WINE)
  message(FATAL_ERROR "The Windows build's tests run under wine, which is not installed: install it "
    "(scripts/install-deps.sh) or configure with -DZANDREL_TESTS=OFF")
endif()
enable_testing()

# GoogleTest from Debian's source package, compiled for Windows with the rest.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

# The tests of the screens, the program and the command run they share, on the fakes of
# tests/support/, as in the Linux build: linked with those layers and the ones below, no system's.
set(ZANDREL_SCREEN_TESTS tests/unit/command_run_test.cpp tests/unit/exit_sequence_test.cpp
  tests/unit/file_actions_test.cpp tests/unit/program_test.cpp)
add_executable(zandrel_screen_tests ${ZANDREL_SCREEN_TESTS})
target_include_directories(zandrel_screen_tests PRIVATE tests)
target_link_libraries(zandrel_screen_tests PRIVATE zandrel_program GTest::gtest_main GTest::gmock)
gtest_discover_tests(zandrel_screen_tests DISCOVERY_TIMEOUT 120 PROPERTIES LABELS windows)

# The unit tests of the layers below the system's, and the Windows layer's own. The number tests
# run without their comparisons against the exact GMP references (Debian builds no GMP for
# Windows); the scripted runs compare those numbers with the Linux build's instead. Left out, as
# they test the POSIX layer or need it: command_layer, command_runner, locale_glyphs, results_file,
# results_log, terminal_display, terminal_keyboard, tone_generator.
set(ZANDREL_WINDOWS_UNIT_TESTS
  tests/unit/console_test.cpp tests/unit/cp437_test.cpp tests/unit/line_editor_test.cpp
  tests/unit/number_format_test.cpp tests/unit/number_parse_test.cpp tests/unit/record_text_test.cpp
  tests/unit/redirected_keys_test.cpp tests/unit/screen_model_test.cpp tests/unit/value_arithmetic_test.cpp)
file(GLOB ZANDREL_WINDOWS_OWN_TESTS CONFIGURE_DEPENDS tests/windows/*_test.cpp)
add_executable(zandrel_unit_tests ${ZANDREL_WINDOWS_UNIT_TESTS} ${ZANDREL_WINDOWS_OWN_TESTS})
target_include_directories(zandrel_unit_tests PRIVATE tests)
target_compile_definitions(zandrel_unit_tests PRIVATE ZANDREL_WITHOUT_GMP)
target_link_libraries(zandrel_unit_tests PRIVATE zandrel_core GTest::gtest_main GTest::gmock)
# Listed from the test binary under wine at build time; each test then runs under wine.
gtest_discover_tests(zandrel_unit_tests DISCOVERY_TIMEOUT 120 PROPERTIES LABELS windows)

# The terminal layer's tests, which need no system, in a binary that links that layer alone (the
# ones that play the renderer's bytes into libvterm stay with the Linux build).
file(GLOB ZANDREL_WINDOWS_TERMINAL_TESTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/terminal/*_test.cpp)
list(FILTER ZANDREL_WINDOWS_TERMINAL_TESTS EXCLUDE REGEX "_vterm_test\\.cpp$")
add_executable(zandrel_terminal_tests ${ZANDREL_WINDOWS_TERMINAL_TESTS})
target_link_libraries(zandrel_terminal_tests PRIVATE zandrel_terminal GTest::gtest_main)
gtest_discover_tests(zandrel_terminal_tests DISCOVERY_TIMEOUT 120 PROPERTIES LABELS windows)

# The Linux build's programs that the comparisons and the sound capture use, when built.
set(ZANDREL_LINUX_BUILD "" CACHE PATH "A Linux build folder of this tree (zandrel, farewell_analyser)")

# Build steps of the Windows end-to-end tests, one fragment per subject.
file(GLOB ZANDREL_WINDOWS_CMAKE_PARTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/windows/*.cmake)
list(SORT ZANDREL_WINDOWS_CMAKE_PARTS)
foreach(part IN LISTS ZANDREL_WINDOWS_CMAKE_PARTS)
  include(${part})
endforeach()
