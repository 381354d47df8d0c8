# The logging benchmark's yardstick: the least work that puts one record on the disk, per record.
if(ZANDREL_BENCH)
  add_executable(record_loop_reference ${PROJECT_SOURCE_DIR}/bench/record_loop_reference.cpp)
endif()
