# A test file that no test program builds is a test that never runs: at the end of the
# configuration, the sources of every target are listed, and the test tests.every_test_built fails
# for any tests/**/*_test.cpp of this build's folders that is not among them (the Linux build
# leaves out tests/windows/; the Windows build the POSIX folders, the end-to-end tests over a
# pseudo-terminal and the libvterm tests).
if(NOT ZANDREL_TESTS)
  return()
endif()

if(WIN32)
  set(ZANDREL_OTHER_BUILDS_TESTS "/tests/(posix|zandrel_command|e2e)/|_vterm_test\\.cpp$")
else()
  set(ZANDREL_OTHER_BUILDS_TESTS "/tests/windows/")
endif()

function(zandrel_list_built_tests)
  get_property(targets DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
  set(built "")
  foreach(target IN LISTS targets)
    get_target_property(sources ${target} SOURCES)
    if(sources)
      foreach(source IN LISTS sources)
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${PROJECT_SOURCE_DIR} NORMALIZE)
        list(APPEND built ${source})
      endforeach()
    endif()
  endforeach()
  list(FILTER built INCLUDE REGEX "_test\\.cpp$")
  list(JOIN built "\n" text)
  file(WRITE ${PROJECT_BINARY_DIR}/built_tests.txt "${text}\n")
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL zandrel_list_built_tests)

add_test(NAME tests.every_test_built
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
    -DBUILT=${PROJECT_BINARY_DIR}/built_tests.txt "-DOTHER_BUILDS=${ZANDREL_OTHER_BUILDS_TESTS}"
    -P ${PROJECT_SOURCE_DIR}/cmake/tests/check_every_test_built.cmake)
set_tests_properties(tests.every_test_built PROPERTIES TIMEOUT 30 LABELS "layout;${ZANDREL_TEST_LABELS}")
