# Runs sondex_changelog on one file for test_changelog.sh and prints the
# release date and epoch it found.
#   cmake -DSOURCE=... -DIN=CHANGELOG.md -DVERSION=1.6 -DOUT=changelog -P changelog_run.cmake
include(${SOURCE}/cmake/Changelog.cmake)
sondex_changelog(${IN} ${VERSION} sondex "Sondex developers <sondex@example.org>" ${OUT} date epoch)
message(STATUS "date ${date} epoch ${epoch}")
