#!/usr/bin/env bash
# A newcomer's path through the README: `scripts/run` on a fresh tree, then
# the README's install line, unchanged but for the build directory and the
# prefix. The install must find everything it copies already built.
#   test_install_after_run.sh SOURCE_DIR
set -euo pipefail
source=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build=$work/build prefix=$work/prefix

line=$(grep -m1 -E '^cmake --install build ' "$source/README.md" || true)
[ -n "$line" ] || { echo "FAIL: README.md has no 'cmake --install build' line"; exit 1; }
echo "README: $line"
line=${line%%#*}
read -r -a words <<<"$line"
install=()
for ((i = 0; i < ${#words[@]}; i++)); do
  case "${words[i]}" in
    build) install+=("$build") ;;
    --prefix) install+=(--prefix "$prefix"); i=$((i + 1)) ;;
    *) install+=("${words[i]}") ;;
  esac
done

# No display here: scripts/run takes its screenshots on a virtual one. Nor
# a login session's runtime folder, as on a fresh machine.
if ! env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR SONDEX_BUILD_DIR="$build" SONDEX_JOBS="${SONDEX_JOBS:-2}" \
    "$source/scripts/run" >"$work/run.log" 2>&1; then
  tail -30 "$work/run.log"
  echo "FAIL: scripts/run"
  exit 1
fi
ls "$build"/screenshots/*.png >/dev/null || { tail -30 "$work/run.log"; echo "FAIL: scripts/run took no screenshots"; exit 1; }

failures=0
# Qt found what it needs: no complaint about the runtime folder.
if grep -i 'XDG_RUNTIME_DIR' "$work/run.log"; then
  echo "FAIL: scripts/run's demo complained about XDG_RUNTIME_DIR (above)"
  failures=$((failures + 1))
fi
# What a newcomer sees is what the README shows: the same pictures, as
# scripts/docs-images compares them.
for name in start scan menu; do
  made=$build/screenshots/sondex-$name.png committed=$source/docs/images/sondex-$name.png
  size_m=$(identify -format '%wx%h' "$made" 2>/dev/null || echo missing)
  size_c=$(identify -format '%wx%h' "$committed")
  pixels=$(compare -metric AE -fuzz 2% "$committed" "$made" null: 2>&1 || true)
  if [ "$size_m" != "$size_c" ] || [ "$pixels" != 0 ]; then
    echo "FAIL: scripts/run's sondex-$name.png ($size_m) differs from docs/images ($size_c) in $pixels pixels"
    failures=$((failures + 1))
  fi
done

echo "running: ${install[*]}"
if ! "${install[@]}" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAIL: the README's install line after scripts/run"
  exit 1
fi

for f in bin/sondex bin/vlnaddr share/applications/org.example.sondex.desktop \
         share/metainfo/org.example.sondex.metainfo.xml share/icons/hicolor/128x128/apps/sondex.png \
         share/man/man1/sondex.1.gz share/man/man1/vlnaddr.1.gz share/doc/sondex/changelog.gz; do
  [ -s "$prefix/$f" ] || { echo "FAIL: not installed: $f"; failures=$((failures + 1)); }
done
"$prefix/bin/sondex" --version | grep '^sondex ' >/dev/null || { echo "FAIL: installed sondex --version"; failures=$((failures + 1)); }
if find "$prefix" -name '*demo*' | grep .; then
  echo "FAIL: the install holds the demo (above)"
  failures=$((failures + 1))
fi
echo "$((failures == 0 ? 1 : 0)) passed, $((failures == 0 ? 0 : 1)) failed"
[ "$failures" -eq 0 ]
