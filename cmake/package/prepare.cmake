# Run by cpack on the package's staged tree, before it is packed: the programs stripped as dh_strip
# strips them, lintian's overrides added, and every file's time set to SOURCE_DATE_EPOCH.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")

foreach(program IN LISTS CPACK_ZANDREL_PROGRAMS)
  execute_process(COMMAND "${CPACK_ZANDREL_STRIP}" --remove-section=.comment --remove-section=.note
    --strip-unneeded "${root}/${program}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()

set(overrides "${root}/share/lintian/overrides")
file(MAKE_DIRECTORY "${overrides}")
file(COPY_FILE "${CPACK_ZANDREL_LINTIAN_OVERRIDES}" "${overrides}/${CPACK_PACKAGE_NAME}")
file(CHMOD "${root}/share/lintian" "${overrides}" DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(CHMOD "${overrides}/${CPACK_PACKAGE_NAME}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
  execute_process(COMMAND "${CPACK_ZANDREL_TOUCH}" -h -d "@$ENV{SOURCE_DATE_EPOCH}" ${staged}
    "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" COMMAND_ERROR_IS_FATAL ANY)
endif()
