# The MIDI modes of zandrel.exe under wine, which has no MIDI device: the clear lines and exit
# statuses. The winmm layer itself is tested through a fake of its calls (tests/windows/).
add_test(NAME windows_midi.without_devices
  COMMAND bash ${PROJECT_SOURCE_DIR}/tests/windows/midi_without_devices.sh $<TARGET_FILE:zandrel>)
set_tests_properties(windows_midi.without_devices PROPERTIES TIMEOUT 120 LABELS "windows;midi")
