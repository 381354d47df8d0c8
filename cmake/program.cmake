# The programs built from the layers, for both builds (included after cmake/layers.cmake): zandrel
# from main/, with what the build tells it (its version, where its other files lie once
# installed); its help file and manual page in the build folder with the project's version; the
# user's README; and the interpreter's program of each system, zandrel-command (POSIX) or
# EDIT.COM (Windows).

# Where the installed program finds its other files, relative to its own folder, so that the whole
# tree can be moved (a DESTDIR, another prefix, an unpacked package). On Windows they lie beside
# zandrel.exe.
if(WIN32)
  set(ZANDREL_BIN_TO_LIBEXEC ".")
  set(ZANDREL_BIN_TO_DATA ".")
else()
  include(GNUInstallDirs)
  file(RELATIVE_PATH ZANDREL_BIN_TO_LIBEXEC "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_LIBEXECDIR}/zandrel")
  file(RELATIVE_PATH ZANDREL_BIN_TO_DATA "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_DATADIR}/zandrel")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/build_configuration.hpp.in
  ${PROJECT_BINARY_DIR}/generated/build_configuration.hpp @ONLY)
target_include_directories(${ZANDREL_SYSTEM_LAYER} PRIVATE ${PROJECT_BINARY_DIR}/generated)

zandrel_layer_root(main ZANDREL_MAIN_ROOT)
add_executable(zandrel src/main/main.cpp src/main/command_line.cpp src/main/midi_command_line.cpp
  src/main/script_run.cpp)
target_include_directories(zandrel PRIVATE ${ZANDREL_MAIN_ROOT} ${PROJECT_BINARY_DIR}/generated)
target_link_libraries(zandrel PRIVATE zandrel_program ${ZANDREL_SYSTEM_LAYER})
target_compile_options(zandrel PRIVATE ${ZANDREL_STRICT_WARNINGS})

# The help file, in the build folder beside the program as in the install: its first line,
# "ZANDREL v<major>.<minor> - HELP AND README", carries the project's version. (file(READ) drops
# the carriage returns; the copy is written with the file's own CR LF line ends, and has no @.)
# The source tree's copy, which a run in the source folder opens, says the same: the test
# help_file.version checks that the two are the same bytes.
file(READ ${PROJECT_SOURCE_DIR}/ZANDREL.TXT ZANDREL_HELP_TEXT)
if(NOT ZANDREL_HELP_TEXT MATCHES "^ZANDREL v[0-9]+\\.[0-9]+ - HELP AND README\n")
  message(FATAL_ERROR "ZANDREL.TXT must begin with the line \"ZANDREL v<major>.<minor> - HELP AND README\"")
endif()
string(REGEX REPLACE "^ZANDREL v[0-9]+\\.[0-9]+ " "ZANDREL v${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR} "
  ZANDREL_HELP_TEXT "${ZANDREL_HELP_TEXT}")
file(WRITE ${PROJECT_BINARY_DIR}/generated/ZANDREL.TXT.in "${ZANDREL_HELP_TEXT}")
set(ZANDREL_HELP_FILE ${PROJECT_BINARY_DIR}/ZANDREL.TXT)
configure_file(${PROJECT_BINARY_DIR}/generated/ZANDREL.TXT.in ${ZANDREL_HELP_FILE} @ONLY NEWLINE_STYLE CRLF)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/ZANDREL.TXT)

# The user's README, installed with the program and shipped in the Windows package: the source
# tree's README less what it tells the developers (marked <!-- developers --> ... <!-- end -->),
# whose pages stay in the source tree.
file(READ ${PROJECT_SOURCE_DIR}/README.md ZANDREL_README_TEXT)
string(REGEX REPLACE "<!-- developers -->[^<]*(<[^!][^<]*)*<!-- end -->\n*" "" ZANDREL_README_TEXT "${ZANDREL_README_TEXT}")
string(REGEX REPLACE "\n+$" "\n" ZANDREL_README_TEXT "${ZANDREL_README_TEXT}")
set(ZANDREL_USER_README ${PROJECT_BINARY_DIR}/README.md)
file(CONFIGURE OUTPUT ${ZANDREL_USER_README} CONTENT "${ZANDREL_README_TEXT}" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/README.md)

