# Benchmarks at the system's floor: the logging benchmark's yardstick (the least work that puts one
# record on the disk, per record), the key echo against cat, and the text window's scroll.
if(ZANDREL_BENCH)
  add_executable(record_loop_reference ${PROJECT_SOURCE_DIR}/bench/record_loop_reference.cpp)

  add_executable(key_echo_bench ${PROJECT_SOURCE_DIR}/bench/key_echo_bench.cpp)
  target_link_libraries(key_echo_bench PRIVATE util)
  target_compile_definitions(key_echo_bench PRIVATE ZANDREL_BINARY="$<TARGET_FILE:zandrel>")
  add_dependencies(key_echo_bench zandrel)

  add_executable(screen_scroll_bench ${PROJECT_SOURCE_DIR}/bench/screen_scroll_bench.cpp)
  target_link_libraries(screen_scroll_bench PRIVATE zandrel_core benchmark::benchmark)
endif()
