#!/usr/bin/env bash
# docs/cheatsheet.md is what scripts/cheatsheet.py makes from the headers;
# and the check does fail, naming the command, on a copy of the headers where
# a public header gained a function that the cheatsheet lacks.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

python3 "$root/scripts/cheatsheet.py" --check || fail "docs/cheatsheet.md is out of date"

# A copy of the public headers: the check passes on it as on the repository.
(cd "$root" && python3 - "$work" <<'PY'
import os, re, shutil, sys
seen, todo = set(), ["kitewire.h"]
while todo:
    header = todo.pop()
    if header in seen or not os.path.isfile(header):
        continue
    seen.add(header)
    os.makedirs(os.path.join(sys.argv[1], os.path.dirname(header)), exist_ok=True)
    shutil.copy(header, os.path.join(sys.argv[1], header))
    todo += re.findall(r'#include "([^"]+)"', open(header).read())
PY
)
python3 "$root/scripts/cheatsheet.py" --check --headers "$work" >/dev/null || fail "a copy of the headers does not match"

# A function added to a public header, the cheatsheet left as it was.
printf '\n// Turns the sketch inside out.\nKW_API void kwInvertSketch(int times);\n' >>"$work/graphics/kwgraphics.h"
set +e
output=$(python3 "$root/scripts/cheatsheet.py" --check --headers "$work")
status=$?
set -e
[ $status -eq 1 ] || fail "a header changed without the cheatsheet passed (status $status)"
grep -q '^+- `void kwInvertSketch(int times)`: Turns the sketch inside out.$' <<<"$output" ||
  fail "the difference does not show the new function: $output"
grep -q 'run `python3 scripts/cheatsheet.py --write`' <<<"$output" || fail "no command to regenerate: $output"
echo "cheatsheet: up to date; a header changed without it fails the check"
