#!/usr/bin/env bash
# The NSIS installer under wine, silently, as an administrator would run
# it: it installs into Program Files\Sondex with a Start-menu entry and an
# uninstaller registered with name, version, publisher and icon; the
# installed programs print the version; the silent uninstall leaves nothing.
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
# An earlier run's install is gone first (a failed run may leave one).
if [ -f "$dir/Uninstall.exe" ]; then wine "$dir/Uninstall.exe" /S "_?=$win_dir"; fi
rm -rf "$dir" "$menu"
wine reg delete "$key" /f >/dev/null 2>&1

wine "$setup" /S
code=$?
[ "$code" -eq 0 ] || fail "the silent install exited $code"
for f in sondex.exe sondex-scan.exe sondexctl.exe vlnaddr.exe Qt5Core.dll platforms/qwindows.dll styles/qwindowsvistastyle.dll \
         README.txt LICENSES/Qt-LGPL-notice.txt Uninstall.exe; do
  [ -f "$dir/$f" ] || fail "not installed: Program Files\\Sondex\\$f"
done
ls "$menu"/*.lnk >/dev/null 2>&1 || fail "no Start-menu entry in $menu"
[ -f "$menu/Sondex.lnk" ] || fail "the Start-menu entry is not Sondex.lnk: $(ls "$menu" 2>&1)"

# The uninstaller's registration, as Settings > Apps reads it.
reg=$(wine reg query "$key" 2>&1 | tr -d '\r')
echo "$reg"
for value in "DisplayName.*Sondex" "DisplayVersion.*$version" "Publisher.*The Sondex developers" \
             'UninstallString.*\\Uninstall\.exe' 'DisplayIcon.*sondex\.exe'; do
  grep -E -- "$value" <<<"$reg" >/dev/null || fail "the uninstall key lacks $value"
done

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

echo "$((failures == 0 ? 1 : 0)) passed, $((failures == 0 ? 0 : 1)) failed"
[ "$failures" -eq 0 ]
