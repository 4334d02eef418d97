#!/usr/bin/env bash
# The Windows resource scripts of the programs, compiled with mingw-w64's
# windres and read back: each holds the icon (all its sizes) and version
# information with the project's version and the program's file name, and
# the application manifest as the process's manifest (id 1, RT_MANIFEST).
#   test_windows_rc.sh WINDRES VERSION ICO RC...
set -euo pipefail
windres=$1 version=$2 ico=$3
shift 3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The number of pictures in the .ico file (its header's count).
ico_sizes=$(od -An -tu1 -j4 -N2 "$ico" | awk '{print $1 + 256 * $2}')
numbers=$(sed -E 's/^([0-9]+)\.([0-9]+)$/\1, \2, 0, 0/; s/^([0-9]+)\.([0-9]+)\.([0-9]+)$/\1, \2, \3, 0/' <<<"$version")

for rc in "$@"; do
  name=$(basename "$rc" .rc)
  echo "== $name.rc"
  if ! "$windres" -i "$rc" -O res -o "$work/$name.res" 2>"$work/err"; then
    cat "$work/err"
    fail "windres could not compile $rc"
    continue
  fi
  back="$work/$name.back.rc"
  "$windres" -i "$work/$name.res" -O rc -o "$back"
  grep -q 'RT_GROUP_ICON' "$back" || fail "$name: no icon group"
  icons=$(grep -c 'RT_ICON \*/' "$back" || true)
  [ "$icons" -eq "$ico_sizes" ] || fail "$name: $icons icon pictures, the .ico has $ico_sizes"
  grep -q "FILEVERSION $numbers\$" "$back" || fail "$name: FILEVERSION is not $numbers"
  grep -q "PRODUCTVERSION $numbers\$" "$back" || fail "$name: PRODUCTVERSION is not $numbers"
  for value in "\"FileVersion\", \"$version\"" "\"ProductVersion\", \"$version\"" \
               "\"OriginalFilename\", \"$name.exe\"" "\"InternalName\", \"$name\"" "\"ProductName\", \"Sondex\""; do
    grep -qF "VALUE $value" "$back" || fail "$name: no VALUE $value"
  done
  grep -q 'VALUE "FileDescription", "..*"' "$back" || fail "$name: no FileDescription"
  grep -q '^1 24 /\* RT_MANIFEST \*/' "$back" || fail "$name: no manifest of id 1"
  for want in PerMonitorV2 '8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a' 'Microsoft.Windows.Common-Controls'; do
    grep -qF "$want" "$back" || fail "$name: the manifest lacks $want"
  done
done

echo "$((failures == 0 ? 1 : 0)) passed, $((failures == 0 ? 0 : 1)) failed"
[ "$failures" -eq 0 ]
