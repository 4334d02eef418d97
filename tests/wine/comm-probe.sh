#!/usr/bin/env bash
# Measures wine's serial waits with tests/wine/commprobe.c: against the first
# port of the simulator's demo bench (a pty, as COM5) with and without an
# event in the OVERLAPPED, and against COM1 (/dev/ttyS0) with both; a run
# that has not ended after 6 s is stopped and reported as such.
#   tests/wine/comm-probe.sh NATIVE_BUILD_DIR WORK_DIR
# NATIVE_BUILD_DIR holds sim/vlnsim; WORK_DIR gets the probe and a prefix.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: comm-probe.sh NATIVE_BUILD_DIR WORK_DIR}" && pwd)
work=${2:?usage: comm-probe.sh NATIVE_BUILD_DIR WORK_DIR}
mkdir -p "$work"
work=$(cd "$work" && pwd)
x86_64-w64-mingw32-gcc -O1 -Wall -o "$work/commprobe.exe" "$here/commprobe.c" || exit 1

export WINEPREFIX=$work/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$WINEPREFIX"
[ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1
# The server first, so that it never takes a pty as its terminal.
wineserver -p10 >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1

"$build/sim/vlnsim" --log "$work/sim.log" demo >"$work/sim.out" 2>&1 &
sim=$!
link=$WINEPREFIX/dosdevices/com5
cleanup() { rm -f "$link"; kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null; }
trap cleanup EXIT
for _ in $(seq 50); do grep -q ': /dev/pts/' "$work/sim.out" && break; sleep 0.1; done
pty=$(awk '/: \/dev\/pts\//{print $2; exit}' "$work/sim.out")
[ -n "$pty" ] || { echo "no simulator port" >&2; exit 1; }
ln -sfn "$pty" "$link"

for run in "COM5 null" "COM5 event" "COM1 event" "COM1 null"; do
  read -r port event <<<"$run"
  echo "== $port (COM5 is $pty), hEvent $event"
  timeout 6 wine "$work/commprobe.exe" "\\\\.\\$port" "$event" </dev/null | tr -d '\r'
  [ "${PIPESTATUS[0]}" -eq 124 ] && echo "(still inside the call after 6 s)"
done
echo "== what the simulator received"
cat "$work/sim.log"
