#!/usr/bin/env bash
# Builds the packages from a build tree and checks them as a user gets them:
# what the Debian package holds and declares, its programs run from an
# unpacked root, their hardening, the changelog, manual pages and AppStream
# metadata, lintian's verdict and a second cpack run giving the same bytes.
# (The Windows packages are the Windows build's: tests/windows.)
#   test_package.sh CPACK BUILD_DIR VERSION SOURCE_DIR
set -euo pipefail
# A grep at the end of a pipe reads to its end (no -q): with pipefail, an
# early exit would fail the pipe through the writer's SIGPIPE.
cpack=$1 build=$2 version=$3 source=$4
app_id=org.example.sondex

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

run_cpack() {
  if ! (cd "$build" && "$cpack" --config CPackConfig.cmake -B "$1") >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    echo "FAIL: cpack"
    exit 1
  fi
}
# The caller's SOURCE_DATE_EPOCH would hide whether the build sets its own.
unset SOURCE_DATE_EPOCH
run_cpack "$work/out"

debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { ls -l "$work/out"; echo "FAIL: expected one .deb"; exit 1; }
deb=${debs[0]}
echo "package: $(basename "$deb")"
case "$(basename "$deb")" in
  sondex_"$version"_*.deb) ;;
  *) fail "file name $(basename "$deb") does not carry version $version" ;;
esac

# Control fields: the project's version, dependencies found by dpkg-shlibdeps.
[ "$(dpkg-deb -f "$deb" Package)" = sondex ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version $(dpkg-deb -f "$deb" Version), not $version"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in 'libc6 (>=' 'libqt5widgets5\|libqt6widgets6' 'libqt5serialport5\|libqt6serialport6'; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib"
done
# The module maker's tools come separately: the package names them nowhere.
for field in Depends Recommends Suggests Pre-Depends; do
  if dpkg-deb -f "$deb" "$field" | grep -E 'vlnload|vlnident' >/dev/null; then
    fail "$field names vlnload or vlnident"
  fi
done

# Contents: the three programs, the desktop entry, the icons, the manual
# pages; nothing of the demo, the simulator or the tests.
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$work/files"
cat "$work/files"
for f in /usr/bin/sondex /usr/bin/sondex-scan /usr/bin/sondexctl /usr/bin/vlnaddr /usr/share/applications/$app_id.desktop \
         /usr/share/metainfo/$app_id.metainfo.xml \
         /usr/share/icons/hicolor/48x48/apps/sondex.png /usr/share/icons/hicolor/128x128/apps/sondex.png \
         /usr/share/doc/sondex/copyright /usr/share/man/man1/sondex.1.gz /usr/share/man/man1/sondex-scan.1.gz \
         /usr/share/man/man1/vlnaddr.1.gz /usr/share/man/man1/sondexctl.1.gz \
         /usr/lib/systemd/system/sondex-watch.service /usr/share/doc/sondex/examples/sondexctl-station.service; do
  grep -qx "$f" "$work/files" || fail "missing $f"
done
if grep -E 'demo|vlnsim|vlnload|vlnident|sim|test|\.s19$|\.json$|\.a$|\.h$' "$work/files"; then
  fail "the package holds files of the demo, the simulator or the build (above)"
fi
[ "$(grep -c '^/usr/bin/.' "$work/files")" -eq 4 ] || fail "more than the four programs in /usr/bin"

# The programs, unpacked into a temporary root.
root="$work/root"
dpkg -x "$deb" "$root"
# The port watch's unit runs the installed sondex-scan; the package does not
# enable it (no maintainer scripts).
grep -x 'ExecStart=/usr/bin/sondex-scan --watch --json' "$root/usr/lib/systemd/system/sondex-watch.service" \
  >/dev/null || fail "sondex-watch.service does not start /usr/bin/sondex-scan --watch --json"
if dpkg-deb -e "$deb" "$work/control" && ls "$work/control" | grep -E '^(pre|post)(inst|rm)$'; then
  fail "the package has maintainer scripts (above): the watch must not be enabled"
fi
set +e
usage=$("$root/usr/bin/vlnaddr" 2>&1)
code=$?
set -e
[ "$code" -eq 4 ] || fail "vlnaddr without arguments exited $code, not 4"
grep -q "Command usage is" <<<"$usage" || fail "vlnaddr printed no usage: $usage"

# sondex-scan runs without a display and links nothing of Qt's GUI. With
# no port listed and none given, it says so and exits 1. Where a user and
# mount namespace can be had, the system's list of ports (/sys/class/tty)
# is emptied for it; else the machine must have no serial port.
for program in sondex-scan sondexctl; do
  if readelf -d "$root/usr/bin/$program" | grep NEEDED | grep -E 'Qt[56](Gui|Widgets)'; then
    fail "$program links Qt Gui or Widgets (above)"
  fi
done
[ "$("$root/usr/bin/sondexctl" --version)" = "sondexctl $version" ] || fail "sondexctl --version is wrong"
[ "$("$root/usr/bin/vlnaddr" --version)" = "vlnaddr $version" ] || fail "vlnaddr --version is wrong"
no_ports=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
if unshare -rm sh -c 'mount -t tmpfs none /sys/class/tty' 2>/dev/null; then
  no_ports=(unshare -rm sh -c 'mount -t tmpfs none /sys/class/tty && exec "$@"' sh "${no_ports[@]}")
fi
set +e
scan_out=$("${no_ports[@]}" "$root/usr/bin/sondex-scan" 2>"$work/scan.err")
code=$?
set -e
scan_err=$(cat "$work/scan.err")
if [ "$code" -eq 0 ] && [ -n "$scan_out" ]; then
  echo "sondex-scan found serial ports and no namespace could hide them; its no-port case is not checked here"
else
  [ "$code" -eq 1 ] || fail "sondex-scan with no ports exited $code, not 1"
  grep -q "sondex-scan: no serial port to scan" <<<"$scan_err" || fail "sondex-scan with no ports said: $scan_err"
  [ -z "$scan_out" ] || fail "sondex-scan with no ports printed on stdout: $scan_out"
fi
version_out=$("$root/usr/bin/sondex-scan" --version)
[ "$version_out" = "sondex-scan $version" ] || fail "sondex-scan --version printed $version_out"

# --help and --version need no display: Qt must not even be asked for one.
for option in --version --help; do
  set +e
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$root/usr/bin/sondex" "$option" 2>"$work/err")
  code=$?
  set -e
  [ "$code" -eq 0 ] || fail "sondex $option exited $code: $(cat "$work/err")"
  case "$option" in
    --version) [ "$out" = "sondex $version" ] || fail "sondex --version printed: $out" ;;
    --help) grep -q '^Usage: sondex' <<<"$out" || fail "sondex --help printed: $out" ;;
  esac
