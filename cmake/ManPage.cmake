# Stamps a manual page with the release: its .TH line gets the date and
# "Sondex VERSION" as its third and fourth fields, whatever they were; the
# name, section and manual title stay.
#   cmake -DIN=page.1 -DOUT=stamped.1 -DDATE=YYYY-MM-DD -DVERSION=1.7.0 -P ManPage.cmake
foreach(var IN ITEMS IN OUT DATE VERSION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "ManPage.cmake: -D${var}= missing")
  endif()
endforeach()

file(READ ${IN} text)
if(NOT text MATCHES "(^|\n)\\.TH[ \t]+([^ \t\n]+)[ \t]+([^ \t\n]+)([^\n]*)")
  message(FATAL_ERROR "${IN}: no .TH line")
endif()
set(th "${CMAKE_MATCH_0}")
set(lead "${CMAKE_MATCH_1}")
set(name "${CMAKE_MATCH_2}")
set(section "${CMAKE_MATCH_3}")
set(rest "${CMAKE_MATCH_4}")
# The fields after the section: quoted strings or single words.
string(REGEX MATCHALL "\"[^\"]*\"|[^ \t\"]+" fields "${rest}")
list(LENGTH fields count)
set(manual "\"User Commands\"")
if(count GREATER 2)
  list(GET fields 2 manual)
endif()
string(REPLACE "${th}" "${lead}.TH ${name} ${section} \"${DATE}\" \"Sondex ${VERSION}\" ${manual}" text "${text}")
file(WRITE ${OUT} "${text}")
