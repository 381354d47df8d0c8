# Installing and packaging: the program in the GNU folders with its interpreter, help file,
# manual page, README and licence; the hardened build of the installed programs; the .deb through
# CPack, stripped and reproducible; and the tests of all of it.
include(GNUInstallDirs)

# The installed programs and every library of this project they are built from.
function(zandrel_installed_closure out)
  set(pending ${ARGN})
  set(closure)
  while(pending)
    list(POP_FRONT pending target)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" target "${target}")
    if(NOT TARGET "${target}" OR target IN_LIST closure)
      continue()
    endif()
    get_target_property(imported ${target} IMPORTED)
    if(imported)
      continue()
    endif()
    list(APPEND closure ${target})
    get_target_property(type ${target} TYPE)
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      if(type STREQUAL "INTERFACE_LIBRARY" AND property STREQUAL "LINK_LIBRARIES")
        continue()
      endif()
      get_target_property(links ${target} ${property})
      if(links)
        list(APPEND pending ${links})
      endif()
    endforeach()
  endwhile()
  set(${out} ${closure} PARENT_SCOPE)
endfunction()
set(ZANDREL_INSTALLED_PROGRAMS zandrel)
if(TARGET zandrel-command)
  list(APPEND ZANDREL_INSTALLED_PROGRAMS zandrel-command)
endif()
zandrel_installed_closure(ZANDREL_INSTALLED_TARGETS ${ZANDREL_INSTALLED_PROGRAMS})

# Hardened as the distribution builds its own packages: position-independent, the stack
# protector, the C library's checked calls, read-only relocations bound at start. The flags are
# dpkg-buildflags' with every hardening feature on, where it exists, less its optimisation and
# debug choices (the build type's) and its path map (the one below); else the same by hand. The
# checked calls need an optimised build; sanitizer builds instrument instead.
option(ZANDREL_HARDENING "Build the installed programs with the distribution's hardening flags" ON)
if(ZANDREL_HARDENING AND NOT (ZANDREL_SANITIZE OR ZANDREL_FUZZ))
  set(ZANDREL_HARDENING_CPPFLAGS -D_FORTIFY_SOURCE=2)
  set(ZANDREL_HARDENING_CXXFLAGS -fstack-protector-strong -Wformat -Werror=format-security)
  set(ZANDREL_HARDENING_LDFLAGS -Wl,-z,relro -Wl,-z,now)
  find_program(ZANDREL_DPKG_BUILDFLAGS dpkg-buildflags)
  if(ZANDREL_DPKG_BUILDFLAGS)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=hardening=+all $ENV{DEB_BUILD_MAINT_OPTIONS}"
          ${ZANDREL_DPKG_BUILDFLAGS} --get ${kind}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
      separate_arguments(flags UNIX_COMMAND "${flags}")
      list(FILTER flags EXCLUDE REGEX "^-(g.*|O.*|f(file|debug|macro)-prefix-map=.*)$")
      set(ZANDREL_HARDENING_${kind} ${flags})
    endforeach()
  endif()
  list(TRANSFORM ZANDREL_HARDENING_CPPFLAGS REPLACE "^(-D_FORTIFY_SOURCE=.*)$" "$<$<NOT:$<CONFIG:Debug>>:\\1>")
  include(CheckPIESupported)
  check_pie_supported()
  foreach(target IN LISTS ZANDREL_INSTALLED_TARGETS)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      continue()
    endif()
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_compile_options(${target} PRIVATE ${ZANDREL_HARDENING_CPPFLAGS} ${ZANDREL_HARDENING_CXXFLAGS})
    if(type STREQUAL "EXECUTABLE")
      target_link_options(${target} PRIVATE ${ZANDREL_HARDENING_LDFLAGS})
    endif()
  endforeach()
endif()

# The same programs whatever folder they are built in: source and build paths in the debug
# information (and so in the build id) become relative. The build folder's map comes last, so
# it wins for files inside both, with g++ (the last match) and clang++ (the longest).
foreach(target IN LISTS ZANDREL_INSTALLED_TARGETS)
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    target_compile_options(${target} PRIVATE
      -ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
  endif()
endforeach()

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
# Stripped as a distribution strips its programs, by the script below.
set(CPACK_STRIP_FILES OFF)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZANDREL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libpulse0")

# Reproducible: the same commit gives the same .deb in any folder. Every time in the package is
# SOURCE_DATE_EPOCH, by default the last commit's (read when cpack runs, so it follows new
# commits). Before the package is made, its staged tree is stripped as dh_strip strips programs,
# given lintian's overrides with their reasons, and every file's time set to that epoch.
find_program(ZANDREL_GIT git)
find_program(ZANDREL_TOUCH touch REQUIRED)
set(CPACK_ZANDREL_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_ZANDREL_GIT "${ZANDREL_GIT}")
set(CPACK_ZANDREL_STRIP "${CMAKE_STRIP}")
set(CPACK_ZANDREL_PROGRAMS ${CMAKE_INSTALL_BINDIR}/zandrel)
if(TARGET zandrel-command)
  list(APPEND CPACK_ZANDREL_PROGRAMS ${CMAKE_INSTALL_LIBEXECDIR}/zandrel/zandrel-command)
endif()
set(CPACK_ZANDREL_TOUCH "${ZANDREL_TOUCH}")
set(CPACK_ZANDREL_LINTIAN_OVERRIDES "${PROJECT_SOURCE_DIR}/cmake/package/lintian-overrides")
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/cmake/package/epoch.cmake")
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/package/prepare.cmake")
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
