#!/usr/bin/env bash
# CHANGELOG.md to the Debian changelog and the AppStream release notes
# (cmake/Changelog.cmake) and manual pages stamped with version and date
# (cmake/ManPage.cmake), on small fixtures: what dpkg-parsechangelog reads
# back, the <release> elements, and the refusals.
#   test_changelog.sh SOURCE_DIR
set -euo pipefail
source=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

run() {  # run FILE VERSION: the generator's exit code, its output in $work/out
  cmake -DSOURCE="$source" -DIN="$1" -DVERSION="$2" -DOUT="$work/changelog" \
    -P "$source/tests/package/changelog_run.cmake" >"$work/out" 2>&1
}

# Two releases under an unreleased section; groups, wrapped entries, a
# semicolon and brackets, code marks; a summary of two paragraphs with
# characters that XML escapes, and a release without one.
cat >"$work/two.md" <<'MD'
# Changelog

Some text with [a link](https://example.org); and more.

## [Unreleased]

### Added
- Not yet released: must not appear.

## [2.0] - 2027-03-01

The second release: <faster> & safer scans; `sondex-scan` gains [an option].
  It reads well.

A second paragraph.

### Added
- A long entry that goes on and on, far beyond one line of a Debian changelog, so that it
  has to be wrapped; it also has a `code` part and [brackets].

### Fixed
- One fix.

## [1.6] - 2026-12-22

### Added
- The first release.
MD
if run "$work/two.md" 2.0; then
  grep -q 'date 2027-03-01 epoch 1803859200' "$work/out" || fail "date/epoch: $(cat "$work/out")"
  cl=$work/changelog
  [ "$(dpkg-parsechangelog -l "$cl" -S Version)" = 2.0 ] || fail "newest version"
  [ "$(dpkg-parsechangelog -l "$cl" -S Date)" = "Mon, 01 Mar 2027 00:00:00 +0000" ] ||
    fail "date: $(dpkg-parsechangelog -l "$cl" -S Date)"
  entries=$(dpkg-parsechangelog -l "$cl" --format rfc822 --all)
  [ "$(sed -n 's/^Version: //p' <<<"$entries" | tr '\n' ' ')" = "2.0 1.6 " ] || fail "versions: $(cat "$cl")"
  [ "$(sed -n 's/^Date: //p' <<<"$entries" | tail -1)" = "Tue, 22 Dec 2026 00:00:00 +0000" ] || fail "old date"
  grep -q 'Not yet released' "$cl" && fail "the unreleased entry is in the changelog"
  grep -q '^  \* Added: A long entry' "$cl" || fail "entry: $(cat "$cl")"
  grep -q '^  \* Fixed: One fix\.$' "$cl" || fail "second group: $(cat "$cl")"
  grep -q 'wrapped; it also has a code part and \[brackets\]\.' <<<"$(tr -s ' \n' ' ' <"$cl")" || fail "entry text: $(cat "$cl")"
  awk 'length > 80 {bad = 1} END {exit bad}' "$cl" || fail "lines over 80 columns"
  [ "$(grep -c '^  \* ' "$cl")" -eq 3 ] || fail "entries: $(cat "$cl")"
  grep -q 'paragraph' "$cl" && fail "the summary is in the Debian changelog"
  cat >"$work/releases.expected" <<'XML'
    <release version="2.0" date="2027-03-01">
      <description>
        <p>The second release: &lt;faster&gt; &amp; safer scans; sondex-scan gains [an option]. It reads well.</p>
        <p>A second paragraph.</p>
      </description>
    </release>
    <release version="1.6" date="2026-12-22"/>
XML
  diff "$work/releases.expected" "$cl.releases" || fail "AppStream releases (diff above)"
  python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parseString("<releases>" + open(sys.argv[1]).read() + "</releases>")' \
    "$cl.releases" || fail "the AppStream releases are no well-formed XML"
else
  fail "two releases: $(cat "$work/out")"
fi

# Refusals: the project's version is not the newest release; a release
# without a date; a release without entries; a newest release without a
# summary (an older one may have none, above).
refuse() {  # refuse NAME VERSION TEXT EXPECTED_MESSAGE
  printf '%s\n' "$3" >"$work/$1.md"
  if run "$work/$1.md" "$2"; then
    fail "$1: accepted"
  elif ! tr -s " \n" " " <"$work/out" | grep -q "$4"; then
    fail "$1: $(cat "$work/out")"
  fi
}
refuse old-version 1.7 $'## [1.6] - 2026-12-22\nSummary.\n### Added\n- x' 'not the project.s version 1.7: add'
refuse no-date 1.6 $'## [1.6]\nSummary.\n### Added\n- x' 'has no date'
refuse no-entries 1.6 $'## [1.6] - 2026-12-22\nSummary.\n### Added' 'has no entries'
refuse no-summary 1.7.0 $'## [1.7.0] - 2027-01-02\n\n### Added\n- x\n\n## [1.6] - 2026-12-22\nSummary.\n### Added\n- y' \
  'release 1.7.0 has no summary'

# Manual pages: whatever the .TH line had after the section, it gets the
# date and "Sondex VERSION"; the manual title stays or defaults.
stamp() {  # stamp TH_LINE EXPECTED
  printf '%s\n.SH NAME\nx \\- y\n' "$1" >"$work/page.1"
  cmake -DIN="$work/page.1" -DOUT="$work/stamped.1" -DDATE=2026-12-22 -DVERSION=1.6 \
    -P "$source/cmake/ManPage.cmake" >"$work/out" 2>&1 || { fail "stamp '$1': $(cat "$work/out")"; return; }
  [ "$(head -1 "$work/stamped.1")" = "$2" ] || fail "stamp '$1' gave '$(head -1 "$work/stamped.1")'"
  [ "$(sed -n 2p "$work/stamped.1")" = ".SH NAME" ] || fail "stamp '$1' changed the page"
}
stamp '.TH SONDEX 1 "" "Sondex" "User Commands"' '.TH SONDEX 1 "2026-12-22" "Sondex 1.6" "User Commands"'
stamp '.TH SONDEX-SCAN 1' '.TH SONDEX-SCAN 1 "2026-12-22" "Sondex 1.6" "User Commands"'
stamp '.TH X 8 "2020-01-01" "Old 0.1" "System Manager'"'"'s Manual"' \
      '.TH X 8 "2026-12-22" "Sondex 1.6" "System Manager'"'"'s Manual"'
printf '.SH NAME\n' >"$work/nopage.1"
if cmake -DIN="$work/nopage.1" -DOUT="$work/x.1" -DDATE=d -DVERSION=v -P "$source/cmake/ManPage.cmake" >/dev/null 2>&1; then
  fail "a page without .TH was stamped"
fi

echo "$((failures == 0 ? 1 : 0)) passed, $((failures == 0 ? 0 : 1)) failed"
[ "$failures" -eq 0 ]
