# The tests of a Windows cross build (scripts/stage win64), read by
# tests/CMakeLists.txt: test programs built for Windows run under wine
# (CMAKE_CROSSCOMPILING_EMULATOR), the packages and the programs are checked
# as a user gets them.
find_program(WINE_PROGRAM wine)
find_program(WINESERVER_PROGRAM wineserver)
if(NOT WINE_PROGRAM OR NOT WINESERVER_PROGRAM)
  message(STATUS "tests: no wine (Debian packages wine, wine64); the Windows build is not tested")
  return()
endif()

# One wine prefix for the build's tests, made and ended by two fixture tests.
set(SONDEX_WINE_PREFIX ${PROJECT_BINARY_DIR}/wineprefix CACHE PATH "Wine prefix of the Windows build's tests")
set(SONDEX_WINE ${CMAKE_CURRENT_SOURCE_DIR}/windows/wine.sh)
string(REPLACE ";" ":" sondex_dll_path "${SONDEX_WINDOWS_DLL_DIRS}")
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SONDEX_WINE} run ${SONDEX_WINE_PREFIX} ${sondex_dll_path})
endif()
add_test(NAME windows.wine_start COMMAND ${SONDEX_WINE} start ${SONDEX_WINE_PREFIX})
add_test(NAME windows.wine_stop COMMAND ${SONDEX_WINE} stop ${SONDEX_WINE_PREFIX})
set_tests_properties(windows.wine_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
set_tests_properties(windows.wine_stop PROPERTIES FIXTURES_CLEANUP wine)

# GoogleTest for mingw, from /usr/src/googletest (libgtest-dev), under the
# names that find_package(GTest) gives.
find_path(SONDEX_GTEST_SOURCE_DIR src/gtest-all.cc PATHS /usr/src/googletest/googletest /usr/src/gtest
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(SONDEX_GTEST_SOURCE_DIR AND NOT TARGET GTest::gtest)
  add_library(sondex_gtest STATIC ${SONDEX_GTEST_SOURCE_DIR}/src/gtest-all.cc)
  target_include_directories(sondex_gtest SYSTEM PUBLIC ${SONDEX_GTEST_SOURCE_DIR}/include
                             PRIVATE ${SONDEX_GTEST_SOURCE_DIR})
  target_compile_options(sondex_gtest PRIVATE -w)
  add_library(sondex_gtest_main STATIC ${SONDEX_GTEST_SOURCE_DIR}/src/gtest_main.cc)
  target_link_libraries(sondex_gtest_main PUBLIC sondex_gtest)
  target_compile_options(sondex_gtest_main PRIVATE -w)
  add_library(GTest::gtest ALIAS sondex_gtest)
  add_library(GTest::gtest_main ALIAS sondex_gtest_main)
endif()

# Every test of these folders that runs a Windows program needs the prefix.
foreach(area addrtool windows)
  add_subdirectory(${area})
endforeach()
