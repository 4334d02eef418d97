# Run by cpack for each Windows package once its files are staged
# (CPACK_PRE_BUILD_SCRIPTS), before they are packed:
# - the text files (README.txt, LICENSES\*.txt) get Windows line ends, for
#   editors that show a Unix file as one line;
# - the installer records the installed size in its uninstall entry
#   (EstimatedSize, in KiB).
file(GLOB_RECURSE texts LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*.txt")
foreach(text IN LISTS texts)
  file(READ "${text}" content)
  string(REPLACE "\r\n" "\n" content "${content}")
  string(REPLACE "\n" "\r\n" content "${content}")
  file(WRITE "${text}" "${content}")
endforeach()

if(CPACK_GENERATOR STREQUAL "NSIS")
  file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
  set(bytes 0)
  foreach(f IN LISTS staged)
    file(SIZE "${f}" size)
    math(EXPR bytes "${bytes} + ${size}")
  endforeach()
  math(EXPR kib "(${bytes} + 1023) / 1024")
  string(APPEND CPACK_NSIS_EXTRA_INSTALL_COMMANDS "
  WriteRegDWORD SHCTX \"${CPACK_SONDEX_UNINSTALL_KEY}\" \"EstimatedSize\" ${kib}")
endif()

