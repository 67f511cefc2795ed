#!/usr/bin/env bash
# Builds the Windows zip and installer (scripts/package_windows.sh) and checks the installer
# under Wine as a user meets it: a silent install per user and one for every user, the
# Start menu entry and the "Apps & features" entry, the installed clearvane.exe --scan-json
# against the build's, the window from the installed folder with Qt and its plugins loaded
# from there, then a silent uninstall that leaves nothing of the program but the user's
# data folder. Usage: scripts/check_package_windows.sh [BUILD_FOLDER]; WINEPREFIX as usual.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
scripts/install_deps.sh build windows >&2
build="${1:-build/windows-gui-cross}"
mapfile -t packages < <(scripts/package_windows.sh "$build" | tail -n 2)
zip="${packages[0]}" setup="${packages[1]}"
[ -f "$zip" ] && [ -f "$setup" ] || { echo "the packages were not built" >&2; exit 1; }
. scripts/lib/wine_session.sh

work="$(mktemp -d "${TMPDIR:-/tmp}/clearvane-winpackage.XXXXXX")"
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  wine_end
  x_session_end
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
wine_start

echo "== portable zip"
python3 - "$zip" <<'PY' || fail "the zip's layout"
import sys, zipfile
names = zipfile.ZipFile(sys.argv[1]).namelist()
top = names[0].split("/")[0]
for needed in ["clearvane.exe", "clearvane_desktop.dll", "Qt6Widgets.dll", "qt.conf",
               "platforms/qwindows.dll", "styles/qwindowsvistastyle.dll", "tls/qschannelbackend.dll",
               "libwinpthread-1.dll", "fonts/OpenSans-Regular.ttf", "assets/clearvane_icon.ico",
               "LICENSE-THIRD-PARTY.txt", "licenses/LGPL-3.txt"]:
    if f"{top}/{needed}" not in names:
        sys.exit(f"{needed} is not in the zip")
if any(not n.startswith(top + "/") for n in names):
    sys.exit("the zip has files outside its one folder")
PY

ws="$work/ws"
mkdir -p "$ws/web/node_modules/pkg" "$ws/py/__pycache__"
echo '{}' >"$ws/web/package.json"
head -c 1500 /dev/zero >"$ws/web/node_modules/pkg/index.js"
head -c 300 /dev/zero >"$ws/py/__pycache__/m.cpython-311.pyc"
(cd "$work" && timeout 120 wine "$here/$build/bin/clearvane.exe" --scan-json ws </dev/null) |
  tr -d '\r' >"$work/built.json"
grep -q '"rule_key"' "$work/built.json" || fail "the build's command line found nothing"

drive_c="$WINEPREFIX/drive_c"
data="$(wine_local_appdata)/Clearvane"
# Everything below drive_c but the temporary folders, which Wine and installers churn.
snapshot() { (cd "$drive_c" && find . -path '*/Temp' -prune -o -print | sort) >"$1"; }
uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\Clearvane'

