# End-to-end tests of zandrel.exe in a console under wine: the console driver types into the
# console it shares with the program and reads its cells back.
add_executable(console_driver ${PROJECT_SOURCE_DIR}/tests/windows/console_driver.cpp)
target_compile_options(console_driver PRIVATE -municode)
target_link_options(console_driver PRIVATE -municode)
add_dependencies(console_driver zandrel)
foreach(scenario menu conversion line_editor break pause delete farewell output_redirected resize small_window editor
    unwritable held_open)
  add_test(NAME windows_console.${scenario}
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/windows/run_in_console.sh
      $<TARGET_FILE:console_driver> $<TARGET_FILE:zandrel> ${scenario})
  set_tests_properties(windows_console.${scenario} PROPERTIES TIMEOUT 150 LABELS "windows;e2e")
endforeach()

# A folder the program cannot write: read-only in a mount namespace of the test's own.
add_test(NAME windows_console.read_only_folder
  COMMAND bash ${PROJECT_SOURCE_DIR}/tests/windows/read_only_folder.sh
    $<TARGET_FILE:console_driver> $<TARGET_FILE:zandrel>)
set_tests_properties(windows_console.read_only_folder PROPERTIES
  SKIP_RETURN_CODE 77 TIMEOUT 150 LABELS "windows;e2e")
