# Keys: the libFuzzer target for the key decoder (ZANDREL_FUZZ builds, with clang).
if(ZANDREL_FUZZ AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz/key_decoder_fuzz.cpp)
  add_executable(key_decoder_fuzz tests/fuzz/key_decoder_fuzz.cpp)
  target_link_libraries(key_decoder_fuzz PRIVATE zandrel_terminal)
  target_link_options(key_decoder_fuzz PRIVATE -fsanitize=fuzzer)
endif()
