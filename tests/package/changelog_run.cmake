# Runs sondex_changelog on one file for test_changelog.sh, prints the
# release date and epoch it found and writes the AppStream releases to
# OUT.releases.
#   cmake -DSOURCE=... -DIN=CHANGELOG.md -DVERSION=1.7.0 -DOUT=changelog -P changelog_run.cmake
include(${SOURCE}/cmake/Changelog.cmake)
sondex_changelog(${IN} ${VERSION} sondex "Sondex developers <sondex@example.org>" ${OUT} date epoch releases)
file(WRITE ${OUT}.releases "${releases}")
message(STATUS "date ${date} epoch ${epoch}")
