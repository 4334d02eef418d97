# CHANGELOG.md (Keep a Changelog) as the source of the release date, of
# the Debian changelog and of the AppStream release notes.
#
#   sondex_changelog(FILE VERSION PACKAGE MAINTAINER DEBIAN_OUT DATE_VAR EPOCH_VAR RELEASES_VAR)
#
# reads FILE, whose releases are headed "## [VERSION] - YYYY-MM-DD" (an
# "## [Unreleased]" section is skipped) with "### Added"-style groups of
# "- " entries. The text between a release's heading and its first group
# is its summary, one or more paragraphs. Fails unless VERSION is the
# newest release and has a summary. Writes the Debian changelog of every
# release to DEBIAN_OUT (only when it changes), sets DATE_VAR to VERSION's
# date (YYYY-MM-DD), EPOCH_VAR to its midnight UTC in seconds since 1970
# and RELEASES_VAR to the <release> elements of every release, newest
# first, each with its summary as the description (for the AppStream
# metadata's <releases>).

# Days since 1970-01-01 of a date of the Gregorian calendar, year 1 on.
function(sondex_days_from_civil out y m d)
  if(m LESS_EQUAL 2)
    math(EXPR y "${y} - 1")
    math(EXPR mp "${m} + 9")
  else()
    math(EXPR mp "${m} - 3")
  endif()
  math(EXPR era "${y} / 400")
  math(EXPR yoe "${y} - ${era} * 400")
  math(EXPR doy "(153 * ${mp} + 2) / 5 + ${d} - 1")
  math(EXPR doe "${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy}")
  math(EXPR days "${era} * 146097 + ${doe} - 719468")
  set(${out} ${days} PARENT_SCOPE)
endfunction()

# Puts back in `var` the characters that travel as placeholders (see
# sondex_changelog).
macro(sondex_restore_placeholders var)
  string(REPLACE "<sc>" ";" ${var} "${${var}}")
  string(REPLACE "<lb>" "[" ${var} "${${var}}")
  string(REPLACE "<rb>" "]" ${var} "${${var}}")
endmacro()

# Appends <release> of `version` and `date` to `out`; `summary` (paragraphs
# split by "<pb>", CMake list placeholders still in) is its description.
function(sondex_appstream_release out version date summary)
  set(xml "${${out}}")
  if(summary STREQUAL "")
    string(APPEND xml "    <release version=\"${version}\" date=\"${date}\"/>\n")
  else()
    sondex_restore_placeholders(summary)
    string(REPLACE "`" "" summary "${summary}")
    string(REPLACE "&" "&amp;" summary "${summary}")
    string(REPLACE "<" "&lt;" summary "${summary}")
    string(REPLACE ">" "&gt;" summary "${summary}")
    string(REPLACE "&lt;pb&gt;" "</p>\n        <p>" summary "${summary}")
    string(APPEND xml "    <release version=\"${version}\" date=\"${date}\">\n"
                      "      <description>\n        <p>${summary}</p>\n      </description>\n"
                      "    </release>\n")
  endif()
  set(${out} "${xml}" PARENT_SCOPE)
endfunction()

# Appends `text` to `lines` as one "  * " entry wrapped at 79 columns.
function(sondex_debian_entry lines text)
  string(REGEX REPLACE "[ \t]+" " " text "${text}")
  string(REPLACE "`" "" text "${text}")
  string(STRIP "${text}" text)
  string(REPLACE " " ";" words "${text}")
  set(out "${${lines}}")
  set(line "  *")
  foreach(word IN LISTS words)
    string(LENGTH "${line} ${word}" width)
    if(width GREATER 79 AND NOT line STREQUAL "  *" AND NOT line STREQUAL "   ")
      string(APPEND out "${line}\n")
      set(line "   ")
    endif()
    string(APPEND line " ${word}")
  endforeach()
  string(APPEND out "${line}\n")
  set(${lines} "${out}" PARENT_SCOPE)
endfunction()

