# Conversions end to end: the scripted runs check RESULTS.TXT against the exact references, so the
# end-to-end tests link them; and the benchmark of records per second and memory.
if(ZANDREL_TESTS AND TARGET zandrel_e2e_tests)
  target_link_libraries(zandrel_e2e_tests PRIVATE zandrel_reference)
endif()

if(ZANDREL_BENCH AND TARGET zandrel)
  add_executable(results_rate_bench ${PROJECT_SOURCE_DIR}/bench/results_rate_bench.cpp)
  target_include_directories(results_rate_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(results_rate_bench PRIVATE ZANDREL_BINARY="$<TARGET_FILE:zandrel>")
  add_dependencies(results_rate_bench zandrel)
endif()
