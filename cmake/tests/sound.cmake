# Sound: the farewell player and the analyser of its capture, the capture tests against a private
# sound server (through the player and through the program), the silent fallback test, the
# failing server's test over a stand-in sound library, and the check that the program loads the
# sound library only for its first tone.

if(ZANDREL_TESTS OR ZANDREL_BENCH)
  add_executable(farewell_player ${PROJECT_SOURCE_DIR}/tests/sound/farewell_player.cpp)
  target_link_libraries(farewell_player PRIVATE zandrel_screens zandrel_posix)
  add_executable(farewell_analyser ${PROJECT_SOURCE_DIR}/tests/sound/farewell_analyser.cpp)
endif()

if(ZANDREL_TESTS)
  add_test(NAME sound.farewell_capture
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/sound/capture_farewell.sh
      $<TARGET_FILE:farewell_player> $<TARGET_FILE:farewell_analyser>)
  # Alone on the machine: a capture shares the cores with nothing the suite starts.
  set_tests_properties(sound.farewell_capture PROPERTIES
    SKIP_RETURN_CODE 77 TIMEOUT 120 RUN_SERIAL TRUE LABELS sound)

  # The program itself: Q at the main menu, the farewell, the end.
  add_test(NAME sound.program_farewell_capture
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/sound/capture_farewell.sh
      $<TARGET_FILE:zandrel> $<TARGET_FILE:farewell_analyser> --program)
  set_tests_properties(sound.program_farewell_capture PROPERTIES
    SKIP_RETURN_CODE 77 TIMEOUT 120 RUN_SERIAL TRUE LABELS sound)

  add_test(NAME sound.lazy_library
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/sound/lazy_sound_library.sh $<TARGET_FILE:zandrel>)
  set_tests_properties(sound.lazy_library PROPERTIES TIMEOUT 60 LABELS sound)

  add_test(NAME sound.silent_fallback
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/sound/silent_fallback.sh $<TARGET_FILE:farewell_player>)
  set_tests_properties(sound.silent_fallback PROPERTIES TIMEOUT 60 LABELS sound)

  # A library of its own, loaded in the real one's place; it is never installed.
  add_library(zandrel_stand_in_sound MODULE ${PROJECT_SOURCE_DIR}/tests/sound/stand_in_sound_library.cpp)
  target_include_directories(zandrel_stand_in_sound PRIVATE ${PULSE_SIMPLE_INCLUDE_DIRS})
  add_test(NAME sound.failing_server
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/sound/failing_sound_server.sh
      $<TARGET_FILE:farewell_player> $<TARGET_FILE:zandrel_stand_in_sound>)
  set_tests_properties(sound.failing_server PROPERTIES TIMEOUT 120 LABELS sound)
endif()
