# Conversion tools: the sweep of value_to_data_entry over every single, with a bounded sample in ctest.
if(ZANDREL_TESTS)
  add_executable(value_to_data_entry_sweep tests/sweep/value_to_data_entry_sweep.cpp)
  target_link_libraries(value_to_data_entry_sweep PRIVATE zandrel_core zandrel_reference Threads::Threads)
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
endif()
