#!/usr/bin/env bash
# scripts/fuzz with a target it does not know: exit 2 before building
# anything, and a message that names every target there is.
#   unknown_target.sh SOURCE_DIR TARGET...
set -uo pipefail
root=$1
shift
out=$("$root"/scripts/fuzz 1 no_such_target 2>&1)
rc=$?
echo "$out"
[ "$rc" -eq 2 ] || { echo "exit code $rc, not 2"; exit 1; }
[[ $out == "scripts/fuzz: unknown target 'no_such_target' (known: "* ]] || { echo "no 'unknown target' line"; exit 1; }
for t in "$@"; do
  [[ $out == *" $t"[\ \)]* ]] || { echo "target $t not named"; exit 1; }
done
