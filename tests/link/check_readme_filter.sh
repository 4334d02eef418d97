#!/usr/bin/env bash
# The README's example filter (`scripts/test -R link`) picks exactly the
# tests of the link library: every test of link_tests, and nothing else but
# this check.
#   check_readme_filter.sh README CTEST BUILD_DIR LINK_TESTS
set -euo pipefail
readme=$1 ctest=$2 build=$3 link_tests=$4

filter=$(grep -oE 'scripts/test -R [^ )`]+' "$readme" | head -1 | awk '{print $3}')
[ -n "$filter" ] || { echo "FAIL: no 'scripts/test -R' example in $readme"; exit 1; }
echo "README filter: $filter"

# gtest lists "Suite." lines followed by indented case names.
expected=$("$link_tests" --gtest_list_tests | awk '/^[^ ]/ {suite = $1; next} {print "link." suite $1}' | sort)
expected=$(printf '%s\nlink.readme_filter\n' "$expected" | sort)
matched=$("$ctest" --test-dir "$build" -N -R "$filter" | sed -nE 's/^ *Test +#[0-9]+: //p' | sort)

if [ "$matched" != "$expected" ]; then
  echo "FAIL: -R $filter picks other tests than the link library's"
  diff <(echo "$expected") <(echo "$matched") || true
  exit 1
fi
echo "-R $filter picks the $(wc -l <<<"$expected") link tests"
