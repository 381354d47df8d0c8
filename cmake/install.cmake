# Installing and packaging: the program in the GNU folders with its interpreter layer, help file,
# manual page, README and licence; the .deb through CPack; and the tests of all of it.
include(GNUInstallDirs)

# The manual page and the package's changelog, compressed as Debian wants them (-n: no time stamp).
set(ZANDREL_PACKAGE_MAINTAINER "Zandrel developers <zandrel@example.org>"
  CACHE STRING "The maintainer named in the .deb and its changelog")
set(ZANDREL_CHANGELOG_DATE "Thu, 24 Dec 2026 00:00:00 +0000")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/packaging/changelog CONTENT
"zandrel (${PROJECT_VERSION}) unstable; urgency=medium

  * Installable release: install rules, manual page, command-line options.

 -- ${ZANDREL_PACKAGE_MAINTAINER}  ${ZANDREL_CHANGELOG_DATE}
")
find_program(ZANDREL_GZIP gzip REQUIRED)
# The manual page is the build folder's (cmake/program.cmake), with the project's version.
foreach(document IN ITEMS zandrel.1 packaging/changelog)
  get_filename_component(name ${document} NAME)
  set(source ${PROJECT_BINARY_DIR}/${document})
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${name}.gz
    COMMAND sh -c "\"$0\" -9nc \"$1\" > \"$2\"" ${ZANDREL_GZIP} ${source} ${PROJECT_BINARY_DIR}/${name}.gz
    DEPENDS ${source} VERBATIM)
  list(APPEND ZANDREL_COMPRESSED_DOCUMENTS ${PROJECT_BINARY_DIR}/${name}.gz)
endforeach()
add_custom_target(zandrel_documents ALL DEPENDS ${ZANDREL_COMPRESSED_DOCUMENTS})

install(TARGETS zandrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET zandrel-command)
  install(TARGETS zandrel-command RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/zandrel)
endif()
install(FILES ${ZANDREL_HELP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/zandrel)
install(FILES ${PROJECT_BINARY_DIR}/zandrel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

# The .deb: `cpack -G DEB` in the build folder. Its dependencies come from the libraries the
# programs link (dpkg-shlibdeps); the sound library is loaded only for the farewell's tones, so
# it is a recommendation: without it the farewell keeps its time silently.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zandrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the Zandrel developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen MIDI NRPN value converter for the terminal")
set(CPACK_PACKAGE_DESCRIPTION
"Zandrel converts a MIDI NRPN setting between its signed actual value
(-8192 to 8191) and the two Data Entry bytes that carry it, MSB and LSB.
It is a keyboard-driven tool for an 80x25 terminal: every conversion is
shown and appended to RESULTS.TXT in the current directory, the results
file and the help file open in your editor from its menus, and it ends
with a coloured farewell and a burst of tones. Redirected input runs a
list of conversions unattended.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZANDREL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libpulse0")
include(CPack)

if(ZANDREL_TESTS)
  add_test(NAME install.layout
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install/install_layout.sh ${CMAKE_COMMAND} ${PROJECT_BINARY_DIR}
      ${PROJECT_VERSION})
  set_tests_properties(install.layout PROPERTIES TIMEOUT 60 LABELS install)

  add_test(NAME install.manual_page
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install/manual_page.sh ${PROJECT_BINARY_DIR}/zandrel.1)
  set_tests_properties(install.manual_page PROPERTIES TIMEOUT 60 LABELS install)

  # The package of the plain build only: a sanitizer build links libraries no user installs.
  add_test(NAME install.debian_package
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install/debian_package.sh ${CMAKE_CPACK_COMMAND} ${PROJECT_BINARY_DIR}
      ${PROJECT_VERSION})
  set_tests_properties(install.debian_package PROPERTIES TIMEOUT 300 LABELS "install;package;no_sanitize")
endif()
