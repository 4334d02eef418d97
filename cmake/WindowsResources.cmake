# The Windows resource script of a program: its icon, its version
# information and its application manifest, from packaging/windows/
# (program.rc.in, program.manifest.in) and the project version.
#
#   sondex_windows_rc(TARGET DESCRIPTION)
#
# writes ${PROJECT_BINARY_DIR}/windows/TARGET.rc (and TARGET.manifest beside
# it) on every platform (tests/package compiles them), and on Windows adds
# the script to the program TARGET.
function(sondex_windows_rc target description)
  set(RC_NAME ${target})
  set(RC_DESCRIPTION ${description})
  set(RC_ICON ${PROJECT_SOURCE_DIR}/gui/resources/icons/sondex.ico)
  # FILEVERSION takes four numbers: 1.7.0 is 1,7,0,0 (unset parts expand to
  # nothing here).
  set(RC_VERSION_NUMBERS ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR} ${PROJECT_VERSION_PATCH}
      ${PROJECT_VERSION_TWEAK})
  list(LENGTH RC_VERSION_NUMBERS count)
  while(count LESS 4)
    list(APPEND RC_VERSION_NUMBERS 0)
    math(EXPR count "${count} + 1")
  endwhile()
  string(REPLACE ";" "," RC_VERSION_NUMBERS "${RC_VERSION_NUMBERS}")
  string(REPLACE "," "." RC_VERSION_DOTTED "${RC_VERSION_NUMBERS}")
  set(RC_MANIFEST ${PROJECT_BINARY_DIR}/windows/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.manifest.in ${RC_MANIFEST} @ONLY)
  set(rc ${PROJECT_BINARY_DIR}/windows/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in ${rc} @ONLY)
  if(WIN32)
    target_sources(${target} PRIVATE ${rc})
  endif()
endfunction()
