# Installing: the program in the GNU folders with its interpreter, help file, manual page,
# README, release notes and licence; and the tests of the installed tree and of the .deb that
# debian/ builds from it. (How their code is built, hardened, is cmake/hardening.cmake's.)
include(GNUInstallDirs)

# What is installed, and so what the .deb holds (debian/ builds it with debhelper, which compresses
# the documents): the program, its interpreter, help file and manual page, the user's README,
# the release notes and the licence.
install(TARGETS zandrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET zandrel-command)
  install(TARGETS zandrel-command RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/zandrel)
endif()
install(FILES ${ZANDREL_HELP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/zandrel)
install(FILES ${PROJECT_BINARY_DIR}/zandrel.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${ZANDREL_USER_README} ${PROJECT_SOURCE_DIR}/NEWS.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

if(ZANDREL_TESTS)
  add_test(NAME install.layout
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install/install_layout.sh ${CMAKE_COMMAND} ${PROJECT_BINARY_DIR}
      ${PROJECT_VERSION})
  set_tests_properties(install.layout PROPERTIES TIMEOUT 60 LABELS install)

  add_test(NAME install.manual_page
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install/manual_page.sh ${PROJECT_BINARY_DIR}/zandrel.1)
  set_tests_properties(install.manual_page PROPERTIES TIMEOUT 60 LABELS install)

  add_test(NAME install.scripts_end_their_programs
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install/scripts_end_their_programs.sh)
  set_tests_properties(install.scripts_end_their_programs PROPERTIES TIMEOUT 120 LABELS install)

  # What scripts/run.sh builds, in a copy of the source tree, installs.
  add_test(NAME install.after_run_script
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install/after_run_script.sh ${PROJECT_SOURCE_DIR} ${PROJECT_VERSION})
  set_tests_properties(install.after_run_script PROPERTIES TIMEOUT 900 LABELS "install;no_sanitize")

  # The package is built from the source tree, as dpkg-buildpackage builds it, by the plain build's
  # tests only: a sanitizer build has nothing to add to it. It compiles the programs afresh, which
  # on two cores busy with the other tests takes minutes.
  add_test(NAME install.debian_package
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install/debian_package.sh ${PROJECT_SOURCE_DIR} ${PROJECT_VERSION})
  set_tests_properties(install.debian_package PROPERTIES TIMEOUT 900 LABELS "install;package;no_sanitize")
endif()
