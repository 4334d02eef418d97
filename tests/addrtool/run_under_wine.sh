#!/usr/bin/env bash
# Runs one Windows test executable under wine in its own prefix, headless,
# and stops that prefix's wineserver afterwards.
#   run_under_wine.sh PREFIX_DIR PROGRAM.exe [ARGS...]
set -uo pipefail
prefix=$1
shift
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$prefix"
wine "$@" </dev/null
rc=$?
wineserver -k 2>/dev/null
wineserver -w 2>/dev/null
exit $rc
