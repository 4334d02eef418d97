#!/usr/bin/env bash
# The programs of the unpacked zip under wine, as a user starts them from a
# console: sondex-scan.exe's help, version and usage error; sondex.exe's
# help and version, which a GUI program must bring to the console that
# started it; vlnaddr.exe's version; and the window, which opens and stays
# up (no display).
#   test_programs.sh WINE_SH PREFIX ZIP_FOLDER VERSION
set -uo pipefail
wine_sh=$1 prefix=$2 dir=$3 version=$4
work=$(mktemp -d)
sondex_pid=
cleanup() {
  if [ -n "$sondex_pid" ]; then kill "$sondex_pid" 2>/dev/null; wait "$sondex_pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Runs a program of the folder (no DLL path: it must find all beside
# itself); sets out, err (CRs dropped) and code.
run() {
  local exe=$1
  shift
  "$wine_sh" run "$prefix" "$dir/$exe" "$@" >"$work/out" 2>"$work/err" </dev/null
  code=$?
  out=$(tr -d '\r' <"$work/out")
  err=$(tr -d '\r' <"$work/err")
}

# program ^ arguments ^ exit code ^ standard output ("=TEXT" exactly, "~TEXT"
# holding TEXT, "" empty) ^ a text that standard error holds ("" for none:
# it must be empty).
cases=(
  "sondex-scan.exe^--help^0^~Usage: sondex-scan [--json]^"
  "sondex-scan.exe^--version^0^=sondex-scan $version^"
  "sondex-scan.exe^--bogus^2^^sondex-scan: unknown option '--bogus'"
  "sondex-scan.exe^--port^2^^option --port needs a port name"
  "sondexctl.exe^--help^0^~Usage: sondexctl COMMAND TARGET...^"
  "sondexctl.exe^--version^0^=sondexctl $version^"
  "sondexctl.exe^baud 9600 --port COM3^2^^sondexctl: bad baud rate '9600'"
  "sondex.exe^--help^0^~Usage: sondex [--sequential] [--retry-500k] [--trace FILE] [--help | --version]^"
  "sondex.exe^-h^0^~Usage: sondex [--sequential] [--retry-500k] [--trace FILE] [--help | --version]^"
  "sondex.exe^--version^0^=sondex $version^"
  "vlnaddr.exe^--version^0^=vlnaddr $version^"
)
for c in "${cases[@]}"; do
  IFS='^' read -r exe args want_code want_out want_err <<<"$c"
  read -r -a argv <<<"$args"
  run "$exe" "${argv[@]}"
  label="$exe $args"
  [ "$code" -eq "$want_code" ] || fail "$label exited $code, not $want_code (stderr: $err)"
  case "$want_out" in
    =*) [ "$out" = "${want_out#=}" ] || fail "$label printed: $out" ;;
    ~*) grep -F -- "${want_out#\~}" <<<"$out" >/dev/null || fail "$label printed: $out" ;;
    *) [ -z "$out" ] || fail "$label printed on standard output: $out" ;;
  esac
  if [ -n "$want_err" ]; then
    grep -F -- "$want_err" <<<"$err" >/dev/null || fail "$label said on standard error: $err"
  else
    [ -z "$err" ] || fail "$label said on standard error: $(printf %q "$err")"
  fi
  echo "ok: $label -> $code"
done
# The console lines end as Windows ends them.
run sondex.exe --version
grep -c $'\r$' "$work/out" >/dev/null || fail "sondex.exe --version: no CRLF line end"

# Typed in a console window (cmd on a terminal, as script(1) gives one):
# the GUI program's --help and --version reach that console, though it has
# no console of its own. (Wine lends a GUI program its parent's console
# handles where Windows gives none, so here this shows what the user sees,
# not which way it got there.) The console draws with cursor sequences (a space
# may be a cursor move): they and all blanks are dropped before comparing.
exe_win="Z:${dir//\//\\}\\sondex.exe"
for option in --version --help; do
  shown=$(timeout 60 script -qec "\"$wine_sh\" run \"$prefix\" cmd /c '$exe_win $option'" /dev/null </dev/null |
          sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' | tr -d ' \r\n')
  case "$option" in
    --version) want="sondex $version" ;;
    --help) want="Usage: sondex [--sequential] [--retry-500k] [--trace FILE] [--help | --version]" ;;
  esac
  grep -F -- "${want// /}" <<<"$shown" >/dev/null || fail "sondex.exe $option in a console showed: $shown"
  echo "ok: sondex.exe $option in a console"
done

# The window opens and stays up for 3 s.
"$wine_sh" run "$prefix" "$dir/sondex.exe" >"$work/window.log" 2>&1 </dev/null &
sondex_pid=$!
sleep 3
if kill -0 "$sondex_pid" 2>/dev/null; then
  echo "ok: sondex.exe is up after 3 s"
else
  wait "$sondex_pid"
  fail "sondex.exe ended at once with $?: $(tr -d '\r' <"$work/window.log")"
  sondex_pid=
fi

echo "$((failures == 0 ? 1 : 0)) passed, $((failures == 0 ? 0 : 1)) failed"
[ "$failures" -eq 0 ]
