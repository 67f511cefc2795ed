#!/usr/bin/env bash
# Benchmark smoke run for CI: builds the command line, generates the small workspace in
# a temporary folder and checks one scan against its ground truth. Not timed, so the
# engine-only build serves (scripts/test.sh has just built it; bench/run times the
# release build).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
scripts/install_deps.sh build bench

cmake --preset nogui >/dev/null
cmake --build build/nogui --target clearvane -j2

tmp="$(mktemp -d "${TMPDIR:-/tmp}/clearvane-bench-smoke.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT
python3 bench/make_workspace small --out "$tmp/small"
build/nogui/src/app/clearvane --scan-json "$tmp/small/ws" >"$tmp/scan.json"
python3 bench/truth_check.py "$tmp/small/truth.json" "$tmp/scan.json" "$tmp/small/ws"
# The same bytes whatever the number of threads.
for threads in 1 2 3; do
  CLEARVANE_SCAN_THREADS=$threads build/nogui/src/app/clearvane --scan-json "$tmp/small/ws" |
    cmp -s - "$tmp/scan.json" || { echo "output with $threads thread(s) differs" >&2; exit 1; }
done
echo "same output with 1, 2 and 3 threads"
# With --details too (what each candidate frees, its project's last change).
build/nogui/src/app/clearvane --scan-json --details "$tmp/small/ws" >"$tmp/details.json"
for threads in 1 2 3; do
  CLEARVANE_SCAN_THREADS=$threads build/nogui/src/app/clearvane --scan-json --details \
    "$tmp/small/ws" | cmp -s - "$tmp/details.json" ||
    { echo "--details output with $threads thread(s) differs" >&2; exit 1; }
done
echo "same --details output with 1, 2 and 3 threads"
