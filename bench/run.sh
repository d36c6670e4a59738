#!/bin/sh
# Times `tessary text` on a generated 1,000-page document pair that differs
# in one word of page 500.  Builds the release preset first.
#
# Usage: bench/run.sh [PAGES]; TESSARY_CLI names another program to time.
set -eu

pages=${1:-1000}
top=$(cd "$(dirname "$0")/.." && pwd)
work=${TMPDIR:-/tmp}/tessary-bench
cli=${TESSARY_CLI:-$top/build/release/cli/tessary}

cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
if [ ! -x "$cli" ]; then
    echo "run.sh: the tessary program was not built ($cli)" >&2
    exit 2
fi

/usr/bin/python3 "$top/bench/make_inputs.py" "$work" "$pages"
ls -l "$work/a.pdf" "$work/b.pdf"

# The pair differs, so the program exits with 1; anything else is trouble.
status=0
/usr/bin/time -v "$cli" text --json "$work/a.pdf" "$work/b.pdf" >"$work/report.json" 2>"$work/time.txt" || status=$?
if [ "$status" -ne 1 ]; then
    cat "$work/time.txt" >&2
    echo "run.sh: tessary text exited with $status, expected 1" >&2
    exit 2
fi
grep -E 'Elapsed|Maximum resident|User time|System time' "$work/time.txt"
echo "report: $(wc -c <"$work/report.json") bytes"
