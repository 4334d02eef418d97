#!/usr/bin/env bash
# Wine for the Windows build's tests: one prefix, headless, no Mono or Gecko.
#   wine.sh start PREFIX               makes the prefix and starts its wineserver
#                                      (persistent, output to PREFIX.log)
#   wine.sh stop PREFIX                ends that wineserver
#   wine.sh run PREFIX PROG [ARG...]   runs PROG (a .exe), which must find its
#                                      DLLs beside itself (no WINEPATH); its
#                                      exit code is the program's
# A wineserver started before the first program keeps wine from taking a
# pty of the test as its terminal. DISPLAY stays set only with
# SONDEX_WINE_DISPLAY=1.
set -uo pipefail
action=${1:?usage: wine.sh start|stop|run PREFIX ...}
prefix=${2:?usage: wine.sh start|stop|run PREFIX ...}
shift 2
export WINEPREFIX=$prefix WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
if [ "${SONDEX_WINE_DISPLAY:-0}" != 1 ]; then
  unset DISPLAY WAYLAND_DISPLAY
fi

case "$action" in
  start)
    mkdir -p "$prefix"
    wineserver -k >/dev/null 2>&1
    wineserver -w >/dev/null 2>&1
    wineserver -p >>"$prefix.log" 2>&1 || exit 1
    # The first start builds the prefix (several seconds).
    wine wineboot --init >>"$prefix.log" 2>&1 </dev/null
    rc=$?
    [ -d "$prefix/drive_c/windows" ] || { echo "wine made no prefix in $prefix (log: $prefix.log)" >&2; exit 1; }
    exit $rc ;;
  stop)
    wineserver -k >/dev/null 2>&1
    wineserver -w >/dev/null 2>&1
    exit 0 ;;
  run)
    [ $# -gt 0 ] || { echo "usage: wine.sh run PREFIX PROG [ARG...]" >&2; exit 2; }
    unset WINEPATH
    exec wine "$@" ;;
  *) echo "wine.sh: unknown action '$action' (start, stop or run)" >&2; exit 2 ;;
esac
