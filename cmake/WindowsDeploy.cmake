# Puts beside the Windows programs of an install tree exactly the DLLs they
# need: the Qt plugins named, then every DLL that a program, a plugin or an
# already copied DLL imports (objdump -p, recursively), as far as it is found
# in the search folders. What is found nowhere is left to Windows (its own
# system DLLs). The programs and everything copied are stripped.
#
#   cmake -DDEST=DIR -DPROGRAMS=a.exe;b.exe -DDLL_DIRS=dir;dir
#         -DPLUGIN_DIR=DIR -DPLUGINS=platforms/qwindows.dll;...
#         -DOBJDUMP=... -DSTRIP=... -P WindowsDeploy.cmake
#
# or include() it from install(CODE) with the same variables set.
cmake_policy(PUSH)
cmake_policy(VERSION 3.16)
foreach(var DEST PROGRAMS DLL_DIRS OBJDUMP STRIP)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "WindowsDeploy.cmake: ${var} is not set")
  endif()
endforeach()

# The DLL names that a PE file imports, as objdump -p lists them.
function(sondex_pe_imports file out)
  execute_process(COMMAND ${OBJDUMP} -p ${file} OUTPUT_VARIABLE dump RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "objdump -p ${file} failed: ${err}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" lines "${dump}")
  set(names)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^DLL Name: " "" name "${line}")
    string(STRIP "${name}" name)
    list(APPEND names ${name})
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# Every DLL of the search folders, listed once: its name lower-cased
# (Windows matches names without regard to case) and its path; the first
# folder that has a name gives it.
set(dll_names)
set(dll_paths)
foreach(dir IN LISTS DLL_DIRS)
  file(GLOB candidates LIST_DIRECTORIES false "${dir}/*.dll" "${dir}/*.DLL")
  foreach(candidate IN LISTS candidates)
    get_filename_component(base ${candidate} NAME)
    string(TOLOWER "${base}" base)
    if(NOT base IN_LIST dll_names)
      list(APPEND dll_names ${base})
      list(APPEND dll_paths ${candidate})
    endif()
  endforeach()
endforeach()

# The path of a DLL in the search folders, "" where none has it.
function(sondex_find_dll name out)
  string(TOLOWER "${name}" lower)
  list(FIND dll_names "${lower}" index)
  if(index EQUAL -1)
    set(${out} "" PARENT_SCOPE)
  else()
    list(GET dll_paths ${index} path)
    set(${out} ${path} PARENT_SCOPE)
  endif()
endfunction()

function(sondex_copy_stripped from to)
  get_filename_component(dir ${to} DIRECTORY)
  file(MAKE_DIRECTORY ${dir})
  # strip writes a time into the PE header: the clock's, or
  # SOURCE_DATE_EPOCH's. Zero, as the linker leaves it (--no-insert-timestamp).
  execute_process(COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${STRIP} -o ${to} ${from}
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${STRIP} ${from} failed: ${err}")
  endif()
endfunction()

set(queue)
foreach(program IN LISTS PROGRAMS)
  # Stripped in place, whether or not the install stripped it already.
  sondex_copy_stripped(${DEST}/${program} ${DEST}/${program}.stripped)
  file(RENAME ${DEST}/${program}.stripped ${DEST}/${program})
  list(APPEND queue ${DEST}/${program})
endforeach()
foreach(plugin IN LISTS PLUGINS)
  sondex_copy_stripped(${PLUGIN_DIR}/${plugin} ${DEST}/${plugin})
  list(APPEND queue ${DEST}/${plugin})
endforeach()

set(seen)
set(shipped)
set(left)
while(queue)
  list(POP_FRONT queue file)
  sondex_pe_imports(${file} imports)
  foreach(name IN LISTS imports)
    string(TOLOWER "${name}" key)
    if(key IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${key})
    sondex_find_dll(${name} found)
    if(found)
      get_filename_component(base ${found} NAME)
      sondex_copy_stripped(${found} ${DEST}/${base})
      list(APPEND shipped ${base})
      list(APPEND queue ${DEST}/${base})
    else()
      list(APPEND left ${name})
    endif()
  endforeach()
endwhile()
list(SORT shipped CASE INSENSITIVE)
list(SORT left CASE INSENSITIVE)
string(REPLACE ";" " " shipped_text "${shipped}")
string(REPLACE ";" " " left_text "${left}")
message(STATUS "Windows DLLs shipped: ${shipped_text}")
message(STATUS "Windows DLLs left to the system: ${left_text}")
cmake_policy(POP)
