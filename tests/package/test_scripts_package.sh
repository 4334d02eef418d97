#!/usr/bin/env bash
# scripts/package as a newcomer runs it, into a build folder of its own: it
# makes the Debian package, says where it is, and builds nothing but what
# the package holds (no test, fuzz target, demo, simulator or benchmark).
#   test_scripts_package.sh SOURCE_DIR
set -euo pipefail
source=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build=$work/build-package
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! SONDEX_PACKAGE_DIR="$build" SONDEX_JOBS="${SONDEX_JOBS:-2}" "$source/scripts/package" >"$work/out" 2>&1; then
  tail -30 "$work/out"
  echo "FAIL: scripts/package"
  exit 1
fi

# It names the folder of the packages, and each package in it.
folder=$(sed -n 's/^Packages in \(.*\)\/:$/\1/p' "$work/out")
[ "$folder" = "$build/packages" ] || fail "scripts/package named the folder '$folder', not $build/packages"
debs=("$build"/packages/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "not one .deb in $build/packages"
grep -qx "  $(basename "${debs[0]}")" "$work/out" || fail "scripts/package did not name $(basename "${debs[0]}")"
dpkg-deb -c "${debs[0]}" | grep -E '\./usr/bin/sondex$' >/dev/null || fail "the package holds no /usr/bin/sondex"

# The programs it built: every ELF executable of the folder, but for the
# compilers' checks of CMake and the package's own staging tree.
find "$build" \( -path "$build/CMakeFiles" -o -path "$build/packages/_CPack_Packages" \) -prune -o \
  -type f -executable -print | while read -r f; do
  file -b "$f" | grep -q '^ELF' && echo "${f#"$build"/}"
done | sort >"$work/programs"
echo "programs built:"
cat "$work/programs"
printf '%s\n' bin/sondex bin/sondex-scan bin/sondexctl bin/vlnaddr >"$work/expected"
diff "$work/expected" "$work/programs" || fail "the build folder holds other programs than the four installed (above)"
# Nor did it configure a test.
[ "$(ctest --test-dir "$build" -N | sed -n 's/^Total Tests: //p')" = 0 ] || fail "ctest lists tests in $build"

echo "$((failures == 0 ? 1 : 0)) passed, $((failures == 0 ? 0 : 1)) failed"
[ "$failures" -eq 0 ]
