# What every test program shares, in both builds: the exact GMP references (Linux only: Debian
# builds no GMP for Windows), and zandrel_test_program, which makes one GoogleTest program and
# lists its tests in ctest. Each test program links only the layers its tests are about.
if(NOT ZANDREL_TESTS)
  return()
endif()

if(NOT WIN32)
  file(GLOB ZANDREL_REFERENCE_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/reference/*.cpp)
  add_library(zandrel_reference STATIC ${ZANDREL_REFERENCE_SOURCES} ${PROJECT_SOURCE_DIR}/tests/reference/README.md)
  set_target_properties(zandrel_reference PROPERTIES LINKER_LANGUAGE CXX)
  target_include_directories(zandrel_reference PUBLIC ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(zandrel_reference PUBLIC PkgConfig::GMPXX)
endif()

# Under wine the listing of a test program takes longer; there every test has the label windows.
if(WIN32)
  set(ZANDREL_DISCOVERY_TIMEOUT 120)
  set(ZANDREL_TEST_LABELS windows)
else()
  set(ZANDREL_DISCOVERY_TIMEOUT 60)
  set(ZANDREL_TEST_LABELS "")
endif()

# zandrel_test_program(<name> SOURCES ... LINKS ... [PROPERTIES ...]): tests/ (tests/support/
# among it) on the include path, GoogleTest and GoogleMock linked, each test listed in ctest with
# the build's label and the PROPERTIES given.
function(zandrel_test_program name)
  cmake_parse_arguments(TEST "" "" "SOURCES;LINKS;PROPERTIES" ${ARGN})
  add_executable(${name} ${TEST_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${TEST_LINKS} GTest::gtest_main GTest::gmock)
  set(properties ${TEST_PROPERTIES})
  if(ZANDREL_TEST_LABELS)
    list(APPEND properties LABELS ${ZANDREL_TEST_LABELS})
  endif()
  if(properties)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT ${ZANDREL_DISCOVERY_TIMEOUT} PROPERTIES ${properties})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT ${ZANDREL_DISCOVERY_TIMEOUT})
  endif()
endfunction()
