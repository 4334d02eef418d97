#!/usr/bin/env bash
# sondex-scan.exe under wine against the simulator's demo bench, every port
# as a COM port: the scan ends, and each module's first request is the
# Linux scan's first one ('Q' at 115200 baud). Only the first: under wine
# 8.0 QSerialPort never reads a reply (see tests/wine/comm-probe.sh), so
# every port reads "No device detected" there, which is not checked.
#   scan_requests.sh VLNSIM SONDEX_SCAN_EXE RUN_SH PREFIX DLL_DIRS QT_PLUGIN_DIR
set -uo pipefail
vlnsim=$1 exe=$2 run=$3 prefix=$4 dlls=$5 plugins=$6
work=$(mktemp -d "${TMPDIR:-/tmp}/wine-scan.XXXXXX")
sim=
links=()
cleanup() {
  rm -f "${links[@]}"
  [ -n "$sim" ] && kill "$sim" 2>/dev/null && wait "$sim" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

# The prefix and its server first, so that wine never takes a pty as its
# terminal.
"$run" "$prefix" "$dlls" "$plugins" || fail "no wine prefix"

"$vlnsim" --log "$work/sim.log" demo >"$work/sim.out" 2>&1 &
sim=$!
for _ in $(seq 50); do grep -q 'serving bench' "$work/sim.out" && break; sleep 0.1; done
mapfile -t ptys < <(awk '$2 ~ /^\/dev\/pts\// {print $2}' "$work/sim.out")
[ ${#ptys[@]} -gt 0 ] || fail "the simulator gave no ports: $(cat "$work/sim.out")"

# COM5 onwards: wine opens COM1-COM9 by their short names.
args=()
n=5
for p in "${ptys[@]}"; do
  link=$prefix/dosdevices/com$n
  ln -sfn "$p" "$link" || fail "cannot link $link"
  links+=("$link")
  args+=(--port "COM$n")
  n=$((n + 1))
done

start=$(date +%s)
timeout 60 "$run" "$prefix" "$dlls" "$plugins" "$exe" --json "${args[@]}" >"$work/scan.json"
rc=$?
took=$(($(date +%s) - start))
[ $rc -ne 124 ] || fail "the scan had not ended after 60 s"
[ $rc -eq 0 ] || fail "sondex-scan.exe ended with $rc: $(cat "$work/scan.json")"
kill "$sim" && wait "$sim" 2>/dev/null
sim=

# The report names every port it was given.
for ((i = 5; i < n; i++)); do
  grep -q "\"name\": \"COM$i\"" "$work/scan.json" || fail "COM$i is not in the report: $(cat "$work/scan.json")"
done
# Each port's first request: 'Q' (0x51) at 115200 baud (the simulator logs
# a module that talks at another speed as "wrong speed").
for ((i = 0; i < ${#ptys[@]}; i++)); do
  first=$(awk -v port="$i" '$2 == "port" && $3 == port {print; exit}' "$work/sim.log")
  [ -n "$first" ] || fail "port $i (${ptys[$i]}) got no request; log: $(cat "$work/sim.log")"
  echo "$first" | grep -Eq "port $i +115200 \| 51 \|" || fail "port $i: first request is not 'Q' at 115200: $first"
done
echo "ok: ${#ptys[@]} ports, scan ended in ${took} s, each got 'Q' at 115200 first"
