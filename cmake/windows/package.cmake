# The Windows package: `cpack -G ZIP` in the build folder gives zandrel-<version>-windows-x64.zip,
# one folder with zandrel.exe (stripped), the supplied EDIT.COM in tools\, the help file (the build
# folder's, with the project's version), the user's README, the release notes and the licence,
# and beside the ZIP its SHA-256 in zandrel-<version>-windows-x64.zip.sha256.
install(TARGETS zandrel RUNTIME DESTINATION .)
install(TARGETS zandrel_edit RUNTIME DESTINATION tools)
install(FILES ${ZANDREL_HELP_FILE} ${ZANDREL_USER_README} ${PROJECT_SOURCE_DIR}/NEWS.md DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME zandrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the Zandrel developers")
set(CPACK_PACKAGE_FILE_NAME zandrel-${PROJECT_VERSION}-windows-x64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)
# Reproducible: every time in the ZIP is SOURCE_DATE_EPOCH, which cpack honours, by default the
# last commit's (read when cpack runs), as for the .deb.
find_program(ZANDREL_GIT git)
set(CPACK_ZANDREL_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_ZANDREL_GIT "${ZANDREL_GIT}")
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/cmake/windows/epoch.cmake")
include(CPack)
