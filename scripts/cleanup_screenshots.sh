#!/usr/bin/env bash
# Takes the pictures of the cleanup preview, progress and completion windows, of the activity
# log after a cleanup and of the restore window before and after a restore under Xvfb:
#   scripts/cleanup_screenshots.sh [build dir] [stages]   (default build/ci, every stage)
# Writes docs/cleanup_preview.png, docs/cleanup_preview_long_path.png,
# docs/cleanup_progress.png, docs/cleanup_complete.png, docs/activity_log_after_cleanup.png,
# docs/restore.png and docs/restore_done.png.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build/ci}"
"$here/scripts/install_deps.sh" build screenshots
cmake --build "$build" --target cleanup_screenshot_driver >/dev/null
driver="$build/tests/ui/cleanup_screenshot_driver"

shoot() {
  local stage=$1 wait_s=$2 out=$3 screen=${4:-1920x1080x24}
  # A short, fixed path so the pictures read like a real workspace.
  local scratch=/tmp/clearvane-demo
  rm -rf "$scratch"
  mkdir -p "$scratch"
  local ws="$scratch/projects"
  mkdir -p "$ws/web-app/src" "$ws/web-app/node_modules/react" "$ws/web-app/dist" \
           "$ws/web-app/.jest-cache" "$ws/api/src" "$ws/api/__pycache__" "$ws/api/.pytest_cache/v" \
           "$ws/api/.mypy_cache/3.11" "$ws/docs-site/.jest-cache" "$ws/home"
  echo '{"name": "web-app"}' > "$ws/web-app/package.json"
  echo 'export {};' > "$ws/web-app/src/index.js"
  head -c 180000 /dev/zero > "$ws/web-app/node_modules/react/index.js"
  head -c 52000 /dev/zero > "$ws/web-app/dist/main.js"
  head -c 24000 /dev/zero > "$ws/web-app/.jest-cache/haste-map"
  echo '[]' > "$ws/web-app/.eslintcache"
  printf '[project]\nname = "api"\n' > "$ws/api/pyproject.toml"
  echo 'print(1)' > "$ws/api/src/main.py"
  head -c 9000 /dev/zero > "$ws/api/__pycache__/main.cpython-311.pyc"
  head -c 400 /dev/zero > "$ws/api/.pytest_cache/v/nodeids"
  head -c 70000 /dev/zero > "$ws/api/.mypy_cache/3.11/cache.json"
  echo '{"name": "docs-site"}' > "$ws/docs-site/package.json"
  head -c 12000 /dev/zero > "$ws/docs-site/.jest-cache/map"
  rmdir "$ws/home"
  if [ "$stage" = preview_long ]; then
    # A project nested deep enough that its cache's path wraps in the dry-run detail.
    local deep="$ws/analytics-platform/services/ingestion-pipeline/workers/batch-normalisation"
    deep="$deep/legacy-adapters/vendor-integrations/regional-exchange-feeds/settlement-reconciliation"
    mkdir -p "$deep/src" "$deep/__pycache__"
    printf '[project]\nname = "settlement"\n' > "$deep/pyproject.toml"
    echo 'print(1)' > "$deep/src/main.py"
    head -c 15000 /dev/zero > "$deep/__pycache__/reconcile.cpython-311.pyc"
  fi
  (
    export HOME="$scratch/home" XDG_DATA_HOME="$scratch/home/.local/share"
    mkdir -p "$HOME"
    # A window manager, when installed (openbox), gives the windows their title bars.
    xvfb-run -a -s "-screen 0 $screen" bash -c "
      if command -v openbox >/dev/null; then openbox >/dev/null 2>&1 & sleep 1; fi
      '$driver' '$ws' $stage $((wait_s + 4)) &
      sleep $wait_s
      import -window root '$out'
      wait \$!
    "
  )
  rm -rf "$scratch"
  echo "wrote $out"
}

for stage in ${2:-preview preview_long progress complete activity restore restored}; do
  case $stage in
    preview) shoot preview 5 "$here/docs/cleanup_preview.png" ;;
    preview_long) shoot preview_long 5 "$here/docs/cleanup_preview_long_path.png" ;;
    progress) shoot progress 6 "$here/docs/cleanup_progress.png" ;;
    complete) shoot complete 6 "$here/docs/cleanup_complete.png" ;;
    activity) shoot activity 7 "$here/docs/activity_log_after_cleanup.png" ;;
    restore) shoot restore 8 "$here/docs/restore.png" 1600x1000x24 ;;
    restored) shoot restored 10 "$here/docs/restore_done.png" 1600x1000x24 ;;
    *) echo "unknown stage: $stage" >&2; exit 2 ;;
  esac
done
