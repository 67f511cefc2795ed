#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and runs
# every test suite: the engine and desktop tests, the engine without Qt, the
# address/undefined-behaviour and thread sanitizer builds, the fuzz smoke runs,
# the Windows cross build with its suites under Wine, the Windows window driven
# under Wine, the Windows installer, the benchmark smoke run and the Debian
# package check. Prints the time of each step at the end.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

# `scripts/test.sh --step FUNCTION ARGS...` runs one step's function; the steps below
# start themselves that way under `timeout`, so that no step can wait for ever and
# whatever a step leaves running is killed with it.
if [ "${1:-}" = "--step" ]; then
  stepping=1
else
  stepping=0
fi

step_names=()
step_secs=()
step() {  # step NAME MINUTES FUNCTION-OR-SCRIPT ARGS...
  local name="$1" minutes="$2"
  shift 2
  echo "== $name"
  local start=$SECONDS status=0
  if declare -F "$1" >/dev/null; then
    timeout --kill-after=30 "$((minutes * 60))" "$0" --step "$@" || status=$?
  else
    timeout --kill-after=30 "$((minutes * 60))" "$@" || status=$?
  fi
  step_names+=("$name")
  step_secs+=($((SECONDS - start)))
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "step \"$name\" did not finish within $minutes minutes" >&2
  fi
  return "$status"
}
report_times() {
  echo "== step times"
  local i
  for i in "${!step_names[@]}"; do
    printf '  %-44s %4d:%02d\n' "${step_names[$i]}" $((step_secs[i] / 60)) $((step_secs[i] % 60))
  done
  printf '  %-44s %4d:%02d\n' "total" $((SECONDS / 60)) $((SECONDS % 60))
}

# Every group that a script checked by check_programs needs; check_tools.py reads the
# groups from this line.
install() { scripts/install_deps.sh test windows bench package fuzz screenshots; }

check_programs() {
  scripts/check_tools.py
  # The check must judge by what the test command installs, not by what is installed
  # here: without a package or a whole group it must fail.
  if scripts/check_tools.py --without wine >/dev/null 2>&1; then
    echo "the program check did not notice that wine is no longer installed" >&2
    return 1
  fi
  # gdu, which bench/run calls, comes only from the bench group.
  if scripts/check_tools.py --groups test windows package fuzz screenshots >/dev/null 2>&1; then
    echo "the program check did not notice that the bench group is not installed" >&2
    return 1
  fi
}

preset() {  # configure, build and test one preset
  local name="$1"
  cmake --preset "$name" >/dev/null
  cmake --build "build/$name"
  ctest --preset "$name"
}

# The thread sanitizer needs only the suites whose code runs threads: the walk and its
# sizing pool with cancellation, the cleanup worker, concurrent log appends, and the desktop
# controllers whose workers report to the window (built with Qt Core only).
tsan() {
  cmake --preset tsan >/dev/null
  cmake --build --preset tsan
  ctest --preset tsan
}

if [ "$stepping" -eq 1 ]; then
  shift
  "$@"
  exit
fi

trap 'status=$?; report_times; exit $status' EXIT
# Minutes are deadlines far above a fresh machine's times, not estimates.
step "install missing packages" 30 install
step "program check" 10 check_programs
step "build and test (ci preset)" 40 preset ci
step "engine and command line without Qt" 20 preset nogui
step "address and undefined-behaviour sanitizers" 40 preset asan
step "thread sanitizer (threaded engine suites and desktop controllers)" 30 tsan
step "fuzz smoke runs" 20 scripts/fuzz.sh --smoke
step "scripts/test_windows.sh" 60 scripts/test_windows.sh
step "Windows window under Wine" 15 scripts/wine_window_e2e.sh --shots build/windows-shots
step "Windows zip and installer under Wine" 25 scripts/check_package_windows.sh
step "bench/smoke.sh" 15 bench/smoke.sh
step "Debian package" 30 scripts/check_package.sh
echo "All test suites passed."
