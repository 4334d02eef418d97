#!/usr/bin/env bash
# sondex.exe from the unpacked zip opens its window under wine's X11 driver
# (run inside xvfb-run): the window titled TITLE ("Sondex v1.7") appears, is drawn,
# and a picture of it is kept. A prefix of its own: wine's desktop process
# keeps the display (or none) of the session's first program, and the other
# tests run without one.
#   test_window_xvfb.sh WINE_SH PREFIX ZIP_FOLDER OUT.png TITLE
set -uo pipefail
wine_sh=$1 prefix=$2 dir=$3 png=$4 title=$5
work=$(mktemp -d)
sondex_pid=
cleanup() {
  if [ -n "$sondex_pid" ]; then kill "$sondex_pid" 2>/dev/null; wait "$sondex_pid" 2>/dev/null; fi
  "$wine_sh" stop "$prefix"
  rm -rf "$work"
}
trap cleanup EXIT
[ -n "${DISPLAY:-}" ] || { echo "FAIL: no DISPLAY (run inside xvfb-run)"; exit 1; }
export SONDEX_WINE_DISPLAY=1
"$wine_sh" start "$prefix" || { echo "FAIL: no wine prefix"; exit 1; }

"$wine_sh" run "$prefix" "$dir/sondex.exe" >"$work/log" 2>&1 </dev/null &
sondex_pid=$!

# The window: a top-level X window named like the title, once mapped.
id=
for _ in $(seq 1 150); do
  id=$(xwininfo -root -tree 2>/dev/null | grep -F "\"$title\"" | awk '{print $1}' | head -n1)
  if [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | grep 'Map State: IsViewable' >/dev/null; then break; fi
  id=
  kill -0 "$sondex_pid" 2>/dev/null || break
  sleep 0.2
done
if [ -z "$id" ]; then
  echo "FAIL: no window titled \"$title\" appeared; the log:"
  tr -d '\r' <"$work/log"
  exit 1
fi
sleep 1  # its first paint
geometry=$(xwininfo -id "$id")
width=$(sed -n 's/^ *Width: //p' <<<"$geometry")
height=$(sed -n 's/^ *Height: //p' <<<"$geometry")
echo "window $id: ${width}x$height"
import -window "$id" "$work/shot.png" || { echo "FAIL: import could not grab the window"; exit 1; }
# Drawn: more than one colour in it.
colours=$(convert "$work/shot.png" -format '%k' info:)
[ "$colours" -gt 1 ] || { echo "FAIL: the window is one plain colour"; exit 1; }
[ "$width" -ge 150 ] && [ "$height" -ge 150 ] || { echo "FAIL: the window is ${width}x$height"; exit 1; }
cp "$work/shot.png" "$png"
echo "picture: $png ($colours colours)"
echo "1 passed, 0 failed"
