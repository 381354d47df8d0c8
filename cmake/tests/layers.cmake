# The unit tests mirror src/: tests/<layer>/*_test.cpp make the program zandrel_<layer>_tests,
# which links that layer (and so the ones below it) and no other. The fakes every layer's tests
# share are in tests/support/.
if(NOT ZANDREL_TESTS)
  return()
endif()

# zandrel_layer_tests(<layer> LINKS ... [WITHOUT <regex>] [PROPERTIES ...]): the program of
# tests/<layer>/, less the files that match WITHOUT.
function(zandrel_layer_tests layer)
  cmake_parse_arguments(LAYER "" "WITHOUT" "LINKS;PROPERTIES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${layer}/*_test.cpp)
  if(LAYER_WITHOUT)
    list(FILTER sources EXCLUDE REGEX "${LAYER_WITHOUT}")
  endif()
  zandrel_test_program(zandrel_${layer}_tests SOURCES ${sources} LINKS ${LAYER_LINKS}
    PROPERTIES ${LAYER_PROPERTIES})
endfunction()

# The number tests compare with the exact GMP references on Linux; the Windows build, which has no
# GMP, runs them without those comparisons (the scripted runs compare its numbers with the Linux
# build's instead). The terminal layer's tests play the frame renderer's bytes into libvterm
# (*_vterm_test.cpp), which the Windows build, without libvterm, leaves out.
if(WIN32)
  zandrel_layer_tests(base LINKS zandrel_base)
  target_compile_definitions(zandrel_base_tests PRIVATE ZANDREL_WITHOUT_GMP)
  zandrel_layer_tests(terminal LINKS zandrel_terminal WITHOUT "_vterm_test\\.cpp$")
else()
  zandrel_layer_tests(base LINKS zandrel_base zandrel_reference)
  zandrel_layer_tests(terminal LINKS zandrel_terminal PkgConfig::VTERM
    PROPERTIES TIMEOUT 120 LABELS terminal)
endif()
zandrel_layer_tests(console LINKS zandrel_console)
zandrel_layer_tests(sound LINKS zandrel_sound)
zandrel_layer_tests(platform LINKS zandrel_platform)
zandrel_layer_tests(screens LINKS zandrel_screens)
zandrel_layer_tests(program LINKS zandrel_program)

if(WIN32)
  zandrel_layer_tests(windows LINKS zandrel_windows)
  return()
endif()

# The POSIX layer on the real system (terminal, files, children, locale), and the interpreter
# zandrel-command, which its tests start as the program.
foreach(layer posix zandrel_command)
  zandrel_layer_tests(${layer} LINKS zandrel_posix)
  target_compile_definitions(zandrel_${layer}_tests PRIVATE
    ZANDREL_COMMAND_PATH="$<TARGET_FILE:zandrel-command>")
  add_dependencies(zandrel_${layer}_tests zandrel-command)
endforeach()