check_mode() {  # check_mode CurrentUser|AllUsers
  local mode="$1" folder root menu
  if [ "$mode" = CurrentUser ]; then
    folder="$(wine_local_appdata)/Programs/Clearvane"; root=HKCU
    menu="$(wine_user_dir)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Clearvane.lnk"
  else
    folder="$drive_c/Program Files/Clearvane"; root=HKLM
    menu="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Clearvane.lnk"
  fi
  echo "== silent install (/$mode)"
  snapshot "$work/before.txt"
  timeout 300 wine "$setup" /S "/$mode" </dev/null >/dev/null 2>&1 || fail "the installer failed"
  wine_wait 180 || true
  [ -f "$folder/clearvane.exe" ] || fail "no clearvane.exe in $folder"
  [ -f "$folder/uninstall.exe" ] || fail "no uninstaller in $folder"
  [ -f "$menu" ] || fail "no Start menu entry at $menu"
  timeout 60 wine reg query "$root\\$uninstall_key" </dev/null >"$work/reg.txt" 2>/dev/null ||
    fail "no \"Apps & features\" entry under $root"
  tr -d '\r' <"$work/reg.txt" >"$work/reg.clean"
  local values=("DisplayName.*Clearvane" "DisplayVersion.*[0-9]" "Publisher.*Orvell"
                "UninstallString.*uninstall.exe" "QuietUninstallString.*/S"
                "DisplayIcon.*clearvane.exe")
  for value in "${values[@]}"; do
    grep -Eq "$value" "$work/reg.clean" || fail "the uninstall entry lacks $value"
  done

  echo "== installed command line"
  (cd "$work" && timeout 120 wine "$folder/clearvane.exe" --scan-json ws </dev/null) |
    tr -d '\r' >"$work/installed.json"
  cmp "$work/built.json" "$work/installed.json" || fail "the installed program gives other JSON"

  if [ "$mode" = CurrentUser ]; then
    echo "== window from the installed folder"
    x_session_start "$work"
    (cd "$work" && WINEDEBUG=+loaddll exec wine "$folder/clearvane.exe" </dev/null \
      >/dev/null 2>"$work/loaddll.log") &
    app_pid=$!
    local title="Clearvane - Developer Workspace Cleanup"
    window="$(x_wait_window "$title" 180)" ||
      fail "the installed program showed no window"
    sleep 2
    # Closed as a user closes it (Alt+F4 through the window manager); closing saves the
    # settings, so the data folder exists when the uninstaller runs.
    x_focus "$window"
    xdotool key alt+F4
    timeout 60 tail --pid="$app_pid" -f /dev/null || kill "$app_pid" 2>/dev/null || true
    app_pid=""
    x_session_end
    local windows_folder
    windows_folder="$(timeout 30 winepath -w "$folder" 2>/dev/null | tr -d '\r' | tr '[:upper:]' '[:lower:]')"
    for dll in qt6core.dll qt6widgets.dll qwindows.dll qwindowsvistastyle.dll libstdc++-6.dll clearvane_desktop.dll; do
      grep -i "Loaded L\"[^\"]*\\\\$dll\"" "$work/loaddll.log" >"$work/loaded.txt" ||
        fail "$dll was not loaded"
      tr '[:upper:]' '[:lower:]' <"$work/loaded.txt" | sed 's/\\\\/\\/g' | grep -Fq "\"$windows_folder\\" ||
        fail "$dll was loaded from elsewhere: $(cat "$work/loaded.txt")"
    done
    [ -f "$data/settings.json" ] || fail "the window did not save its settings"
  fi

  echo "== silent uninstall"
  timeout 300 wine "$folder/uninstall.exe" "/$mode" /S </dev/null >/dev/null 2>&1 || fail "the uninstaller failed"
  wine_wait 180 || true
  [ ! -e "$folder" ] || fail "left behind: $(find "$folder" | head -n 5)"
  [ ! -e "$menu" ] || fail "the Start menu entry is left"
  if timeout 60 wine reg query "$root\\$uninstall_key" </dev/null >/dev/null 2>&1; then
    fail "the \"Apps & features\" entry is left"
  fi
  snapshot "$work/after.txt"
  # The user's data folder stays, and so does Windows' own folder for per-user programs
  # (%LOCALAPPDATA%\Programs, made on first use); nothing else may differ.
  diff "$work/before.txt" "$work/after.txt" | grep '^[<>]' | grep -v "AppData/Local/Clearvane" |
    grep -v "^> ./users/[^/]*/AppData/Local/Programs\$" >"$work/changed.txt" || true
  [ ! -s "$work/changed.txt" ] || fail "the install and uninstall changed: $(head -n 10 "$work/changed.txt")"
}

check_mode CurrentUser
[ -f "$data/settings.json" ] || fail "the uninstaller removed the user's data folder"
check_mode AllUsers
echo "Windows package checks passed (zip layout; install, run and uninstall per user and for every user)."