function(sondex_changelog file version package maintainer debian_out date_var epoch_var releases_var)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  # One list element per line: semicolons and brackets, which CMake's lists
  # would split on or group by, travel as placeholders until written out.
  file(READ ${file} text)
  string(REPLACE ";" "<sc>" text "${text}")
  string(REPLACE "[" "<lb>" text "${text}")
  string(REPLACE "]" "<rb>" text "${text}")
  string(REPLACE "\r" "" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")

  set(debian "")
  set(release "")    # version of the release being read; empty outside one
  set(body "")       # its Debian entries so far
  set(group "")      # Added, Changed, Fixed, ...
  set(entry "")      # the entry being read (continuation lines join it)
  set(first "")      # the newest release
  set(first_date "")
  set(first_summary "")
  set(footer "")
  set(summary "")    # the release's summary so far, paragraphs split by "<pb>"
  set(paragraph "")  # its paragraph being read
  set(releases "")   # the AppStream <release> elements
  # A sentinel heading ends the last release.
  list(APPEND lines "## <lb>end<rb>")
  foreach(line IN LISTS lines)
    set(heading "")
    if(line MATCHES "^## <lb>([^<]+)<rb>( - ([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9]))?")
      set(heading "${CMAKE_MATCH_1}")
      set(date_given "${CMAKE_MATCH_2}")
      set(date_text "${CMAKE_MATCH_3}-${CMAKE_MATCH_4}-${CMAKE_MATCH_5}")
      set(y ${CMAKE_MATCH_3})
      set(m ${CMAKE_MATCH_4})
      set(d ${CMAKE_MATCH_5})
    endif()
    # An entry ends at the next entry, group, heading or blank line.
    if(NOT entry STREQUAL "" AND (NOT line MATCHES "^  +[^ ]" OR NOT heading STREQUAL ""))
      if(NOT release STREQUAL "")
        sondex_debian_entry(body "${group}: ${entry}")
      endif()
      set(entry "")
    endif()
    if(NOT heading STREQUAL "")
      if(NOT release STREQUAL "")
        if(body STREQUAL "")
          message(FATAL_ERROR "${file}: release ${release} has no entries")
        endif()
        string(APPEND debian "${package} (${release}) unstable; urgency=medium\n\n${body}\n${footer}\n")
        if(NOT paragraph STREQUAL "")
          list(APPEND summary "${paragraph}")
        endif()
        string(REPLACE ";" "<pb>" summary "${summary}")
        sondex_appstream_release(releases "${release}" "${release_date}" "${summary}")
        if(release STREQUAL first)
          set(first_summary "${summary}")
        endif()
      endif()
      set(release "")
      set(summary "")
      set(paragraph "")
      set(body "")
      set(group "")
      if(heading STREQUAL "Unreleased" OR heading STREQUAL "end")
        continue()
      endif()
      if(date_given STREQUAL "")
        message(FATAL_ERROR "${file}: release ${heading} has no date (\"## [${heading}] - YYYY-MM-DD\")")
      endif()
      set(release "${heading}")
      set(release_date "${date_text}")
      # No leading zero for math(): "08" is no number to it.
      string(REGEX REPLACE "^0" "" m "${m}")
      string(REGEX REPLACE "^0" "" d "${d}")
      sondex_days_from_civil(days ${y} ${m} ${d})
      math(EXPR epoch "${days} * 86400")
      set(saved "$ENV{SOURCE_DATE_EPOCH}")
      set(ENV{SOURCE_DATE_EPOCH} ${epoch})
      string(TIMESTAMP stamp "%a, %d %b %Y %H:%M:%S +0000" UTC)
      set(ENV{SOURCE_DATE_EPOCH} "${saved}")
      set(footer " -- ${maintainer}  ${stamp}\n")
      if(first STREQUAL "")
        set(first "${release}")
        set(first_date "${date_text}")
        set(first_epoch ${epoch})
      endif()
    elseif(NOT release STREQUAL "" AND group STREQUAL "" AND NOT line MATCHES "^(#|- )")
      # The summary: text under the heading, before the first group.
      string(STRIP "${line}" text)
      if(text STREQUAL "")
        if(NOT paragraph STREQUAL "")
          list(APPEND summary "${paragraph}")
          set(paragraph "")
        endif()
      elseif(paragraph STREQUAL "")
        set(paragraph "${text}")
      else()
        string(APPEND paragraph " ${text}")
      endif()
    elseif(line MATCHES "^### (.+)$")
      set(group "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^- (.+)$")
      set(entry "${CMAKE_MATCH_1}")
    elseif(NOT entry STREQUAL "" AND line MATCHES "^  +(.+)$")
      string(APPEND entry " ${CMAKE_MATCH_1}")
    endif()
  endforeach()

  if(NOT first STREQUAL version)
    message(FATAL_ERROR "${file}: the newest release is [${first}], not the project's version ${version}: "
                        "add a section \"## [${version}] - YYYY-MM-DD\"")
  endif()
  if(first_summary STREQUAL "")
    message(FATAL_ERROR "${file}: release ${version} has no summary: a paragraph under its heading, "
                        "before its first group, for the AppStream release notes")
  endif()
  sondex_restore_placeholders(debian)
  file(WRITE ${debian_out}.new "${debian}")
  configure_file(${debian_out}.new ${debian_out} COPYONLY)
  file(REMOVE ${debian_out}.new)
  set(${date_var} "${first_date}" PARENT_SCOPE)
  set(${epoch_var} "${first_epoch}" PARENT_SCOPE)
  set(${releases_var} "${releases}" PARENT_SCOPE)
endfunction()
