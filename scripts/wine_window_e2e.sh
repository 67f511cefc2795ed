#!/usr/bin/env bash
# The Windows program's real window under Wine, Xvfb and openbox, driven with the keyboard
# and mouse as a user would: scan a workspace, Select All Low Risk, Preview, approve, answer
# the shell's prompts, then check on disk that exactly the approved items left the workspace
# and are in the Recycle Bin (the freedesktop Trash Wine maps it to) with their original
# paths, that the manifests are in %LOCALAPPDATA%\Clearvane\manifests, and that Restore
# puts every item back. Saves screenshots of the main window, the preview and the summary.
# Usage: scripts/wine_window_e2e.sh [--shots FOLDER] [CLEARVANE_EXE]
#   default program: build/windows-gui-cross/bin/clearvane.exe; WINEPREFIX as in the caller.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
shots=""
if [ "${1:-}" = "--shots" ]; then shots="$(realpath -m "$2")"; shift 2; fi
exe="$(realpath "${1:-$here/build/windows-gui-cross/bin/clearvane.exe}")"
[ -f "$exe" ] || { echo "no program at $exe" >&2; exit 1; }
. "$here/scripts/lib/wine_session.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/clearvane-winwindow.XXXXXX")"
data="$(wine_local_appdata)/Clearvane"
set_aside=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  wine_end
  x_session_end
  rm -rf "$data"
  [ -n "$set_aside" ] && mv "$set_aside" "$data"
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [ -n "$shots" ] && mkdir -p "$shots" && import -window root "$shots/failure.png" 2>/dev/null || true
  exit 1
}

# Wine's Recycle Bin is the freedesktop Trash of the data home: one of our own, on the same
# file system as the workspace so that a move is a rename.
export XDG_DATA_HOME="$work/xdg"
mkdir -p "$XDG_DATA_HOME"
# The display comes first: the first program of a Wine server starts the prefix's desktop,
# which keeps the screen it found. Started without a display (or by a server left from a
# run without one), Wine's screen is 1024x768 and the window is shown cut to that size.
main_title="Clearvane - Developer Workspace Cleanup"
preview_title="Clearvane Cleanup Preview"
restore_title="Clearvane Restore"
wine_end
x_session_start "$work"
wine_start
# A data folder someone already has in this prefix is put back afterwards.
if [ -e "$data" ]; then set_aside="$data.before-e2e-$$"; mv "$data" "$set_aside"; fi

ws="$work/ws"
mkdir -p "$ws/py/__pycache__" "$ws/tool/.pytest_cache/v" "$ws/web/node_modules/pkg" "$ws/notes"
head -c 300 /dev/zero >"$ws/py/__pycache__/m.cpython-311.pyc"
head -c 40 /dev/zero >"$ws/py/stray.pyc"
head -c 120 /dev/zero >"$ws/tool/.pytest_cache/v/lastfailed"
echo '{}' >"$ws/web/package.json"
head -c 5000 /dev/zero >"$ws/web/node_modules/pkg/index.js"
head -c 60 /dev/zero >"$ws/web/.eslintcache"
echo "keep me" >"$ws/notes/readme.txt"
low=("py/__pycache__" "tool/.pytest_cache" "web/.eslintcache")
# Bytecode outside __pycache__ and outside any project is no candidate.
kept=("web/node_modules" "web/package.json" "notes/readme.txt" "py/stray.pyc")
(cd "$ws" && find . | sort) >"$work/before.txt"

# "Recommended" shows Low Risk and Review Needed rows, so Select All Low Risk has to pick.
mkdir -p "$data"
python3 - "$data/settings.json" "$(wine_path "$ws")" <<'PY'
import json, sys
flags = ["v067_caution_default_applied", "v068_scan_mode_default_applied",
         "v071_scan_settings_simplified", "v071_scan_settings_polish_applied",
         "v071_scan_settings_clarity_applied", "v071_scan_settings_streamlined",
         "v076_quality_competitive_features", "v076_artifact_coverage_features",
         "v09107_node_modules_only_mode", "v09109_scan_mode_risk_order_applied"]
settings = {"scan_root": sys.argv[2], "scan_mode": "Recommended", "include_low": True,
            "include_review": True, "include_caution": False}
settings.update({flag: True for flag in flags})
json.dump(settings, open(sys.argv[1], "w"), indent=2)
PY

echo "== window"
(cd "$work" && exec wine "$exe" </dev/null >"$work/app.log" 2>&1) &
app_pid=$!
main="$(x_wait_window "$main_title" 180)" || fail "the main window did not appear"
# On a busy machine the window manager may map the window before it has taken its size;
# a user would then drag it to the size the window asks for.
x_wait_size "$main" 1280 720 30 || { xdotool windowsize "$main" 1536 940; x_wait_size "$main" 1280 720 30; } ||
  fail "the main window did not take its size"
x_focus "$main"

events="$data/logs/clearvane_events.jsonl"
wait_event() {  # wait_event TYPE COUNT SECONDS
  local deadline=$((SECONDS + $3))
  while [ "$SECONDS" -lt "$deadline" ]; do
    local count
    count="$(grep -c "\"event_type\": *\"$1\"" "$events" 2>/dev/null || true)"
    [ "${count:-0}" -ge "$2" ] && return 0
    sleep 0.5
  done
  return 1
}

