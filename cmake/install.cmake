# Installing: the program in the GNU folders with its interpreter, help file, manual page,
# README, release notes and licence; the hardened build of the installed programs; and the tests of
# the installed tree and of the .deb that debian/ builds from it.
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
