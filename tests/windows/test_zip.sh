#!/usr/bin/env bash
# The portable zip as a user unpacks it: one top folder with the three
# programs, Qt's platform and style plugins, the README and the licence
# texts, with Windows line ends; every import of every .exe and .dll in it
# is in it or is a DLL of Windows itself; everything stripped; the programs
# carry their version information and manifest.
#   OBJDUMP=... NM=... test_zip.sh PACKAGES_DIR PACKAGE_NAME VERSION
set -euo pipefail
# A grep at the end of a pipe reads to its end (no -q): with pipefail, an
# early exit would fail the pipe through the writer's SIGPIPE.
packages=$1 name=$2 version=$3
objdump=${OBJDUMP:?} nm=${NM:?}
zip=$packages/$name.zip
root=$packages/zip/$name
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

echo "zip: $(basename "$zip"), $(stat -c %s "$zip") bytes"
tops=$(unzip -Z1 "$zip" | cut -d/ -f1 | sort -u)
[ "$tops" = "$name" ] || fail "top folders: $tops"

for f in sondex.exe sondex-scan.exe sondexctl.exe vlnaddr.exe platforms/qwindows.dll styles/qwindowsvistastyle.dll \
         README.txt LICENSES/Sondex.txt LICENSES/Qt-LGPL-notice.txt LICENSES/LGPL-3.txt LICENSES/GPL-3.txt \
         libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
  [ -f "$root/$f" ] || fail "missing $f"
done
grep -E 'v[0-9.]+-lts-lgpl' "$root/LICENSES/Qt-LGPL-notice.txt" >/dev/null || fail "the Qt notice names no source tag"
grep 'GNU LESSER GENERAL PUBLIC LICENSE' "$root/LICENSES/LGPL-3.txt" >/dev/null || fail "LGPL-3.txt is not the LGPL"
grep -F "Sondex $version" "$root/README.txt" >/dev/null || fail "README.txt does not name version $version"
# README.txt names every program of the folder.
for exe in "$root"/*.exe; do
  grep -F "$(basename "$exe")" "$root/README.txt" >/dev/null || fail "README.txt does not name $(basename "$exe")"
done
# Windows line ends in every text file: an old Notepad shows a Unix one
# as a single line.
while IFS= read -r text; do
  lines=$(wc -l <"$text")
  crlf=$(grep -c $'\r$' "$text" || true)
  [ "$lines" -gt 0 ] && [ "$crlf" -eq "$lines" ] ||
    fail "${text#"$root"/} has $crlf CRLF line ends in $lines lines"
done < <(find "$root" -name '*.txt')

# Windows' own DLLs, which a package never ships: the kernel, the C
# runtime, the window system and the rest of what the programs and Qt call.
system_dlls=" advapi32.dll comdlg32.dll crypt32.dll d3d9.dll dwmapi.dll dwrite.dll gdi32.dll imm32.dll kernel32.dll
  msvcrt.dll netapi32.dll ole32.dll oleaut32.dll setupapi.dll shell32.dll shlwapi.dll user32.dll userenv.dll
  uxtheme.dll version.dll winmm.dll ws2_32.dll wtsapi32.dll mpr.dll rpcrt4.dll comctl32.dll d3d11.dll dxgi.dll
  authz.dll api-ms-win-core-synch-l1-2-0.dll bcrypt.dll ntdll.dll cfgmgr32.dll "
system_dlls=$(tr -s ' \n' '  ' <<<"$system_dlls")

mapfile -t pe_files < <(cd "$root" && find . -type f \( -iname '*.exe' -o -iname '*.dll' \) | sed 's|^\./||' | sort)
echo "PE files: ${pe_files[*]}"
shipped=$(cd "$root" && find . -maxdepth 1 -type f -iname '*.dll' -printf '%f\n' | tr 'A-Z' 'a-z' | sort)
echo "DLLs beside the programs: $(tr '\n' ' ' <<<"$shipped")"
for f in "${pe_files[@]}"; do
  file -b "$root/$f" | grep '^PE32+ .*x86-64' >/dev/null || fail "$f is not a 64-bit PE file: $(file -b "$root/$f")"
  # Stripped: no symbol table, no debug sections.
  if "$objdump" -h "$root/$f" | grep '\.debug' >/dev/null; then fail "$f has debug sections"; fi
  "$nm" "$root/$f" 2>&1 | grep 'no symbols' >/dev/null || fail "$f is not stripped"
  # No link or strip time in the header (--no-insert-timestamp): zero.
  stamp=$("$objdump" -p "$root/$f" | sed -n "s/^Time\/Date\t\t//p" | head -n1)
  case "$stamp" in *" 1970") ;; *) fail "$f carries a time stamp: $stamp" ;; esac
  while read -r dll; do
    lower=$(tr 'A-Z' 'a-z' <<<"$dll")
    if grep -qx -- "$lower" <<<"$shipped"; then continue; fi
    case "$system_dlls" in *" $lower "*) continue ;; esac
    fail "$f imports $dll, which is neither in the zip nor a Windows DLL"
  done < <("$objdump" -p "$root/$f" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr -d '\r')
done
# Exactly what is imported: no DLL in the zip that nothing needs.
imported=$(for f in "${pe_files[@]}"; do "$objdump" -p "$root/$f" | sed -n 's/^[[:space:]]*DLL Name: //p'; done |
           tr -d '\r' | tr 'A-Z' 'a-z' | sort -u)
while read -r dll; do
  [ -z "$dll" ] && continue
  grep -qx -- "$dll" <<<"$imported" || fail "$dll is in the zip, but nothing imports it"
done <<<"$shipped"

# The programs: subsystem, version information, manifest.
declare -A subsystem=([sondex.exe]=GUI [sondex-scan.exe]=console [sondexctl.exe]=console [vlnaddr.exe]=console)
for exe in sondex.exe sondex-scan.exe sondexctl.exe vlnaddr.exe; do
  f=$root/$exe
  file -b "$f" | grep -F "PE32+ executable (${subsystem[$exe]}) x86-64" >/dev/null ||
    fail "$exe is not a ${subsystem[$exe]} program: $(file -b "$f")"
  strings -n 1 -el "$f" | grep -A1 -x ProductVersion | grep -x "$version" >/dev/null ||
    fail "$exe has no ProductVersion $version"
  strings -el "$f" | grep -x "$exe" >/dev/null || fail "$exe has no OriginalFilename $exe"
  manifest=$(strings -n 4 "$f" | sed -n '/<assembly /,/<\/assembly>/p')
  for want in '<dpiAwareness[^>]*>PerMonitorV2</dpiAwareness>' \
              '<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>' \
              'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' \
              'requestedExecutionLevel level="asInvoker"'; do
    grep -E -- "$want" <<<"$manifest" >/dev/null || fail "$exe: its manifest lacks $want"
  done
done

echo "$((failures == 0 ? 1 : 0)) passed, $((failures == 0 ? 0 : 1)) failed"
[ "$failures" -eq 0 ]
