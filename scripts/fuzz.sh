#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, address and undefined-behaviour sanitizers) and
# runs each one, two at a time, from its seed corpus in tests/fuzz/corpus/.
# Usage: scripts/fuzz.sh [--smoke | SECONDS] [TARGET...]
#   --smoke   30 seconds per target (what CI runs); SECONDS sets another duration.
# New inputs go to build/fuzz/corpus/<target>, never into the committed seeds. A crash or
# a violated property stops the run with the input saved under build/fuzz/artifacts/.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
scripts/install_deps.sh build fuzz

seconds=30
if [ "${1:-}" = "--smoke" ]; then shift; elif [[ "${1:-}" =~ ^[0-9]+$ ]]; then seconds="$1"; shift; fi
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(fuzz_settings fuzz_activity_log fuzz_user_lists fuzz_path_text fuzz_manifest_csv fuzz_update_manifest)
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

out="$here/build/fuzz"
mkdir -p "$out/artifacts" "$out/logs"
run_one() {
  local target="$1" seconds="$2" out="$3" here="$4"
  mkdir -p "$out/corpus/$target"
  if "$out/tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len=65536 -print_final_stats=1 -artifact_prefix="$out/artifacts/$target-" \
      "$out/corpus/$target" "$here/tests/fuzz/corpus/$target" >"$out/logs/$target.log" 2>&1; then
    echo "$target: $(grep -a 'stat::number_of_executed_units' "$out/logs/$target.log" | awk '{print $2}') executions, no failure"
  else
    echo "$target: FAILED (log build/fuzz/logs/$target.log)" >&2
    grep -a -m 3 -E 'property violated|ERROR: |SUMMARY' "$out/logs/$target.log" >&2 || true
    return 1
  fi
}
export -f run_one
printf '%s\n' "${targets[@]}" | xargs -P 2 -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$out" "$here"
