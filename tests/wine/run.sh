#!/usr/bin/env bash
# Runs one Windows program under wine, headless: ctest's emulator for the
# Windows build's tests.
#   run.sh PREFIX_DIR DLL_DIRS QT_PLUGIN_DIR [PROGRAM.exe [ARGS...]]
# Without a program it only makes the prefix ready.
# DLL_DIRS is a colon-separated list of Linux folders. All tests share one
# prefix: the first run creates it under a lock, and a wineserver that stays
# 30 s after its last client keeps later starts short. Windows line ends are
# turned into Unix ones, so that ctest and GoogleTest's listing read them.
set -uo pipefail
prefix=$1 dll_dirs=$2 plugins=$3
shift 3

winpath() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }
path=
IFS=: read -r -a dirs <<<"$dll_dirs"
for d in "${dirs[@]}"; do
  [ -n "$d" ] && path+="${path:+;}$(winpath "$d")"
done

export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" WINEPATH=$path
if [ -n "$plugins" ]; then
  QT_PLUGIN_PATH=$(winpath "$plugins")
  export QT_PLUGIN_PATH
fi
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
unset DISPLAY WAYLAND_DISPLAY
# wine hands no QT_* variable of the Linux side to a Windows program (they
# would be the host Qt's); WINEQT_NAME reaches it as QT_NAME.
while IFS='=' read -r name _; do
  case $name in QT_*) export "WINE$name=${!name}" ;; esac
done < <(env)

mkdir -p "$prefix"
{
  flock 9
  if [ ! -f "$prefix/system.reg" ]; then
    wineboot -i >/dev/null 2>&1 9>&-
  fi
  # Starts the prefix's server unless one runs (a second one just ends),
  # and with it wine's services: they keep the standard output of the
  # program that starts them, so that must not be the pipe below.
  # Neither may keep the lock's descriptor.
  wineserver -p30 >>"$prefix.server.log" 2>&1 9>&-
  wine cmd /c exit </dev/null >>"$prefix.server.log" 2>&1 9>&-
} 9>"$prefix.lock"

[ $# -eq 0 ] && exit 0
program=$1
shift
# A QtTest program with no console writes its log only to the debugger's
# output (OutputDebugString) under wine: it goes to a file instead, which
# is then shown.
if grep -qa 'Qt[56]Test\.dll' "$program"; then
  log=$(mktemp "${TMPDIR:-/tmp}/wine-qtest.XXXXXX")
  trap 'rm -f "$log"' EXIT
  wine "$program" "$@" -o "$(winpath "$log"),txt" </dev/null | tr -d '\r'
  rc=${PIPESTATUS[0]}
  tr -d '\r' <"$log"
  exit "$rc"
fi
wine "$program" "$@" </dev/null | tr -d '\r'
