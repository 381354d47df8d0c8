# Line editor: the libFuzzer target that drives it with decoded terminal bytes (ZANDREL_FUZZ builds).
if(ZANDREL_FUZZ)
  add_executable(line_editor_fuzz tests/fuzz/line_editor_fuzz.cpp)
  target_link_libraries(line_editor_fuzz PRIVATE zandrel_terminal)
  target_link_options(line_editor_fuzz PRIVATE -fsanitize=fuzzer)
endif()
