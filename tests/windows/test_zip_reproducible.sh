#!/usr/bin/env bash
# Two builds of the zip are the same bytes: the zip, the programs relinked
# from scratch, the zip again. A link time in a PE header or an archive
# time taken from the clock would differ.
#   test_zip_reproducible.sh CPACK CMAKE BUILD_DIR PACKAGE_NAME WORK_DIR
set -euo pipefail
cpack=$1 cmake=$2 build=$3 name=$4 work=$5
rm -rf "$work"
mkdir -p "$work"
unset SOURCE_DATE_EPOCH
pack() {
  if ! (cd "$build" && "$cpack" --config CPackConfig.cmake -G ZIP -B "$work/$1") >"$work/$1.log" 2>&1; then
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
if cmp "$work/first/$name.zip" "$work/second/$name.zip"; then
  echo "the two zips are identical: $(sha256sum "$work/first/$name.zip" | cut -d' ' -f1)"
  echo "1 passed, 0 failed"
else
  unzip -lv "$work/first/$name.zip" >"$work/first.list"
  unzip -lv "$work/second/$name.zip" >"$work/second.list"
  diff "$work/first.list" "$work/second.list" || true
  echo "FAIL: two builds of the zip differ"
  exit 1
fi
