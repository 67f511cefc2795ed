#!/usr/bin/env bash
# Builds the Debian package and checks it as a user would meet it: the desktop entry
# and AppStream file validate, lintian finds no error, apt-get installs it, the
# installed command gives the same JSON as the build tree's, the window opens from the
# installed path with its header image and the desktop entry's window class, and
# apt-get remove leaves none of the package's files behind but the user's data.
# Usage: scripts/check_package.sh [BUILD_DIR]   (default build/package; built if needed)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
scripts/install_deps.sh build package >&2
build="${1:-build/package}"
deb="$(scripts/package.sh "$build" | tail -n 1)"
[ -f "$deb" ] || { echo "no package was built" >&2; exit 1; }
echo "package: $deb"

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
fail() { echo "FAIL: $*" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/clearvane-package.XXXXXX")"
cleanup() {
  [ -n "${window_pid:-}" ] && kill "$window_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "== contents"
dpkg-deb -x "$deb" "$work/root"
app_id=app.clearvane.Clearvane
desktop-file-validate "$work/root/usr/share/applications/$app_id.desktop"
appstreamcli validate --no-net --pedantic "$work/root/usr/share/metainfo/$app_id.metainfo.xml" ||
  appstreamcli validate --no-net "$work/root/usr/share/metainfo/$app_id.metainfo.xml"
for size in 16 24 32 48 64 128 256; do
  [ -f "$work/root/usr/share/icons/hicolor/${size}x${size}/apps/clearvane.png" ] ||
    fail "no ${size}x${size} icon"
done
[ -f "$work/root/usr/share/icons/hicolor/scalable/apps/clearvane.svg" ] || fail "no scalable icon"
[ -f "$work/root/usr/share/man/man1/clearvane.1.gz" ] || fail "no manual page"

echo "== lintian"
lintian --fail-on error --allow-root --info "$deb"

echo "== install"
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
  "$(realpath "$deb")" >/dev/null
installed=/usr/bin/clearvane
[ -x "$installed" ] || fail "$installed is missing after the install"

echo "== command line: installed vs build tree"
ws="$work/ws"
mkdir -p "$ws/web/node_modules/pkg" "$ws/py/__pycache__" "$ws/app/dist"
echo '{}' >"$ws/web/package.json"
head -c 1500 /dev/zero >"$ws/web/node_modules/pkg/index.js"
head -c 300 /dev/zero >"$ws/py/__pycache__/m.cpython-311.pyc"
echo '{}' >"$ws/app/package.json"
head -c 700 /dev/zero >"$ws/app/dist/bundle.js"
built="$build/src/app/clearvane"
"$installed" --scan-json "$ws" >"$work/installed.json"
"$built" --scan-json "$ws" >"$work/built.json"
cmp "$work/installed.json" "$work/built.json" || fail "the installed command gives other JSON"
grep -q '"rule_key"' "$work/installed.json" || fail "the fixture gave no candidates"

echo "== window from the installed path"
export HOME="$work/home"
mkdir -p "$HOME/.clearvane"
echo '{"scan_root": "/tmp"}' >"$HOME/.clearvane/settings.json"
unset XDG_DATA_HOME XDG_CONFIG_HOME QT_QPA_PLATFORM
# No session bus: with none named, libdbus would autolaunch one (dbus-launch, from
# dbus-x11 as on most desktops) that strace follows and that outlives the window.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus"
# Deadlines: the window gets 90 s to appear; the tracer and what it traces are killed
# at 120 s if the window has not ended by then, and the whole X session at 180 s.
timeout --kill-after=10 180 xvfb-run -a -s "-screen 0 1280x900x24" bash -c '
  timeout --kill-after=5 120 strace -f -qq -e trace=openat -o "$1/open.log" "$2" &
  tracer=$!
  for _ in $(seq 1 90); do
    xwininfo -root -tree >"$1/windows.txt" 2>/dev/null || true
    if grep -q "(\"clearvane\" \"Clearvane\")" "$1/windows.txt"; then break; fi
    sleep 1
  done
  for proc in /proc/[0-9]*; do
    [ "$(readlink "$proc/exe" 2>/dev/null)" = "$2" ] && kill "${proc#/proc/}" 2>/dev/null
  done
  wait "$tracer" 2>/dev/null || true
' check "$work" "$installed" || fail "the window check did not end within its deadline"
grep -q '"Clearvane"' "$work/windows.txt" || fail "no Clearvane window appeared"
# The class (second name) must equal the desktop entry's StartupWMClass.
grep -q '("clearvane" "Clearvane")' "$work/windows.txt" ||
  fail "window class: $(grep Clearvane "$work/windows.txt" | head -n 3)"
grep -q 'StartupWMClass=Clearvane' "$work/root/usr/share/applications/$app_id.desktop" ||
  fail "the desktop entry names another window class"
grep -E 'openat\(.*"/usr/share/clearvane/assets/clearvane_logo_header.png".* = [0-9]+$' \
  "$work/open.log" >/dev/null || fail "the window did not load its header image from /usr/share"

echo "== remove"
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get remove -y -qq clearvane >/dev/null
left=()
while read -r path; do
  path="/${path#./}"
  [ -d "$path" ] && continue           # shared folders such as /usr/share/applications
  [ -e "$path" ] || [ -L "$path" ] && left+=("$path")
done < <(dpkg-deb -c "$deb" | awk '{print $NF}')
[ ${#left[@]} -eq 0 ] || fail "left behind after apt-get remove: ${left[*]}"
[ -f "$HOME/.clearvane/settings.json" ] || fail "the user's data folder was touched"
echo "Package checks passed."
