#!/bin/sh
# Builds the locale de_DE.UTF-8 into DIR (for LOCPATH=DIR) unless it is
# there already: the tests that run under a German locale need one, and
# many machines have only C. Without localedef the tests say why they skip.
dir=${1:?usage: build_locale.sh DIR}
[ -f "$dir/de_DE.UTF-8/LC_NUMERIC" ] && exit 0
if ! command -v localedef >/dev/null 2>&1; then
  echo "build_locale.sh: no localedef: the tests under de_DE.UTF-8 will skip"
  exit 0
fi
mkdir -p "$dir"
# localedef exits 1 for warnings alone; what counts is the locale it wrote.
localedef -i de_DE -f UTF-8 "$dir/de_DE.UTF-8" || true
if [ ! -f "$dir/de_DE.UTF-8/LC_NUMERIC" ]; then
  echo "build_locale.sh: localedef made no de_DE.UTF-8 in $dir" >&2
  exit 1
fi
