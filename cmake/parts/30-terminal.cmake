# Terminal backend: the frame renderer's bytes played into libvterm, in a test binary of its own.
if(NOT ZANDREL_TESTS)
  return()
endif()

if(NOT TARGET PkgConfig::VTERM)
  pkg_check_modules(VTERM REQUIRED IMPORTED_TARGET vterm)
endif()

file(GLOB ZANDREL_TERMINAL_TESTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/terminal/*_test.cpp)
add_executable(zandrel_terminal_tests ${ZANDREL_TERMINAL_TESTS})
target_link_libraries(zandrel_terminal_tests PRIVATE zandrel_core PkgConfig::VTERM GTest::gtest_main)
gtest_discover_tests(zandrel_terminal_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120 LABELS terminal)
