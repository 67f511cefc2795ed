#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and runs
# every test suite: the engine and desktop tests, the engine without Qt, the
# Windows cross build under Wine, and the benchmark smoke run.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
scripts/install_deps.sh test windows bench

echo "== programs the scripts call come from packages install_deps.sh installs"
scripts/check_tools.py
# The check must notice a package that install_deps.sh stops installing.
if scripts/check_tools.py --without wine >/dev/null 2>&1; then
  echo "the program check did not notice that wine is no longer installed" >&2
  exit 1
fi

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
