# The unit tests, one program per layer, each linking that layer (and so the ones below it) and no
# other: base, console, platform, sound, and the system's layer (posix/ with the interpreter
# layer, or windows/). The screens and the program have cmake/tests/screens.cmake, the terminal layer
# cmake/tests/terminal.cmake.
if(NOT ZANDREL_TESTS)
  return()
endif()

# The number tests compare with the exact GMP references on Linux; the Windows build, which has no
# GMP, runs them without those comparisons (the scripted runs compare its numbers with the Linux
# build's instead).
set(ZANDREL_BASE_TEST_LINKS zandrel_base)
if(NOT WIN32)
  list(APPEND ZANDREL_BASE_TEST_LINKS zandrel_reference)
endif()
zandrel_test_program(zandrel_base_tests
  SOURCES ${PROJECT_SOURCE_DIR}/tests/unit/number_format_test.cpp ${PROJECT_SOURCE_DIR}/tests/unit/number_parse_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/unit/record_text_test.cpp ${PROJECT_SOURCE_DIR}/tests/unit/value_arithmetic_test.cpp
  LINKS ${ZANDREL_BASE_TEST_LINKS})
if(WIN32)
  target_compile_definitions(zandrel_base_tests PRIVATE ZANDREL_WITHOUT_GMP)
endif()

zandrel_test_program(zandrel_console_tests
  SOURCES ${PROJECT_SOURCE_DIR}/tests/unit/console_test.cpp ${PROJECT_SOURCE_DIR}/tests/unit/cp437_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/unit/line_editor_test.cpp ${PROJECT_SOURCE_DIR}/tests/unit/screen_model_test.cpp
  LINKS zandrel_console)

# The command run's sequence over a fake interpreter, and the redirected input's keys over a
# scripted system's reads.
zandrel_test_program(zandrel_platform_tests
  SOURCES ${PROJECT_SOURCE_DIR}/tests/unit/command_run_test.cpp ${PROJECT_SOURCE_DIR}/tests/unit/redirected_keys_test.cpp
  LINKS zandrel_platform)

if(WIN32)
  # The Windows layer's own tests.
  file(GLOB ZANDREL_WINDOWS_TESTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/windows/*_test.cpp)
  zandrel_test_program(zandrel_windows_tests SOURCES ${ZANDREL_WINDOWS_TESTS} LINKS zandrel_windows)
  return()
endif()

# The tone generator and the square wave on a held sink; one test starts the player thread of the
# POSIX speaker (posix/pulse_sink), so the POSIX layer is linked too.
zandrel_test_program(zandrel_sound_tests
  SOURCES ${PROJECT_SOURCE_DIR}/tests/unit/tone_generator_test.cpp
  LINKS zandrel_sound zandrel_posix)

# The POSIX layer on the real system: terminal, files, children, locale; and the interpreter layer,
# which these tests start as a program.
set(ZANDREL_POSIX_TESTS command_layer command_runner locale_glyphs program_files redirected_input results_file
  terminal_display terminal_keyboard)
list(TRANSFORM ZANDREL_POSIX_TESTS PREPEND ${PROJECT_SOURCE_DIR}/tests/unit/)
list(TRANSFORM ZANDREL_POSIX_TESTS APPEND _test.cpp)
zandrel_test_program(zandrel_posix_tests SOURCES ${ZANDREL_POSIX_TESTS} LINKS zandrel_posix)
target_compile_definitions(zandrel_posix_tests PRIVATE ZANDREL_COMMAND_PATH="$<TARGET_FILE:zandrel-command>")
add_dependencies(zandrel_posix_tests zandrel-command)
