# Terminal layer: its unit tests, and the frame renderer's bytes played into libvterm
# (*_vterm_test.cpp), in a test binary of its own that links the terminal layer alone.
if(NOT ZANDREL_TESTS)
  return()
endif()

if(NOT TARGET PkgConfig::VTERM)
  pkg_check_modules(VTERM REQUIRED IMPORTED_TARGET vterm)
endif()

file(GLOB ZANDREL_TERMINAL_TESTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/terminal/*_test.cpp)
add_executable(zandrel_terminal_tests ${ZANDREL_TERMINAL_TESTS})
target_link_libraries(zandrel_terminal_tests PRIVATE zandrel_terminal PkgConfig::VTERM GTest::gtest_main)
gtest_discover_tests(zandrel_terminal_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120 LABELS terminal)
