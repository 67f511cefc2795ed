#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and runs
# every test suite: the engine and desktop tests, the engine without Qt, the
# Windows cross build under Wine, and the benchmark smoke run.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
scripts/install_deps.sh test

echo "== build and test (ci preset)"
cmake --preset ci >/dev/null
cmake --build build/ci
ctest --preset ci

echo "== engine and command line without Qt"
cmake --preset nogui >/dev/null
cmake --build build/nogui
ctest --preset nogui

for extra in scripts/test_windows.sh bench/smoke.sh; do
  if [ -x "$extra" ]; then
    echo "== $extra"
    "$extra"
  fi
done
echo "All test suites passed."
