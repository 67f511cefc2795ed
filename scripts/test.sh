#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and runs
# every test suite: the engine and desktop tests, the engine without Qt, the
# address/undefined-behaviour and thread sanitizer builds, the fuzz smoke runs,
# the Windows cross build under Wine, the benchmark smoke run and the Debian
# package check. Prints the time of each step at the end.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

step_names=()
step_secs=()
step() {
  local name="$1"
  shift
  echo "== $name"
  local start=$SECONDS
  "$@"
  step_names+=("$name")
  step_secs+=($((SECONDS - start)))
}
report_times() {
  echo "== step times"
  local i
  for i in "${!step_names[@]}"; do
    printf '  %-44s %4d:%02d\n' "${step_names[$i]}" $((step_secs[i] / 60)) $((step_secs[i] % 60))
  done
  printf '  %-44s %4d:%02d\n' "total" $((SECONDS / 60)) $((SECONDS % 60))
}
trap 'status=$?; report_times; exit $status' EXIT

install() { scripts/install_deps.sh test windows bench package fuzz; }

check_programs() {
  scripts/check_tools.py
  # The check must notice a package that install_deps.sh stops installing.
  if scripts/check_tools.py --without wine >/dev/null 2>&1; then
    echo "the program check did not notice that wine is no longer installed" >&2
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
# sizing pool with cancellation, the cleanup worker, concurrent log appends.
tsan() {
  cmake --preset tsan >/dev/null
  cmake --build --preset tsan
  ctest --preset tsan
}

step "install missing packages" install
step "program check" check_programs
step "build and test (ci preset)" preset ci
step "engine and command line without Qt" preset nogui
step "address and undefined-behaviour sanitizers" preset asan
step "thread sanitizer (threaded engine suites)" tsan
for extra in scripts/fuzz.sh scripts/test_windows.sh bench/smoke.sh scripts/check_package.sh; do
  if [ -x "$extra" ]; then
    case "$extra" in
      scripts/fuzz.sh) step "fuzz smoke runs" "$extra" --smoke ;;
      scripts/check_package.sh) step "Debian package" "$extra" ;;
      *) step "$extra" "$extra" ;;
    esac
  fi
done
echo "All test suites passed."
