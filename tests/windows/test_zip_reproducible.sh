#!/usr/bin/env bash
# Two builds of the packages are the same bytes: the zip and the installer,
# the programs relinked from scratch, the zip and the installer again. A
# link time in a PE header, an archive time or a file time in the installer
# taken from the clock would differ. Without makensis, the zip alone.
#   test_zip_reproducible.sh CPACK CMAKE BUILD_DIR PACKAGE_NAME WORK_DIR
set -euo pipefail
cpack=$1 cmake=$2 build=$3 name=$4 work=$5
rm -rf "$work"
mkdir -p "$work"
unset SOURCE_DATE_EPOCH
generators=ZIP
kinds=(zip)
if command -v makensis >/dev/null; then
  generators="ZIP;NSIS"
  kinds+=(exe)
fi
pack() {
  if ! (cd "$build" && "$cpack" --config CPackConfig.cmake -G "$generators" -B "$work/$1") >"$work/$1.log" 2>&1; then
    cat "$work/$1.log"
    echo "FAIL: cpack"
    exit 1
  fi
}
pack first
# Relink the four programs: their old files go first, kept aside.
programs=(sondex sondex-scan sondexctl vlnaddr)
mkdir -p "$work/linked"
for target in "${programs[@]}"; do
  mv "$build/bin/$target.exe" "$work/linked/"
done
"$cmake" --build "$build" --target "${programs[@]}" >"$work/build.log" 2>&1 || { cat "$work/build.log"; echo "FAIL: relink"; exit 1; }
for target in "${programs[@]}"; do
  [ -f "$build/bin/$target.exe" ] || { echo "FAIL: $target.exe was not relinked"; exit 1; }
done
# The linker's output itself is the same, unstripped too.
failures=0
for target in "${programs[@]}"; do
  cmp "$work/linked/$target.exe" "$build/bin/$target.exe" || { echo "FAIL: $target.exe linked twice differs"; failures=1; }
done
[ "$failures" -eq 0 ] || exit 1
sleep 1  # a clock-based time stamp would now differ by a second at least
pack second
for kind in "${kinds[@]}"; do
  if cmp "$work/first/$name.$kind" "$work/second/$name.$kind"; then
    echo "the two $name.$kind are identical: $(sha256sum "$work/first/$name.$kind" | cut -d' ' -f1)"
  elif [ "$kind" = zip ]; then
    unzip -lv "$work/first/$name.zip" >"$work/first.list"
    unzip -lv "$work/second/$name.zip" >"$work/second.list"
    diff "$work/first.list" "$work/second.list" || true
    echo "FAIL: two builds of the zip differ"
    failures=1
  else
    ls -l "$work/first/$name.exe" "$work/second/$name.exe"
    echo "FAIL: two builds of the installer differ"
    failures=1
  fi
done
[ "$failures" -eq 0 ] || exit 1
echo "1 passed, 0 failed"
