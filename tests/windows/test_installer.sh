#!/usr/bin/env bash
# The NSIS installer under wine, silently, as an administrator would run
# it: it carries its own version information; it installs into Program
# Files\Sondex with a Start-menu entry that starts Sondex and an uninstaller
# registered with name, version, publisher, icon, size and the two flags
# that keep Settings from offering to modify or repair it; the installed
# programs print the version; the silent uninstall leaves nothing, in the
# folders or in the registry.
#   test_installer.sh WINE_SH PREFIX SETUP.exe VERSION
set -uo pipefail
wine_sh=$1 prefix=$2 setup=$3 version=$4
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
wine() { "$wine_sh" run "$prefix" "$@" </dev/null; }

echo "installer: $(basename "$setup"), $(stat -c %s "$setup") bytes"
file -b "$setup" | grep '^PE32+ executable' >/dev/null || fail "the installer is not a 64-bit program: $(file -b "$setup")"

dir="$prefix/drive_c/Program Files/Sondex"
win_dir='C:\Program Files\Sondex'
menu="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Sondex"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Sondex'
vendor_key='HKLM\Software\The Sondex developers'
here=$(cd "$(dirname "$0")" && pwd)

# The installer's version information (its Properties in Explorer).
strings -n 1 -el "$setup" >"$prefix.setup-strings"
for pair in "ProductName:Sondex" "ProductVersion:$version" "FileVersion:$version" \
            "CompanyName:The Sondex developers" "FileDescription:Sondex $version installer"; do
  name=${pair%%:*} value=${pair#*:}
  grep -A1 -x "$name" "$prefix.setup-strings" | tail -n1 | grep -x -F -- "$value" >/dev/null ||
    fail "the installer's version information lacks $name $value"
done
# VS_FIXEDFILEINFO (signature 0xFEEF04BD): the four numbers of the version.
fixed=$(python3 -c '
import struct, sys
data = open(sys.argv[1], "rb").read()
at = data.find(struct.pack("<I", 0xFEEF04BD))
if at < 0:
    sys.exit("none")
ms, ls = struct.unpack_from("<II", data, at + 16)
print("%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF))' "$setup" 2>&1)
want_fixed=$(IFS=.; read -r -a n <<<"$version"; while [ ${#n[@]} -lt 4 ]; do n+=(0); done; echo "${n[*]}")
[ "$fixed" = "$want_fixed" ] || fail "the installer's fixed file version is $fixed, not $want_fixed"
# An earlier run's install is gone first (a failed run may leave one).
if [ -f "$dir/Uninstall.exe" ]; then wine "$dir/Uninstall.exe" /S "_?=$win_dir"; fi
rm -rf "$dir" "$menu"
wine reg delete "$key" /f >/dev/null 2>&1
wine reg delete "$vendor_key" /f >/dev/null 2>&1

wine "$setup" /S
code=$?
[ "$code" -eq 0 ] || fail "the silent install exited $code"
for f in sondex.exe sondex-scan.exe sondexctl.exe vlnaddr.exe Qt5Core.dll platforms/qwindows.dll styles/qwindowsvistastyle.dll \
         README.txt LICENSES/Qt-LGPL-notice.txt Uninstall.exe; do
  [ -f "$dir/$f" ] || fail "not installed: Program Files\\Sondex\\$f"
done
ls "$menu"/*.lnk >/dev/null 2>&1 || fail "no Start-menu entry in $menu"
[ -f "$menu/Sondex.lnk" ] || fail "the Start-menu entry is not Sondex.lnk: $(ls "$menu" 2>&1)"
# The entry starts what it points at, as a click would.
target=$(python3 "$here/lnk_target.py" "$menu/Sondex.lnk" 2>&1)
echo "Sondex.lnk points at: $target"
if [ "$target" != "$win_dir\sondex.exe" ]; then
  fail "Sondex.lnk points at $target, not $win_dir\sondex.exe"
fi
out=$(wine "$target" --version 2>&1 | tr -d '\r')
[ "$out" = "sondex $version" ] || fail "the Start-menu entry's target, started, printed: $out"

# The uninstaller's registration, as Settings > Apps reads it.
reg=$(wine reg query "$key" 2>&1 | tr -d '\r')
echo "$reg"
for value in "DisplayName.*Sondex" "DisplayVersion.*$version" "Publisher.*The Sondex developers" \
             'UninstallString.*\\Uninstall\.exe' 'DisplayIcon.*sondex\.exe'; do
  grep -E -- "$value" <<<"$reg" >/dev/null || fail "the uninstall key lacks $value"
done
for flag in NoModify NoRepair; do
  grep -E -- "^ *$flag +REG_DWORD +0x1\$" <<<"$reg" >/dev/null || fail "the uninstall key lacks $flag as DWORD 1"
done
# The size that Settings shows: the installed files but the uninstaller, in KiB.
bytes=$(cd "$dir" && find . -type f ! -name Uninstall.exe -printf '%s\n' | awk '{ s += $1 } END { print s }')
want_kib=$(( (bytes + 1023) / 1024 ))
size=$(sed -n 's/^ *EstimatedSize  *REG_DWORD  *//p' <<<"$reg")
if [ -z "$size" ] || [ $((size)) -ne "$want_kib" ]; then
  fail "EstimatedSize is '$size', not the installed $want_kib KiB"
fi

for exe in sondex-scan sondexctl sondex; do
  out=$(wine "$dir/$exe.exe" --version 2>&1 | tr -d '\r')
  [ "$out" = "$exe $version" ] || fail "installed $exe.exe --version printed: $out"
done

# Silent uninstall, as Settings starts it: the uninstaller copies itself to
# the temporary folder and runs from there, so that it can remove itself
# too; wine returns at once, so wait for the folder to go.
wine "$dir/Uninstall.exe" /S
code=$?
[ "$code" -eq 0 ] || fail "the silent uninstall exited $code"
for _ in $(seq 1 300); do
  [ -e "$dir" ] || break
  sleep 0.2
done
if [ -e "$dir" ]; then
  fail "left after uninstalling: $(cd "$dir" && find . | tr '\n' ' ')"
fi
[ ! -e "$menu" ] || fail "the Start-menu folder is left: $(ls "$menu" 2>&1)"
if wine reg query "$key" >/dev/null 2>&1; then fail "the uninstall key is left"; fi
if wine reg query "$vendor_key" >/dev/null 2>&1; then fail "the key $vendor_key is left"; fi

echo "$((failures == 0 ? 1 : 0)) passed, $((failures == 0 ? 0 : 1)) failed"
[ "$failures" -eq 0 ]
