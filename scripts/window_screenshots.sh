#!/usr/bin/env bash
# Takes the pictures of the secondary windows under Xvfb:
#   scripts/window_screenshots.sh [build dir]   (default build/ci)
# Writes docs/scan_settings.png, docs/scan_settings_lists.png, docs/scan_settings_edit.png,
# docs/scan_analysis.png, docs/activity_log.png, docs/safety_center.png, docs/about.png,
# docs/keyboard_shortcuts.png and docs/support_bundle_save.png.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build/ci}"
"$here/scripts/install_deps.sh" build screenshots >/dev/null
cmake --build "$build" --target windows_screenshot_driver >/dev/null
driver="$build/tests/ui/windows_screenshot_driver"

shoot() {
  local which=$1 out=$2
  local scratch
  scratch="$(mktemp -d)"
  (
    export HOME="$scratch/home"
    mkdir -p "$HOME/Documents" "$HOME/Downloads" "$HOME/projects"
    # The save dialog starts in the working folder.
    cd "$HOME"
    xvfb-run -a -s "-screen 0 1600x1000x24" "$driver" "$which" "$out"
  )
  rm -rf "$scratch"
  echo "wrote $out"
}

shoot settings "$here/docs/scan_settings.png"
shoot settings_lists "$here/docs/scan_settings_lists.png"
shoot edit_entry "$here/docs/scan_settings_edit.png"
shoot analysis "$here/docs/scan_analysis.png"
shoot activity "$here/docs/activity_log.png"
shoot safety "$here/docs/safety_center.png"
shoot about "$here/docs/about.png"
shoot shortcuts "$here/docs/keyboard_shortcuts.png"
shoot bundle "$here/docs/support_bundle_save.png"
