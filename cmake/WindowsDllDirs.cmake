# Where the DLLs of the Windows programs come from, for the Windows packages
# (packaging/windows) and for wine running the Windows tests (tests/wine).
#
#   sondex_imported_file(TARGET OUT)
#
# sets OUT to the file of an imported target (a Release build's first).
#
#   sondex_windows_dll_dirs(OUT [QT_BIN VAR])
#
# sets OUT to the folders: Qt's bin folder (when ${SONDEX_QT}::Core is
# found) and, with GCC, the folders of the compiler's runtime DLLs (real
# paths, no duplicates); QT_BIN VAR sets VAR to Qt's bin folder ("" without
# Qt).
function(sondex_imported_file target out)
  foreach(property IMPORTED_LOCATION_RELEASE IMPORTED_LOCATION_RELWITHDEBINFO IMPORTED_LOCATION)
    get_target_property(location ${target} ${property})
    if(location)
      set(${out} ${location} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "no file for ${target}")
endfunction()

function(sondex_windows_dll_dirs out)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "QT_BIN" "")
  set(dll_dirs)
  set(qt_bin "")
  if(TARGET ${SONDEX_QT}::Core)
    sondex_imported_file(${SONDEX_QT}::Core qt_core_dll)
    get_filename_component(qt_bin ${qt_core_dll} DIRECTORY)
    list(APPEND dll_dirs ${qt_bin})
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    foreach(runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
      execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
                      OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
      if(IS_ABSOLUTE "${path}" AND EXISTS "${path}")
        get_filename_component(dir ${path} DIRECTORY)
        get_filename_component(dir ${dir} REALPATH)
        list(APPEND dll_dirs ${dir})
      endif()
    endforeach()
  endif()
  list(REMOVE_DUPLICATES dll_dirs)
  set(${out} ${dll_dirs} PARENT_SCOPE)
  if(arg_QT_BIN)
    set(${arg_QT_BIN} "${qt_bin}" PARENT_SCOPE)
  endif()
endfunction()
