# The benchmarks (ZANDREL_BENCH builds), each beside its yardstick: the number format, the tone
# timing, the start-up, frame size and idle wake-ups of the program under the end-to-end harness
# (cmake/tests/e2e.cmake), the records per second and memory, and the logging benchmark's yardstick
# (the least work that puts one record on the disk, per record).
if(NOT ZANDREL_BENCH)
  return()
endif()

find_package(benchmark REQUIRED)
add_executable(format_number_bench ${PROJECT_SOURCE_DIR}/bench/format_number_bench.cpp)
target_link_libraries(format_number_bench PRIVATE zandrel_base benchmark::benchmark)

add_executable(tone_timing_bench ${PROJECT_SOURCE_DIR}/bench/tone_timing_bench.cpp)
target_link_libraries(tone_timing_bench PRIVATE zandrel_sound zandrel_posix)

foreach(bench startup_bench frame_bytes_bench idle_wakeups_bench)
  add_executable(${bench} ${PROJECT_SOURCE_DIR}/bench/${bench}.cpp)
  target_link_libraries(${bench} PRIVATE zandrel_terminal_harness)
  zandrel_add_binary_paths(${bench})
endforeach()

add_executable(results_rate_bench ${PROJECT_SOURCE_DIR}/bench/results_rate_bench.cpp)
target_include_directories(results_rate_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(results_rate_bench PRIVATE ZANDREL_BINARY="$<TARGET_FILE:zandrel>")
add_dependencies(results_rate_bench zandrel)

add_executable(record_loop_reference ${PROJECT_SOURCE_DIR}/bench/record_loop_reference.cpp)
