# Hardened release builds: fortified libc calls, stack protector, PIE and a
# read-only, immediately bound relocation table (-z relro -z now).
#
# The flags come from Debian's dpkg-buildflags (with every hardening feature
# asked for) when it is there, so that the build follows the distribution;
# elsewhere from the list below. Optimisation and debug information stay
# with the build type, and Debug builds are left alone, since fortification
# needs optimisation.
set(SONDEX_HARDENING_FALLBACK_COMPILE -D_FORTIFY_SOURCE=2 -fstack-protector-strong)
set(SONDEX_HARDENING_FALLBACK_LINK -Wl,-z,relro -Wl,-z,now)

include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

find_program(DPKG_BUILDFLAGS_PROGRAM dpkg-buildflags)
set(compile_flags)
set(link_flags)
if(DPKG_BUILDFLAGS_PROGRAM)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${DPKG_BUILDFLAGS_PROGRAM} --get ${kind}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    # The build type's -O and -g; source paths left as they are, for the
    # tests that find their data by path.
    list(FILTER flags EXCLUDE REGEX "^-O|^-g$|^-ffile-prefix-map=|^-fdebug-prefix-map=")
    if(kind STREQUAL "LDFLAGS")
      list(APPEND link_flags ${flags})
    else()
      list(APPEND compile_flags ${flags})
    endif()
  endforeach()
  message(STATUS "Hardening from dpkg-buildflags: ${compile_flags} ${link_flags}")
else()
  set(compile_flags ${SONDEX_HARDENING_FALLBACK_COMPILE})
  set(link_flags ${SONDEX_HARDENING_FALLBACK_LINK})
  message(STATUS "Hardening: ${compile_flags} ${link_flags}")
endif()
list(REMOVE_DUPLICATES compile_flags)

add_compile_options("$<$<NOT:$<CONFIG:Debug>>:${compile_flags}>")
add_link_options("$<$<NOT:$<CONFIG:Debug>>:${link_flags}>")
