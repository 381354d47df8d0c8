# The terminal layer's tests, in a program that links that layer alone; in the Linux build with
# the frame renderer's bytes played into libvterm (*_vterm_test.cpp), which the Windows build,
# without libvterm, leaves out.
if(NOT ZANDREL_TESTS)
  return()
endif()

file(GLOB ZANDREL_TERMINAL_TESTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/terminal/*_test.cpp)
if(WIN32)
  list(FILTER ZANDREL_TERMINAL_TESTS EXCLUDE REGEX "_vterm_test\\.cpp$")
  zandrel_test_program(zandrel_terminal_tests SOURCES ${ZANDREL_TERMINAL_TESTS} LINKS zandrel_terminal)
else()
  zandrel_test_program(zandrel_terminal_tests SOURCES ${ZANDREL_TERMINAL_TESTS}
    LINKS zandrel_terminal PkgConfig::VTERM PROPERTIES TIMEOUT 120 LABELS terminal)
endif()