if(WIN32)
  # EDIT.COM for the systems that have none (64-bit Windows): tools\EDIT.COM beside zandrel.exe,
  # which the interpreter finds on its PATH after the system's own folders. A console program
  # (PE) under the name the command lines give; the interpreter starts it by its content, not its
  # name.
  add_executable(zandrel_edit src/edit_com/edit_com.cpp)
  set_target_properties(zandrel_edit PROPERTIES OUTPUT_NAME EDIT SUFFIX .COM
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tools)
  target_compile_options(zandrel_edit PRIVATE ${ZANDREL_STRICT_WARNINGS} -municode)
  target_link_options(zandrel_edit PRIVATE -municode)
  target_link_libraries(zandrel_edit PRIVATE shell32)
  add_dependencies(zandrel zandrel_edit)

  # The version information and the manifest (long paths, Windows 7 to 11, as the user who starts
  # it) from the project's one version number, compiled in by the resource compiler.
  enable_language(RC)
  set(ZANDREL_MANIFEST ${PROJECT_BINARY_DIR}/generated/zandrel.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/zandrel.manifest.in ${ZANDREL_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/zandrel.rc.in ${PROJECT_BINARY_DIR}/generated/zandrel.rc @ONLY)
  target_sources(zandrel PRIVATE ${PROJECT_BINARY_DIR}/generated/zandrel.rc)
  set_source_files_properties(${PROJECT_BINARY_DIR}/generated/zandrel.rc PROPERTIES OBJECT_DEPENDS ${ZANDREL_MANIFEST})
  # EDIT.COM's own version information.
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/edit_com.rc.in ${PROJECT_BINARY_DIR}/generated/edit_com.rc @ONLY)
  target_sources(zandrel_edit PRIVATE ${PROJECT_BINARY_DIR}/generated/edit_com.rc)
else()
  # The manual page with the project's version on its .TH line, compressed by cmake/install.cmake.
  configure_file(${PROJECT_SOURCE_DIR}/man/zandrel.1 ${PROJECT_BINARY_DIR}/zandrel.1 @ONLY)

  # zandrel-command, the interpreter, is a program of its own, built with zandrel, which starts it.
  # (Windows has its own interpreter in COMSPEC.)
  zandrel_layer_root(zandrel_command ZANDREL_COMMAND_ROOT)
  file(GLOB ZANDREL_COMMAND_SOURCES CONFIGURE_DEPENDS src/zandrel_command/*.cpp)
  add_executable(zandrel-command ${ZANDREL_COMMAND_SOURCES})
  target_include_directories(zandrel-command PRIVATE ${ZANDREL_COMMAND_ROOT})
  target_link_libraries(zandrel-command PRIVATE zandrel_posix_calls zandrel_base)
  target_compile_options(zandrel-command PRIVATE ${ZANDREL_STRICT_WARNINGS})
  add_dependencies(zandrel zandrel-command)
endif()

# The C++ runtime is the system's shared one, as a distribution expects (its fixes reach the
# program). ZANDREL_STATIC_RUNTIME links it in instead, for a self-contained binary that starts a
# little faster; sanitizer builds keep the shared one. Then the programs are hardened as the
# layers are (cmake/hardening.cmake).
option(ZANDREL_STATIC_RUNTIME "Link the C++ runtime statically into the programs" OFF)
foreach(program zandrel zandrel-command)
  if(TARGET ${program})
    if(ZANDREL_STATIC_RUNTIME AND NOT (ZANDREL_SANITIZE OR ZANDREL_FUZZ))
      target_link_options(${program} PRIVATE -static-libstdc++ -static-libgcc)
    endif()
    zandrel_harden(${program})
  endif()
endforeach()
