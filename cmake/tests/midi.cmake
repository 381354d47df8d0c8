# MIDI: the check that the program loads the MIDI library only for a MIDI option. The modes
# against real ports are end-to-end tests (tests/e2e/midi_ports_test.cpp, each on a private
# JACK server).

if(ZANDREL_TESTS)
  add_test(NAME midi.lazy_library
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/posix/lazy_midi_library.sh $<TARGET_FILE:zandrel>)
  set_tests_properties(midi.lazy_library PROPERTIES TIMEOUT 60 LABELS midi)
endif()
