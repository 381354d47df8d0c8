# The Windows logging benchmark's yardstick (ZANDREL_BENCH builds), timed against zandrel.exe by
# bench/windows_record_bench.sh.
option(ZANDREL_BENCH "Build the benchmarks" OFF)
if(ZANDREL_BENCH)
  add_executable(windows_record_loop ${PROJECT_SOURCE_DIR}/bench/windows_record_loop.cpp)
  target_link_options(windows_record_loop PRIVATE -municode)
endif()

# The start-up benchmark's yardstick, timed against zandrel.exe by bench/windows_startup_bench.sh.
if(ZANDREL_BENCH)
  add_executable(windows_hello ${PROJECT_SOURCE_DIR}/bench/windows_hello.cpp)
endif()
