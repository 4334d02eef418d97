# Read by cpack once per generator.
# Reproducible packages: the archives' time stamps are SOURCE_DATE_EPOCH, so
# two runs on one tree give identical files. A value from the caller (a
# distribution's build) wins; else the time of the last commit, else the
# release date of CHANGELOG.md.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch "")
  find_program(SONDEX_GIT git)
  if(SONDEX_GIT)
    execute_process(COMMAND ${SONDEX_GIT} -C ${CPACK_SONDEX_SOURCE_DIR} log -1 --format=%ct
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE result)
    if(NOT result EQUAL 0 OR NOT epoch MATCHES "^[0-9]+$")
      set(epoch "")
    endif()
  endif()
  if(epoch STREQUAL "")
    set(epoch ${CPACK_SONDEX_RELEASE_EPOCH})
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()