done

# Hardening of every program: PIE, read-only relocations bound at start,
# stack protector and fortified calls.
for bin in "$root"/usr/bin/*; do
  file -b "$bin" | grep '^ELF' >/dev/null || continue
  name=$(basename "$bin")
  readelf -h "$bin" | grep -E 'Type:[[:space:]]+DYN' >/dev/null || fail "$name is not PIE"
  readelf -lW "$bin" | grep GNU_RELRO >/dev/null || fail "$name has no RELRO segment"
  readelf -dW "$bin" | grep -E 'BIND_NOW|FLAGS_1.*NOW' >/dev/null || fail "$name is not bound now (-z now)"
  nm -D "$bin" | grep ' U __stack_chk_fail' >/dev/null || fail "$name has no stack protector"
  nm -D "$bin" | grep -E ' U __[a-z0-9_]+_chk(@|$)' >/dev/null || fail "$name calls no fortified function"
  if command -v hardening-check >/dev/null; then
    hardening-check "$bin" || fail "hardening-check $name"
  fi
done

# The Debian changelog is CHANGELOG.md's: the newest release is this
# version, with its date and as many entries.
zcat "$root/usr/share/doc/sondex/changelog.gz" >"$work/changelog"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$version" ] || fail "changelog version"
release=$(grep -m1 -E "^## \[$version\] - " "$source/CHANGELOG.md" | sed -E 's/.* - ([0-9-]+).*/\1/')
[ -n "$release" ] || fail "CHANGELOG.md has no release $version"
[ "$(date -u -d "$(dpkg-parsechangelog -l "$work/changelog" -S Date)" +%F)" = "$release" ] ||
  fail "changelog date $(dpkg-parsechangelog -l "$work/changelog" -S Date), not $release"
entries=$(awk -v v="## [$version]" 'index($0, v) == 1 {on = 1; next} /^## / {on = 0} on && /^- /' \
  "$source/CHANGELOG.md" | wc -l)
debian_entries=$(dpkg-parsechangelog -l "$work/changelog" -S Changes | grep -c '^ *\* ' || true)
[ "$entries" -gt 0 ] && [ "$entries" -eq "$debian_entries" ] ||
  fail "CHANGELOG.md has $entries entries for $version, the Debian changelog $debian_entries"

