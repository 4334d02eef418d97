# Cross build for 64-bit Windows with Debian's mingw-w64 (posix thread
# model, so that std::thread exists), e.g.
#
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
#         -DSONDEX_QT_WIN64_DIR=/path/to/qt5-win64
#
# SONDEX_QT_WIN64_DIR is the unpacked Qt for Windows (scripts/stage win64
# unpacks it into the build folder).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SONDEX_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${SONDEX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SONDEX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${SONDEX_MINGW_TRIPLE}-windres)
set(CMAKE_STRIP ${SONDEX_MINGW_TRIPLE}-strip CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${SONDEX_MINGW_TRIPLE}-objdump CACHE FILEPATH "")

# try_compile projects see these too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SONDEX_QT_WIN64_DIR)

set(CMAKE_FIND_ROOT_PATH /usr/${SONDEX_MINGW_TRIPLE})
if(SONDEX_QT_WIN64_DIR)
  list(APPEND CMAKE_FIND_ROOT_PATH ${SONDEX_QT_WIN64_DIR})
  list(APPEND CMAKE_PREFIX_PATH ${SONDEX_QT_WIN64_DIR})
endif()
# Programs (moc, rcc, wine) from the host; libraries, headers and CMake
# packages only from the target's roots.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
