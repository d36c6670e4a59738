#!/bin/sh
# The benchmark: builds the release preset (with the threads program) and
# the floor program, installs the peers from Debian's packages when they are
# missing, writes the inputs and prints the table of tessary compare, text
# and visual against the peers and the floor, of calls from one thread
# against eight, and of tessary batch with one thread against eight
# (bench/measure.py).
#
# Usage: bench/run.sh [RUNS]; TESSARY_CLI names another program to time,
# TESSARY_BASELINE a build to time beside it (measure.py).
set -eu

runs=${1:-5}
top=$(cd "$(dirname "$0")/.." && pwd)
work=${TMPDIR:-/tmp}/tessary-bench
inputs=$work/inputs
build=$top/build/release
cli=${TESSARY_CLI:-$build/cli/tessary}
threads=$build/bench/threads

cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
for program in "$cli" "$threads"; do
    if [ ! -x "$program" ]; then
        echo "run.sh: $program was not built" >&2
        exit 2
    fi
done

# The floor reads the library's object index, so it links the static core.
mkdir -p "$build/bench"
floor=$build/bench/floor
if [ ! -x "$floor" ] || [ "$top/bench/floor.cpp" -nt "$floor" ] || [ "$build/libtessary_core.a" -nt "$floor" ]; then
    c++ -std=c++20 -O2 -I"$top/src" -I"$top/include" "$top/bench/floor.cpp" "$build/libtessary_core.a" -lz \
        -o "$floor"
fi

# The peers: comparepdf, and pdftotext followed by diff; /usr/bin/time
# reports the peak memory.
if ! command -v comparepdf >/dev/null 2>&1 || ! command -v pdftotext >/dev/null 2>&1 || [ ! -x /usr/bin/time ]; then
    sudo=""
    [ "$(id -u)" = 0 ] || sudo=sudo
    $sudo apt-get update -qq >/dev/null
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq comparepdf poppler-utils time >/dev/null ||
        echo "run.sh: the peers could not be installed; their rows are left out" >&2
fi
[ -x /usr/bin/time ] || {
    echo "run.sh: /usr/bin/time is needed (Debian package time)" >&2
    exit 2
}

# The batch folders are written last.
last=$inputs/batch/B/g9/p0999.pdf
if [ ! -f "$last" ] || [ "$top/bench/make_inputs.py" -nt "$last" ]; then
    /usr/bin/python3 "$top/bench/make_inputs.py" "$inputs"
fi
# The forms of 1,000 and 10,000 fields, each with one value changed.
if [ ! -f "$inputs/fields-10000-value.pdf" ] || [ "$top/bench/make_fields.py" -nt "$inputs/fields-10000-value.pdf" ]; then
    /usr/bin/python3 "$top/bench/make_fields.py" "$inputs"
fi
# Encrypted copies of the report (qpdf, empty user password) for the
# decryption rows; without qpdf those rows are left out.
if command -v qpdf >/dev/null 2>&1; then
    for name in report report-word; do
        [ "$inputs/$name-aes256.pdf" -nt "$inputs/$name.pdf" ] ||
            qpdf --encrypt "" owner 256 -- "$inputs/$name.pdf" "$inputs/$name-aes256.pdf"
        [ "$inputs/$name-rc4.pdf" -nt "$inputs/$name.pdf" ] ||
            qpdf --allow-weak-crypto --encrypt "" owner 128 --use-aes=n -- "$inputs/$name.pdf" "$inputs/$name-rc4.pdf"
    done
else
    echo "run.sh: qpdf not installed; the decryption rows are left out" >&2
fi
ls -l "$inputs"
# The outputs on these pairs are those recorded (bench/outputs.tsv): a
# faster path must not change a result.
/usr/bin/python3 "$top/tests/golden/outputs.py" check "$cli" "$top/bench/outputs.tsv" "$inputs"
/usr/bin/python3 "$top/bench/measure.py" "$inputs" "$work" "$cli" "$floor" "$threads" "$runs"