# Every manual page carries the version and the release date.
for page in "$root"/usr/share/man/man*/*.gz; do
  th=$(zcat "$page" | grep -m1 '^\.TH')
  grep -q "\"$release\" \"Sondex $version\"" <<<"$th" || fail "$(basename "$page"): $th"
done

# AppStream: valid, one id with the desktop entry, this release, and every
# program of the package among what it provides.
metainfo="$root/usr/share/metainfo/$app_id.metainfo.xml"
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate (above)"
else
  fail "appstreamcli not installed (Debian package appstream)"
fi
grep -q "<id>$app_id</id>" "$metainfo" || fail "metainfo id is not $app_id"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" || fail "metainfo launchable"
grep -q "<release version=\"$version\" date=\"$release\"" "$metainfo" || fail "metainfo release is not $version of $release"
# The newest release comes first, with the CHANGELOG's summary as its notes.
[ "$(grep -m1 -o '<release version="[^"]*"' "$metainfo")" = "<release version=\"$version\"" ] ||
  fail "the metainfo's first release is not $version"
summary=$(awk -v v="## [$version]" 'index($0, v) == 1 {on = 1; next} /^(##|- )/ {on = 0} on' "$source/CHANGELOG.md" |
  tr -s ' \n' ' ' | sed -E 's/`//g; s/^ //; s/ $//')
notes=$(sed -n "/<release version=\"$version\"/,/<\/release>/p" "$metainfo" | tr -s ' \n' ' ' |
  sed -n 's|.*<description> <p>\(.*\)</p> </description>.*|\1|p' | sed 's|</p> <p>| |g')
[ -n "$summary" ] && [ "$notes" = "$summary" ] || fail "the metainfo's notes of $version are '$notes', not the CHANGELOG's '$summary'"
for bin in "$root"/usr/bin/*; do
  grep -q "<binary>$(basename "$bin")</binary>" "$metainfo" || fail "metainfo does not provide $(basename "$bin")"
done

# What a newcomer reads: the description names sondex-scan; the package's
# Homepage is the AppStream one; desktops match the window to its launcher;
# sondex(1) points to the other two pages; the release's changelog entry
# names every program shipped, and the demo only as not packaged.
grep -q "sondex-scan" <<<"$(sed -n '/<description>/,/<\/description>/p' "$metainfo")" ||
  fail "the AppStream description does not mention sondex-scan"
homepage=$(sed -n 's|.*<url type="homepage">\(.*\)</url>.*|\1|p' "$metainfo")
[ -n "$homepage" ] && [ "$(dpkg-deb -f "$deb" Homepage)" = "$homepage" ] ||
  fail "Homepage '$(dpkg-deb -f "$deb" Homepage)' is not the AppStream homepage '$homepage'"
grep -qx "StartupWMClass=sondex" "$root/usr/share/applications/$app_id.desktop" ||
  fail "the desktop entry has no StartupWMClass=sondex"
see_also=$(zcat "$root/usr/share/man/man1/sondex.1.gz" | sed -n '/^\.SH SEE ALSO/,/^\.SH/p')
for page in 'sondex\-scan (1)' 'vlnaddr (1)'; do
  grep -qF "$page" <<<"$see_also" || fail "sondex(1) SEE ALSO lacks $page: $see_also"
done
# The notes of this version, with those not released yet that this build carries.
release_notes=$(awk -v v="## [$version]" 'index($0, v) == 1 || index($0, "## [Unreleased]") == 1 {on = 1; next} /^## / {on = 0} on' "$source/CHANGELOG.md")
for bin in "$root"/usr/bin/*; do
  grep -qF "\`$(basename "$bin")\`" <<<"$release_notes" || fail "the $version changelog entry does not name $(basename "$bin")"
done
if grep -F 'sondex-demo' <<<"$release_notes" | grep -v 'no package holds it' | grep . >/dev/null; then
  fail "the $version changelog entry lists sondex-demo as shipped"
fi

# The unpacked sondex, started on a virtual X screen as a user starts it:
# its window appears under the title of this version's major and minor and
# stays up.
title="Sondex v$(cut -d. -f1,2 <<<"$version")"
cat >"$work/window.sh" <<'SH'
# window.sh PROGRAM LOG TITLE: 0 when PROGRAM's window TITLE is on screen
# and PROGRAM still runs 3 s later; else the windows there and 1.
"$1" >"$2" 2>&1 &
pid=$!
found=
for _ in $(seq 1 100); do
  if xwininfo -root -tree 2>/dev/null | grep -F "\"$3\"" >/dev/null; then found=1; break; fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$found" ] && sleep 3 && kill -0 "$pid" 2>/dev/null
code=$?
[ "$code" -eq 0 ] || xwininfo -root -tree 2>/dev/null | grep -E '^ +0x[0-9a-f]+ "' >&2
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
exit "$code"
SH
if ! command -v xwininfo >/dev/null; then
  fail "xwininfo not installed (Debian package x11-utils)"
elif "$source/scripts/virtual-screen" bash "$work/window.sh" "$root/usr/bin/sondex" "$work/sondex.log" "$title" \
    2>"$work/windows"; then
  echo "sondex is up with its window \"$title\""
else
  cat "$work/windows" "$work/sondex.log"
  fail "the unpacked sondex showed no window \"$title\" that stayed up (its windows and log above)"
fi

if command -v lintian >/dev/null; then
  # Root is what CI runs as; lintian only remarks on it.
  lintian --fail-on error,warning --tag-display-limit 0 "$deb" 2>&1 | grep -v 'root privileges' || true
  lintian --fail-on error,warning -q "$deb" >/dev/null 2>&1 || fail "lintian reports errors or warnings (above)"
else
  echo "lintian not installed: not run"
fi

# Reproducible: a second run on the same tree gives the same bytes.
run_cpack "$work/again"
cmp "$deb" "$work/again/$(basename "$deb")" || fail "a second cpack run made a different .deb"

echo "$((failures == 0 ? 1 : 0)) passed, $((failures == 0 ? 0 : 1)) failed"
[ "$failures" -eq 0 ]
