# The layers of src/, from the bottom up. Each is a library whose headers are reachable only
# through its own include root, build/layers/<layer>/, which holds a single link named after the
# folder. A target therefore sees the headers of the layers it links and no others: an include
# that climbs a layer does not compile.
#
#   base      pure C++: value arithmetic, number text, record text, run-time errors, the break flag
#   console   the 80x25 screen model, keys and the PC's key rules, line editor, prompts, against
#             abstract devices
#   terminal  the terminal protocol, platform-free: the sequences sent and read, the key decoder,
#             the frame renderer, the glyph encodings, the cursor report
#   sound     the tone generator and the square wave, against an abstract sink
#   platform  the seams: results store, command interpreter, the platform as a whole; and the
#             logic both systems share: the record file's life, the command run, the redirected
#             input's keys and the redirected output
#   posix_calls  the POSIX system calls that posix/ (for zandrel) and zandrel-command both use
#   posix     zandrel's POSIX system layer: every seam and device over the system's calls
#   windows   the same over the Console API and Win32 (the Windows build's system layer)
#   screens   main menu, conversion screens, results log, file actions, farewell
#   program   the trampoline between screens, the error restart, the fatal report, every end
#   main      picks the platform, wires it to the program, runs (cmake/program.cmake)
#
# Only posix_calls/, posix/ and windows/ include a system header.

include(${CMAKE_CURRENT_LIST_DIR}/hardening.cmake)

# Warnings for the code of src/; with ZANDREL_WERROR they are errors.
set(ZANDREL_STRICT_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion)
if(ZANDREL_WERROR)
  list(APPEND ZANDREL_STRICT_WARNINGS -Werror)
endif()

function(zandrel_layer_root layer out)
  set(root ${PROJECT_BINARY_DIR}/layers/${layer})
  file(MAKE_DIRECTORY ${root})
  if(NOT EXISTS ${root}/${layer})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${layer} ${root}/${layer} SYMBOLIC)
  endif()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# zandrel_layer(<layer> [INTERFACE] [SOURCES ...] [LINKS ...]): the library zandrel_<layer>.
function(zandrel_layer layer)
  cmake_parse_arguments(LAYER "INTERFACE" "" "SOURCES;LINKS" ${ARGN})
  zandrel_layer_root(${layer} root)
  if(LAYER_INTERFACE)
    add_library(zandrel_${layer} INTERFACE)
    target_include_directories(zandrel_${layer} INTERFACE ${root})
    target_link_libraries(zandrel_${layer} INTERFACE ${LAYER_LINKS})
  else()
    add_library(zandrel_${layer} STATIC ${LAYER_SOURCES})
    target_include_directories(zandrel_${layer} PUBLIC ${root})
    target_link_libraries(zandrel_${layer} PUBLIC ${LAYER_LINKS})
    target_compile_options(zandrel_${layer} PRIVATE ${ZANDREL_STRICT_WARNINGS})
    zandrel_harden(zandrel_${layer})
  endif()
endfunction()

function(zandrel_layer_sources layer out)
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${layer}/*.cpp)
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

zandrel_layer_sources(base BASE_SOURCES)
zandrel_layer(base SOURCES ${BASE_SOURCES})

zandrel_layer_sources(console CONSOLE_SOURCES)
zandrel_layer(console SOURCES ${CONSOLE_SOURCES} LINKS zandrel_base)

zandrel_layer_sources(terminal TERMINAL_SOURCES)
zandrel_layer(terminal SOURCES ${TERMINAL_SOURCES} LINKS zandrel_console)

zandrel_layer_sources(sound SOUND_SOURCES)
zandrel_layer(sound SOURCES ${SOUND_SOURCES} LINKS zandrel_base Threads::Threads)

zandrel_layer_sources(platform PLATFORM_SOURCES)
zandrel_layer(platform SOURCES ${PLATFORM_SOURCES} LINKS zandrel_console zandrel_sound)

# The system's layer: windows/ in the Windows build (cmake/windows.cmake), posix/ everywhere else,
# over posix_calls/, the system calls it shares with zandrel-command.
if(WIN32)
  zandrel_layer_sources(windows WINDOWS_SOURCES)
  zandrel_layer(windows SOURCES ${WINDOWS_SOURCES} LINKS zandrel_platform)
  set(ZANDREL_SYSTEM_LAYER zandrel_windows)
else()
  zandrel_layer_sources(posix_calls POSIX_CALLS_SOURCES)
  zandrel_layer(posix_calls SOURCES ${POSIX_CALLS_SOURCES} LINKS zandrel_base)

  zandrel_layer_sources(posix POSIX_SOURCES)
  zandrel_layer(posix SOURCES ${POSIX_SOURCES} LINKS zandrel_platform zandrel_terminal zandrel_posix_calls
    ${CMAKE_DL_LIBS})
  # The sound and MIDI libraries' headers only: the speaker's sink loads the sound library on the
  # first tone, the MIDI modes the MIDI library when they open the MIDI system.
  target_include_directories(zandrel_posix PRIVATE ${PULSE_SIMPLE_INCLUDE_DIRS} ${RTMIDI_INCLUDE_DIRS})
  set(ZANDREL_SYSTEM_LAYER zandrel_posix)
endif()

zandrel_layer_sources(screens SCREENS_SOURCES)
zandrel_layer(screens SOURCES ${SCREENS_SOURCES} LINKS zandrel_platform)

zandrel_layer_sources(program PROGRAM_SOURCES)
zandrel_layer(program SOURCES ${PROGRAM_SOURCES} LINKS zandrel_screens)
