# The Windows build's tests: the ones that need no pty, cross-built and run
# by ctest under wine (tests/wine/run.sh is the emulator of every target).
# GoogleTest comes from Debian's sources, built with the cross compiler.
find_path(SONDEX_GTEST_SOURCE_DIR CMakeLists.txt
  PATHS /usr/src/googletest/googletest /usr/src/gtest NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT SONDEX_GTEST_SOURCE_DIR)
  message(FATAL_ERROR "Windows tests need GoogleTest's sources (Debian: googletest, in /usr/src/googletest)")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${SONDEX_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# The names that the test folders link, as find_package(GTest) gives them.
add_library(GTest::gtest ALIAS gtest)
add_library(GTest::gtest_main ALIAS gtest_main)
add_library(GTest::GTest ALIAS gtest)
add_library(GTest::Main ALIAS gtest_main)

# Where wine finds the DLLs: Qt's, the compiler's runtime and zlib.
find_package(${SONDEX_QT} ${SONDEX_QT_MIN} QUIET COMPONENTS Core)
include(${PROJECT_SOURCE_DIR}/cmake/WindowsDllDirs.cmake)
sondex_windows_dll_dirs(dll_dirs QT_BIN qt_bin)
if(qt_bin)
  get_filename_component(qt_plugins ${qt_bin}/../plugins ABSOLUTE)
else()
  set(qt_plugins "")
endif()
find_file(SONDEX_ZLIB_DLL zlib1.dll PATHS /usr/x86_64-w64-mingw32/lib NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(SONDEX_ZLIB_DLL)
  get_filename_component(dir ${SONDEX_ZLIB_DLL} DIRECTORY)
  list(APPEND dll_dirs ${dir})
endif()
list(REMOVE_DUPLICATES dll_dirs)
string(REPLACE ";" ":" dll_path "${dll_dirs}")

if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/run.sh ${CMAKE_BINARY_DIR}/wineprefix "${dll_path}" "${qt_plugins}")
endif()
# The prefix is made with the build (about 5 s), so that ctest's listing of
# the test cases, which waits 5 s at most, never has to.
find_program(SONDEX_WINE wine)
if(SONDEX_WINE)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/wineprefix/system.reg
    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR}
    COMMENT "Making the wine prefix for the Windows tests"
    VERBATIM)
  add_custom_target(wine_prefix ALL DEPENDS ${CMAKE_BINARY_DIR}/wineprefix/system.reg)
else()
  message(WARNING "no wine: the Windows tests are built but cannot run here")
endif()
# Test cases are listed when ctest runs, so the build itself never starts wine.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# sondex-scan.exe against the simulator of the stage's host build
# (SONDEX_WIN64_HOST_DIR; vlnsim serves ptys, so it runs on the Linux side).
if(SONDEX_WIN64_HOST_DIR AND SONDEX_WINE AND TARGET sondex-scan)
  add_test(NAME wine.scan_requests
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/scan_requests.sh ${SONDEX_WIN64_HOST_DIR}/sim/vlnsim $<TARGET_FILE:sondex-scan>
            ${CMAKE_CROSSCOMPILING_EMULATOR})
  # It links COM ports into the shared prefix: alone, so that no other run
  # sees them.
  set_tests_properties(wine.scan_requests PROPERTIES TIMEOUT 120 RUN_SERIAL TRUE)
else()
  message(STATUS "tests/wine: no host build given (SONDEX_WIN64_HOST_DIR), the scan of simulated ports under wine is not tested")
endif()

# A port that cannot take a write (a pty whose output is stopped).
find_program(SONDEX_PYTHON3 python3)
if(SONDEX_WINE AND SONDEX_PYTHON3 AND TARGET sondex-scan)
  add_test(NAME wine.stopped_port
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/stopped_port.sh $<TARGET_FILE:sondex-scan> ${CMAKE_CROSSCOMPILING_EMULATOR})
  set_tests_properties(wine.stopped_port PROPERTIES TIMEOUT 60 RUN_SERIAL TRUE)
endif()

# A thread that Windows refuses (CreateThread fails under a process limit
# set on the wine process): the starts see it and the scan ends.
find_program(SONDEX_PRLIMIT prlimit)
if(SONDEX_WINE AND SONDEX_PRLIMIT AND TARGET sondex_scan)
  add_executable(thread_refusal ${CMAKE_CURRENT_LIST_DIR}/thread_refusal.cpp)
  target_link_libraries(thread_refusal PRIVATE sondex_scan)
  if(TARGET sondex_core)
    target_link_libraries(thread_refusal PRIVATE sondex_core)
    target_compile_definitions(thread_refusal PRIVATE SONDEX_WITH_OFF_THREAD)
  endif()
  add_test(NAME wine.thread_refusal
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/thread_refusal.sh $<TARGET_FILE:thread_refusal>
            ${CMAKE_BINARY_DIR}/thread-refusal "${dll_path}" "${qt_plugins}")
  set_tests_properties(wine.thread_refusal PROPERTIES TIMEOUT 120)
else()
  message(STATUS "tests/wine: needs wine and prlimit (util-linux) for a thread that Windows refuses")
endif()
