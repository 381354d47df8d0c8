# The farewell of zandrel.exe under wine: captured from a private sound server and analysed as on
# Linux (the analyser is the Linux build's), and its silent timekeeping where no device opens.
if(ZANDREL_LINUX_BUILD)
  add_test(NAME windows_sound.farewell_capture
    COMMAND ${CMAKE_COMMAND} -E env ZANDREL_WINDOWS_PROGRAM=$<TARGET_FILE:zandrel>
      bash ${PROJECT_SOURCE_DIR}/tests/sound/capture_farewell.sh
      ${PROJECT_SOURCE_DIR}/tests/windows/under_wine.sh ${ZANDREL_LINUX_BUILD}/farewell_analyser --program)
  set_tests_properties(windows_sound.farewell_capture PROPERTIES
    SKIP_RETURN_CODE 77 TIMEOUT 120 RUN_SERIAL TRUE LABELS "windows;sound")
endif()

add_test(NAME windows_sound.silent_farewell
  COMMAND bash ${PROJECT_SOURCE_DIR}/tests/windows/silent_farewell.sh $<TARGET_FILE:zandrel>)
set_tests_properties(windows_sound.silent_farewell PROPERTIES TIMEOUT 60 RUN_SERIAL TRUE LABELS "windows;sound")

# winmm.dll is loaded for the first tone only.
add_test(NAME windows_sound.lazy_sound_library
  COMMAND bash ${PROJECT_SOURCE_DIR}/tests/windows/lazy_sound_library.sh $<TARGET_FILE:zandrel> ${CMAKE_OBJDUMP})
set_tests_properties(windows_sound.lazy_sound_library PROPERTIES TIMEOUT 120 LABELS "windows;sound")
