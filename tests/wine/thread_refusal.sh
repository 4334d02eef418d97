#!/usr/bin/env bash
# A thread that Windows refuses, under wine: the child program starts, then
# gets a process limit of none (prlimit, by its own user), so that every
# CreateThread fails as on a Windows machine out of memory; every start it
# makes must be reported as refused and the scan must end.
#   thread_refusal.sh CHILD.exe WORK_DIR DLL_DIRS QT_PLUGIN_DIR
# Root is not held by a process limit: as root the child runs as the user
# nobody (65534), in a prefix of its own under WORK_DIR, where its home
# folder is too.
set -uo pipefail
child=$1 work=$2 dll_dirs=$3 plugins=$4
as=()
if [ "$(id -u)" -eq 0 ]; then
  as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
prefix=$work/prefix
mkdir -p "$prefix" "$work/home"
[ ${#as[@]} -eq 0 ] || chown 65534:65534 "$prefix" "$work/home"

winpath() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }
path=
IFS=: read -r -a dirs <<<"$dll_dirs"
for d in "${dirs[@]}"; do
  [ -n "$d" ] && path+="${path:+;}$(winpath "$d")"
done
export WINEPREFIX=$prefix HOME=$work/home WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEPATH=$path QT_PLUGIN_PATH=$(winpath "$plugins") QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY XDG_CONFIG_HOME XDG_DATA_HOME
if [ ! -f "$prefix/system.reg" ]; then
  "${as[@]}" wineboot -i >"$work/wineboot.log" 2>&1 </dev/null
fi
"${as[@]}" wineserver -p >>"$work/wineserver.log" 2>&1
trap '"${as[@]}" wineserver -k >/dev/null 2>&1' EXIT

coproc CHILD { exec "${as[@]}" wine "$child" 2>"$work/child.err"; }
pid=$CHILD_PID
IFS= read -r -t 60 line <&"${CHILD[0]}"
line=${line%$'\r'}
if [ "$line" != ready ]; then
  echo "FAIL: the child did not start: '$line'"; cat "$work/child.err"; exit 1
fi
if ! "${as[@]}" prlimit --pid "$pid" --nproc=0:0; then
  echo "FAIL: no process limit could be set on the child"; exit 1
fi
echo go >&"${CHILD[1]}"
out=$(tr -d '\r' <&"${CHILD[0]}")
wait "$pid"
code=$?
echo "$out"
expected="start refused
cant-probe Can't probe: the system refused a thread
cant-probe Can't probe: the system refused a thread"
if grep -q '^off-thread' <<<"$out"; then
  expected+=$'\n'"off-thread refused"
fi
if [ "$code" -ne 0 ] || [ "$out" != "$expected" ]; then
  echo "FAIL: exit $code; expected:"
  echo "$expected"
  cat "$work/child.err"
  exit 1
fi
echo "1 passed, 0 failed"
