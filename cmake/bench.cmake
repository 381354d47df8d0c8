# The benchmarks (ZANDREL_BENCH builds), each beside its yardstick: the number format, the tone
# timing, the text window's scroll; the start-up, frame size and idle wake-ups of the program under
# the end-to-end harness (cmake/tests/e2e.cmake), the start-up against dialog, whiptail and a
# minimal ncurses menu; the key echo against cat; the records per second and memory, and the
# logging benchmark's yardstick (the least work that puts one record on the disk, per record).
if(NOT ZANDREL_BENCH)
  return()
endif()

find_package(benchmark REQUIRED)
add_executable(format_number_bench ${PROJECT_SOURCE_DIR}/bench/format_number_bench.cpp)
target_link_libraries(format_number_bench PRIVATE zandrel_base benchmark::benchmark)

add_executable(tone_timing_bench ${PROJECT_SOURCE_DIR}/bench/tone_timing_bench.cpp)
target_link_libraries(tone_timing_bench PRIVATE zandrel_sound zandrel_posix)

add_executable(screen_scroll_bench ${PROJECT_SOURCE_DIR}/bench/screen_scroll_bench.cpp)
target_link_libraries(screen_scroll_bench PRIVATE zandrel_console benchmark::benchmark)

foreach(bench startup_bench frame_bytes_bench idle_wakeups_bench)
  add_executable(${bench} ${PROJECT_SOURCE_DIR}/bench/${bench}.cpp)
  target_link_libraries(${bench} PRIVATE zandrel_terminal_harness)
  zandrel_add_binary_paths(${bench})
endforeach()

find_program(ZANDREL_DIALOG dialog)
find_program(ZANDREL_WHIPTAIL whiptail)
pkg_check_modules(NCURSESW IMPORTED_TARGET ncursesw)
if(ZANDREL_DIALOG AND ZANDREL_WHIPTAIL AND NCURSESW_FOUND)
  add_executable(ncurses_menu ${PROJECT_SOURCE_DIR}/bench/ncurses_menu.cpp)
  target_link_libraries(ncurses_menu PRIVATE PkgConfig::NCURSESW)
  add_executable(startup_yardsticks_bench ${PROJECT_SOURCE_DIR}/bench/startup_yardsticks_bench.cpp)
  target_link_libraries(startup_yardsticks_bench PRIVATE zandrel_terminal_harness)
  zandrel_add_binary_paths(startup_yardsticks_bench)
  target_compile_definitions(startup_yardsticks_bench PRIVATE
    ZANDREL_DIALOG="${ZANDREL_DIALOG}" ZANDREL_WHIPTAIL="${ZANDREL_WHIPTAIL}"
    ZANDREL_NCURSES_MENU="$<TARGET_FILE:ncurses_menu>")
  add_dependencies(startup_yardsticks_bench ncurses_menu)
else()
  message(STATUS "startup_yardsticks_bench off: dialog, whiptail or ncurses missing (scripts/install-deps.sh --test)")
endif()

# The key echo's floors: the program's wait (poll, then read) and cat's (a blocking read), each
# with the program's prompts and echo, to time with key_echo_bench --binary or --also.
enable_language(C)
add_executable(key_echo_floor ${PROJECT_SOURCE_DIR}/bench/key_echo_floor.c)
target_compile_options(key_echo_floor PRIVATE -O2)
add_executable(key_echo_floor_plain_read ${PROJECT_SOURCE_DIR}/bench/key_echo_floor.c)
target_compile_options(key_echo_floor_plain_read PRIVATE -O2)
target_compile_definitions(key_echo_floor_plain_read PRIVATE PLAIN_READ)

add_executable(key_echo_bench ${PROJECT_SOURCE_DIR}/bench/key_echo_bench.cpp)
target_link_libraries(key_echo_bench PRIVATE util)
target_include_directories(key_echo_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(key_echo_bench PRIVATE ZANDREL_BINARY="$<TARGET_FILE:zandrel>")
add_dependencies(key_echo_bench zandrel)

add_executable(results_rate_bench ${PROJECT_SOURCE_DIR}/bench/results_rate_bench.cpp)
target_include_directories(results_rate_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(results_rate_bench PRIVATE ZANDREL_BINARY="$<TARGET_FILE:zandrel>")
add_dependencies(results_rate_bench zandrel)

add_executable(record_loop_reference ${PROJECT_SOURCE_DIR}/bench/record_loop_reference.cpp)

# The batch conversions beside their floor, a minimal C program, and awk.
enable_language(C)
add_executable(batch_floor ${PROJECT_SOURCE_DIR}/bench/batch_floor.c)
target_compile_options(batch_floor PRIVATE -O2 -ffp-contract=off)
target_link_libraries(batch_floor PRIVATE m)
find_program(ZANDREL_AWK awk REQUIRED)
add_executable(batch_bench ${PROJECT_SOURCE_DIR}/bench/batch_bench.cpp)
target_include_directories(batch_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(batch_bench PRIVATE ZANDREL_BINARY="$<TARGET_FILE:zandrel>"
  BATCH_FLOOR="$<TARGET_FILE:batch_floor>" AWK="${ZANDREL_AWK}")
add_dependencies(batch_bench zandrel batch_floor)

# The MIDI send against its floor (the same bytes to the same JACK port through the same library,
# linked), on a private JACK server of the end-to-end tests' fixture.
pkg_check_modules(JACK REQUIRED IMPORTED_TARGET jack)
add_executable(midi_send_floor ${PROJECT_SOURCE_DIR}/bench/midi_send_floor.cpp)
target_link_libraries(midi_send_floor PRIVATE PkgConfig::RTMIDI PkgConfig::JACK)
add_executable(midi_send_bench ${PROJECT_SOURCE_DIR}/bench/midi_send_bench.cpp
  ${PROJECT_SOURCE_DIR}/tests/e2e/support/jack_fixture.cpp)
target_link_libraries(midi_send_bench PRIVATE zandrel_terminal_harness PkgConfig::JACK)
zandrel_add_binary_paths(midi_send_bench)
target_compile_definitions(midi_send_bench PRIVATE MIDI_SEND_FLOOR="$<TARGET_FILE:midi_send_floor>")
add_dependencies(midi_send_bench midi_send_floor)

# Start-up of the screens with the MIDI library's file there and bound over (as not installed).
add_executable(midi_library_startup_bench ${PROJECT_SOURCE_DIR}/bench/midi_library_startup_bench.cpp)
target_link_libraries(midi_library_startup_bench PRIVATE zandrel_terminal_harness)
zandrel_add_binary_paths(midi_library_startup_bench)
target_link_libraries(midi_library_startup_bench PRIVATE ${CMAKE_DL_LIBS})
