# Read by cpack before it packs the ZIP: the time every file in it carries, SOURCE_DATE_EPOCH from
# the environment, else the last commit's time (the programs' PE timestamps are the same one).
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND CPACK_ZANDREL_GIT)
  execute_process(COMMAND "${CPACK_ZANDREL_GIT}" -C "${CPACK_ZANDREL_SOURCE_DIR}" log -1 --format=%ct
    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE status)
  if(status EQUAL 0 AND epoch MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
  endif()
endif()
