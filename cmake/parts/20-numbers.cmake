# Number format and number entry: the sweep of format_number over every float (a bounded sample
# in ctest), the entry fuzzer and the format benchmark.
if(ZANDREL_TESTS)
  add_executable(format_number_sweep tests/sweep/format_number_sweep.cpp)
  target_link_libraries(format_number_sweep PRIVATE zandrel_core zandrel_reference Threads::Threads)
  # The full sweep of all 2^32 bit patterns (about four minutes on two cores) is on demand:
  #   format_number_sweep --all
  # ctest checks both signs of random magnitudes; fewer under the sanitizers, which slow it down.
  if(ZANDREL_SANITIZE)
    set(ZANDREL_FORMAT_SAMPLE --sample 300000 --gmp-every 100)
  else()
    set(ZANDREL_FORMAT_SAMPLE --sample 3000000 --gmp-every 40)
  endif()
  add_test(NAME format_number_sample_sweep
           COMMAND format_number_sweep ${ZANDREL_FORMAT_SAMPLE} --seed 7 --threads 2)
  set_tests_properties(format_number_sample_sweep PROPERTIES TIMEOUT 120 LABELS sweep)
endif()

if(ZANDREL_FUZZ)
  # The fuzz build has no tests, so the fuzzer compiles the references it checks against itself.
  if(NOT TARGET PkgConfig::GMPXX)
    pkg_check_modules(GMPXX REQUIRED IMPORTED_TARGET gmpxx)
  endif()
  file(GLOB ZANDREL_NUMBERS_FUZZ_REFERENCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/reference/*.cpp)
  add_executable(parse_number_entry_fuzz tests/fuzz/parse_number_entry_fuzz.cpp ${ZANDREL_NUMBERS_FUZZ_REFERENCES})
  target_include_directories(parse_number_entry_fuzz PRIVATE tests)
  target_link_libraries(parse_number_entry_fuzz PRIVATE zandrel_core PkgConfig::GMPXX)
  target_link_options(parse_number_entry_fuzz PRIVATE -fsanitize=fuzzer)
endif()

if(ZANDREL_BENCH)
  find_package(benchmark REQUIRED)
  add_executable(format_number_bench bench/format_number_bench.cpp)
  target_link_libraries(format_number_bench PRIVATE zandrel_core benchmark::benchmark)
endif()
