# The same redirected input through the Linux build and through zandrel.exe under wine: RESULTS.TXT
# and standard output byte for byte the same. Needs the Linux program, built beforehand.
if(ZANDREL_LINUX_BUILD)
  add_test(NAME windows_scripted.same_bytes_as_linux
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/windows/compare_scripted_runs.sh
      ${ZANDREL_LINUX_BUILD}/zandrel $<TARGET_FILE:zandrel>)
  set_tests_properties(windows_scripted.same_bytes_as_linux PROPERTIES TIMEOUT 300 LABELS "windows;e2e")
endif()

# A command of the file actions reads on where zandrel.exe stopped reading its standard input.
add_test(NAME windows_scripted.child_reads_the_unread_input
  COMMAND bash ${PROJECT_SOURCE_DIR}/tests/windows/child_input.sh $<TARGET_FILE:zandrel>)
set_tests_properties(windows_scripted.child_reads_the_unread_input PROPERTIES TIMEOUT 120 LABELS "windows;e2e")

# The conversions for scripts, every mode and format, against the Linux build's bytes.
if(ZANDREL_LINUX_BUILD)
  add_test(NAME windows_scripted.conversions_as_on_linux
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/windows/script_modes.sh
      ${ZANDREL_LINUX_BUILD}/zandrel $<TARGET_FILE:zandrel>)
  set_tests_properties(windows_scripted.conversions_as_on_linux PROPERTIES TIMEOUT 300 LABELS "windows;e2e")
endif()
