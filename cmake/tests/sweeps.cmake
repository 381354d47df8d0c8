# The sweeps against the exact references: format_number over every float and value_to_data_entry
# over every single, each a bounded random sample in ctest and the whole on demand.
if(NOT ZANDREL_TESTS)
  return()
endif()

add_executable(format_number_sweep ${PROJECT_SOURCE_DIR}/tests/sweep/format_number_sweep.cpp)
target_link_libraries(format_number_sweep PRIVATE zandrel_base zandrel_reference Threads::Threads)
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

add_executable(value_to_data_entry_sweep ${PROJECT_SOURCE_DIR}/tests/sweep/value_to_data_entry_sweep.cpp)
target_link_libraries(value_to_data_entry_sweep PRIVATE zandrel_base zandrel_reference Threads::Threads)
# The full sweep (every finite single, a few minutes on many cores) is on demand:
#   value_to_data_entry_sweep --all
# ctest checks a random sample; a smaller one under the sanitizers, which slow it tenfold.
if(ZANDREL_SANITIZE)
  set(ZANDREL_SWEEP_SAMPLE --sample 100000 --pairs 30000)
else()
  set(ZANDREL_SWEEP_SAMPLE --sample 1000000 --pairs 300000)
endif()
add_test(NAME value_arithmetic_sample_sweep
         COMMAND value_to_data_entry_sweep ${ZANDREL_SWEEP_SAMPLE} --threads 2 --seed 11)
set_tests_properties(value_arithmetic_sample_sweep PROPERTIES TIMEOUT 120 LABELS sweep)
