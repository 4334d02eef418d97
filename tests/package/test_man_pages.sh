#!/usr/bin/env bash
# The manual pages as man renders them, not their source: no warning from
# groff, every option of sondex-scan a paragraph of its own, and vlnaddr's
# exit code 3 in the same words as its -h.
#   test_man_pages.sh SOURCE_DIR VLNADDR
set -euo pipefail
src=${1:?source dir}
vlnaddr=${2:?vlnaddr}
pages=$src/packaging/man
fail() { echo "FAIL: $*" >&2; exit 1; }

# 80 columns, no hyphenation, plain text.
render() { MANWIDTH=80 MANROFFOPT=-rHY=0 MAN_KEEP_FORMATTING= man --warnings -l "$1" 2>"$work/warnings" | col -bx; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for page in "$pages"/*.1; do
  render "$page" >"$work/page"
  [ -s "$work/page" ] || fail "$(basename "$page") renders to nothing"
  if [ -s "$work/warnings" ]; then
    cat "$work/warnings" >&2
    fail "$(basename "$page"): warnings from groff"
  fi
done

# Each option is a tag at the paragraph indent: alone on its line, or
# followed by its text when the tag is short (--json Print ...).
render "$pages/sondex-scan.1" >"$work/scan"
sed -n '/^OPTIONS$/,/^JSON OUTPUT$/p' "$work/scan" >"$work/options"
for option in '--json' '--sequential' '--retry-500k' '--watch' '--trace FILE' '--port NAME' '-h, --help' '--version'; do
  grep -qE -- "^       ${option}( [A-Z].*)?\$" "$work/options" || {
    cat "$work/options" >&2
    fail "sondex-scan(1): '$option' is not an option of its own"
  }
done
# No option is swallowed into the text of another.
if grep -E -- '^              .*[a-z.] --(trace|port) [A-Z]+ [A-Z][a-z]' "$work/options"; then
  fail "sondex-scan(1): an option's tag inside another's paragraph"
fi
# No reference to a place further up that is not named.
if grep -n 'described above' "$work/scan"; then
  fail "sondex-scan(1): 'described above' instead of the section's name"
fi

# vlnaddr: the words of exit code 3 in -h and in the page, spaces aside.
squeeze() { tr -s ' \n' '  ' | sed 's/^ //; s/ $//'; }
reason=$("$vlnaddr" -h | sed -n 's/^  3  //p' | squeeze)
[ -n "$reason" ] || fail "vlnaddr -h has no exit code 3"
render "$pages/vlnaddr.1" | sed -n '/^EXIT STATUS$/,/^SEE ALSO$/p' >"$work/exit"
page_reason=$(awk '/^       3 /{on=1; sub(/^       3 +/, "")} on && /^$/{exit} on' "$work/exit" | squeeze)
[ "$page_reason" = "$reason" ] || fail "vlnaddr exit code 3: -h says '$reason', the page '$page_reason'"
echo "man pages: ok"
