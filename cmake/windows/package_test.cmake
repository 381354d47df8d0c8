# The ZIP package built, unpacked into a folder with a blank in its name and run from there.
find_program(ZANDREL_UNZIP unzip REQUIRED)
add_test(NAME windows_package.zip_runs_from_a_folder_with_a_blank
  COMMAND bash ${PROJECT_SOURCE_DIR}/tests/windows/package.sh ${CMAKE_CPACK_COMMAND} ${PROJECT_BINARY_DIR}
    ${PROJECT_VERSION} ${CMAKE_OBJDUMP} $<TARGET_FILE:console_driver>
    $<$<BOOL:${ZANDREL_LINUX_BUILD}>:${ZANDREL_LINUX_BUILD}/zandrel>)
set_tests_properties(windows_package.zip_runs_from_a_folder_with_a_blank PROPERTIES
  TIMEOUT 600 LABELS "windows;e2e;package")
