# The start-up benchmark against the tools a user could pick instead: dialog, whiptail and a
# minimal ncurses program of our own that draws the same menu (all dynamically linked).
if(NOT ZANDREL_BENCH)
  return()
endif()
find_program(ZANDREL_DIALOG dialog)
find_program(ZANDREL_WHIPTAIL whiptail)
pkg_check_modules(NCURSESW IMPORTED_TARGET ncursesw)
if(NOT (ZANDREL_DIALOG AND ZANDREL_WHIPTAIL AND NCURSESW_FOUND))
  message(STATUS "startup_yardsticks_bench off: dialog, whiptail or ncurses missing (scripts/install-deps.sh --test)")
  return()
endif()
add_executable(ncurses_menu ${PROJECT_SOURCE_DIR}/bench/ncurses_menu.cpp)
target_link_libraries(ncurses_menu PRIVATE PkgConfig::NCURSESW)
add_executable(startup_yardsticks_bench ${PROJECT_SOURCE_DIR}/bench/startup_yardsticks_bench.cpp)
target_link_libraries(startup_yardsticks_bench PRIVATE zandrel_terminal_harness)
zandrel_add_binary_paths(startup_yardsticks_bench)
target_compile_definitions(startup_yardsticks_bench PRIVATE
  ZANDREL_DIALOG="${ZANDREL_DIALOG}" ZANDREL_WHIPTAIL="${ZANDREL_WHIPTAIL}"
  ZANDREL_NCURSES_MENU="$<TARGET_FILE:ncurses_menu>")
add_dependencies(startup_yardsticks_bench ncurses_menu)
