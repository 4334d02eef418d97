#!/usr/bin/env bash
# Makes the Windows packages of a build tree with cpack and unpacks the zip:
#   make_packages.sh CPACK BUILD_DIR OUT_DIR PACKAGE_NAME
# OUT_DIR gets PACKAGE_NAME.zip, PACKAGE_NAME.exe and zip/PACKAGE_NAME/.
set -euo pipefail
cpack=$1 build=$2 out=$3 name=$4
rm -rf "$out"
mkdir -p "$out"
# The build's own time stamp (the last commit's), not the caller's.
unset SOURCE_DATE_EPOCH
if ! (cd "$build" && "$cpack" --config CPackConfig.cmake -B "$out/cpack") >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log"
  echo "FAIL: cpack"
  exit 1
fi
for kind in zip exe; do
  [ -f "$out/cpack/$name.$kind" ] || { ls -l "$out/cpack"; echo "FAIL: cpack made no $name.$kind"; exit 1; }
  mv "$out/cpack/$name.$kind" "$out/"
done
unzip -q "$out/$name.zip" -d "$out/zip"
ls -l "$out"/*.zip "$out"/*.exe
echo "1 passed, 0 failed"
