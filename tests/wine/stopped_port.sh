#!/usr/bin/env bash
# sondex-scan.exe under wine on a port that cannot take a write (a pty whose
# output is stopped): the write wait runs out, the port reads "Transmission
# problem", and the scan ends within a few seconds.
#   stopped_port.sh SONDEX_SCAN_EXE RUN_SH PREFIX DLL_DIRS QT_PLUGIN_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exe=$1 run=$2 prefix=$3 dlls=$4 plugins=$5
work=$(mktemp -d "${TMPDIR:-/tmp}/wine-stopped.XXXXXX")
link=$prefix/dosdevices/com5
holder=
cleanup() {
  rm -f "$link"
  [ -n "$holder" ] && kill "$holder" 2>/dev/null && wait "$holder" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$run" "$prefix" "$dlls" "$plugins" || fail "no wine prefix"
python3 "$here/stopped_line.py" >"$work/pty" &
holder=$!
for _ in $(seq 50); do [ -s "$work/pty" ] && break; sleep 0.1; done
pty=$(cat "$work/pty")
[ -n "$pty" ] || fail "no stopped pty"
ln -sfn "$pty" "$link" || fail "cannot link $link"

start=$(date +%s%N)
timeout 30 "$run" "$prefix" "$dlls" "$plugins" "$exe" --json --port COM5 >"$work/scan.json"
rc=$?
ms=$((($(date +%s%N) - start) / 1000000))
[ $rc -ne 124 ] || fail "the scan had not ended after 30 s"
[ $rc -eq 0 ] || fail "sondex-scan.exe ended with $rc: $(cat "$work/scan.json")"
grep -q '"result": "transmission-problem"' "$work/scan.json" || fail "not a transmission problem: $(cat "$work/scan.json")"
grep -q '"error": "Transmission problem"' "$work/scan.json" || fail "no \"Transmission problem\": $(cat "$work/scan.json")"
# The write wait is 500 ms; wine's start comes on top.
[ $ms -lt 5000 ] || fail "the scan took $ms ms"
echo "ok: COM5 reads \"Transmission problem\", the scan ended after $ms ms"