echo "== scan, Select All Low Risk, preview"
# "Scan workspace" is the one button in the accent colour before anything is ticked. A click
# that comes while the window is still settling is lost, so a user would click again.
for attempt in 1 2 3; do
  x_click_button "$main" '#2563eb' || fail "no \"Scan workspace\" button was found"
  wait_event scan 1 40 && break
  [ "$attempt" -lt 3 ] || fail "no scan was logged"
done
sleep 1
# Into the results table (its empty part below the rows), where the shortcuts apply.
x_click_at "$main" 50 70
xdotool key ctrl+l
sleep 1
[ -n "$shots" ] && mkdir -p "$shots" && x_shot_window "$main" "$shots/windows_main.png"
xdotool key ctrl+p
preview="$(x_wait_window "$preview_title" 60)" || fail "the preview did not open"
x_focus "$preview"
sleep 1
[ -n "$shots" ] && x_shot_window "$preview" "$shots/windows_preview.png"

echo "== approve; answer the shell's prompts"
x_click_button "$preview" 1 || fail "the preview's buttons were not found"
# Wine asks once per request before recycling; Return answers "Yes", as a user would.
prompts=0
deadline=$((SECONDS + 180))
complete=""
while [ "$SECONDS" -lt "$deadline" ]; do
  complete="$(xdotool search --onlyvisible --name '^Cleanup complete$' 2>/dev/null | head -n 1)" || true
  [ -n "$complete" ] && break
  for prompt in $(xdotool search --onlyvisible --name '^Confirm' 2>/dev/null); do
    x_focus "$prompt"
    xdotool key Return
    prompts=$((prompts + 1))
    sleep 0.5
  done
  sleep 0.5
done
[ -n "$complete" ] || fail "the cleanup summary did not appear (answered $prompts prompts)"
echo "answered $prompts shell prompt(s)"
sleep 1
[ -n "$shots" ] && x_shot_window "$complete" "$shots/windows_complete.png"

echo "== checks on disk"
for item in "${low[@]}"; do
  [ ! -e "$ws/$item" ] || fail "$item is still in the workspace"
done
for item in "${kept[@]}"; do
  [ -e "$ws/$item" ] || fail "$item left the workspace but was not approved"
done
# Every approved item is in the Trash once, recorded with its original path.
python3 - "$XDG_DATA_HOME/Trash" "$ws" "${low[@]}" <<'PY' || fail "the Trash does not hold the approved items"
import os, sys, urllib.parse
trash, ws, items = sys.argv[1], sys.argv[2], sys.argv[3:]
recorded = {}
for name in os.listdir(os.path.join(trash, "info")):
    for line in open(os.path.join(trash, "info", name), encoding="utf-8"):
        if line.startswith("Path="):
            recorded[urllib.parse.unquote(line[5:].strip())] = name[: -len(".trashinfo")]
for item in items:
    original = os.path.join(ws, item)
    if original not in recorded:
        sys.exit(f"no Trash entry for {original}; entries: {sorted(recorded)}")
    if not os.path.lexists(os.path.join(trash, "files", recorded[original])):
        sys.exit(f"the Trash entry of {original} has no file")
if len(recorded) != len(items):
    sys.exit(f"{len(recorded)} Trash entries for {len(items)} approved items")
PY
manifest="$(ls "$data/manifests"/cleanup_*.json 2>/dev/null | head -n 1)"
[ -n "$manifest" ] || fail "no cleanup manifest in %LOCALAPPDATA%\\Clearvane\\manifests"
ls "$data/manifests"/cleanup_*.csv >/dev/null 2>&1 || fail "no CSV manifest"
python3 - "$manifest" "${#low[@]}" <<'PY' || fail "the manifest does not record the moves"
import json, sys
doc = json.load(open(sys.argv[1], encoding="utf-8"))
text = json.dumps(doc)
moved = text.count('"moved"')
if moved < int(sys.argv[2]):
    sys.exit(f"{moved} moved records in the manifest for {sys.argv[2]} items")
PY

echo "== restore"
x_focus "$complete"
# The summary opens with Close focused; "Restore items..." is the button before it.
xdotool key shift+Tab space
restore="$(x_wait_window "$restore_title" 60)" || fail "the restore window did not open"
x_focus "$restore"
sleep 2
# Its buttons end with "Restore approved items" and Close.
x_click_button "$restore" 2 || fail "the restore window's buttons were not found"
wait_event restore 1 120 || fail "no restore was logged"
sleep 1
[ -n "$shots" ] && x_shot_window "$restore" "$shots/windows_restore.png"
(cd "$ws" && find . | sort) >"$work/after.txt"
diff "$work/before.txt" "$work/after.txt" || fail "the workspace is not as it was before the cleanup"
left="$(ls -A "$XDG_DATA_HOME/Trash/files")"
[ -z "$left" ] || fail "still in the Trash after the restore: $left"
ls "$data/manifests"/restore_*.json >/dev/null 2>&1 || fail "no restore manifest"

echo "Windows window checks passed (cleanup of ${#low[@]} items and their restore)."
