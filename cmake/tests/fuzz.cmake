# The libFuzzer targets (ZANDREL_FUZZ builds, with clang): the key decoder, the line editor driven
# with decoded terminal bytes, the number entry checked against the exact references, and the
# conversions for scripts with the MIDI stream and hex text of --decode.
if(NOT ZANDREL_FUZZ)
  return()
endif()

add_executable(key_decoder_fuzz ${PROJECT_SOURCE_DIR}/tests/fuzz/key_decoder_fuzz.cpp)
target_link_libraries(key_decoder_fuzz PRIVATE zandrel_terminal)
target_link_options(key_decoder_fuzz PRIVATE -fsanitize=fuzzer)

add_executable(line_editor_fuzz ${PROJECT_SOURCE_DIR}/tests/fuzz/line_editor_fuzz.cpp)
target_link_libraries(line_editor_fuzz PRIVATE zandrel_terminal)
target_link_options(line_editor_fuzz PRIVATE -fsanitize=fuzzer)

# The fuzz build has no tests, so the fuzzer compiles the references it checks against itself.
if(NOT TARGET PkgConfig::GMPXX)
  pkg_check_modules(GMPXX REQUIRED IMPORTED_TARGET gmpxx)
endif()
file(GLOB ZANDREL_NUMBERS_FUZZ_REFERENCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/reference/*.cpp)
add_executable(parse_number_entry_fuzz ${PROJECT_SOURCE_DIR}/tests/fuzz/parse_number_entry_fuzz.cpp
  ${ZANDREL_NUMBERS_FUZZ_REFERENCES})
target_include_directories(parse_number_entry_fuzz PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(parse_number_entry_fuzz PRIVATE zandrel_base PkgConfig::GMPXX)
target_link_options(parse_number_entry_fuzz PRIVATE -fsanitize=fuzzer)

add_executable(script_entry_fuzz ${PROJECT_SOURCE_DIR}/tests/fuzz/script_entry_fuzz.cpp)
target_link_libraries(script_entry_fuzz PRIVATE zandrel_base)
target_link_options(script_entry_fuzz PRIVATE -fsanitize=fuzzer)
