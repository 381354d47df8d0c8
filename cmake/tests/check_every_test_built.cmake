# cmake -DSOURCE_DIR=<tree> -DBUILT=<list> -DOTHER_BUILDS=<regex> -P check_every_test_built.cmake:
# fails naming every tests/**/*_test.cpp of the tree that is not in the list of built sources,
# less those matching OTHER_BUILDS.
cmake_policy(SET CMP0057 NEW)  # if(IN_LIST)
file(GLOB_RECURSE present ${SOURCE_DIR}/tests/*_test.cpp)
list(FILTER present EXCLUDE REGEX "${OTHER_BUILDS}")
file(STRINGS ${BUILT} built)
set(missing "")
foreach(file IN LISTS present)
  if(NOT file IN_LIST built)
    list(APPEND missing ${file})
  endif()
endforeach()
if(missing)
  list(JOIN missing "\n  " text)
  message(FATAL_ERROR "test files that no test program builds (rerun cmake if just added):\n  ${text}")
endif()
list(LENGTH present count)
message(STATUS "all ${count} test files are built")
