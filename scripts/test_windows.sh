#!/usr/bin/env bash
# Cross-builds the whole Windows program with mingw-w64 and Qt for Windows (the
# windows-gui-cross preset: engine, command line, window and every test suite), runs the
# engine and desktop suites under Wine (the window's tests with Qt's offscreen platform),
# and compares the command-line JSON of a fixture with the Linux build's. Installs the
# cross compiler and Wine when missing. WINEPREFIX chooses the Wine prefix (default ~/.wine).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
scripts/install_deps.sh build windows

# No display: Wine's confirmation dialogs can never appear and wait for a click.
unset DISPLAY WAYLAND_DISPLAY
. scripts/lib/wine_session.sh

echo "== windows-gui-cross build"
cmake --preset windows-gui-cross >/dev/null
timeout 3000 cmake --build --preset windows-gui-cross
# The server starts after the build: it ends two minutes after its last process, so one
# started before a long build is gone when the tests begin, and each test would then start
# its own server while the one before may still be shutting down (a test that printed
# nothing at all, or "recvmsg: Connection reset by peer").
echo "== Wine prefix $WINEPREFIX"
wine_start
trap wine_end EXIT
echo "== windows-gui-cross tests under Wine"
timeout 1800 ctest --preset windows-gui-cross

echo "== command line under Wine"
exe="$here/build/windows-gui-cross/bin/clearvane.exe"
# The Linux command line to compare with; CLEARVANE_HOST_CLI names a prebuilt one.
linux_cli="${CLEARVANE_HOST_CLI:-}"
[ -n "$linux_cli" ] || for candidate in build/nogui/src/app/clearvane build/ci/src/app/clearvane; do
  if [ -x "$candidate" ]; then linux_cli="$here/$candidate"; break; fi
done
if [ -z "$linux_cli" ]; then
  cmake --preset nogui >/dev/null
  cmake --build build/nogui --target clearvane
  linux_cli="$here/build/nogui/src/app/clearvane"
fi

work="$(mktemp -d /tmp/clearvane-wincli.XXXXXX)"
# Wine's server and services end with this script rather than minutes later.
trap 'wine_end; rm -rf "$work"' EXIT
run_wine() { (cd "$work" && timeout 120 wine "$exe" "$@" </dev/null); }
fail() { echo "FAIL: $*" >&2; exit 1; }

# Fixture: distinct sizes so that the order never depends on the listing order.
ws="$work/ws"
mkdir -p "$ws/web/node_modules/pkg" "$ws/py/__pycache__" "$ws/$(printf 'caf\xc3\xa9')/__pycache__" \
  "$ws/app/dist" "$ws/linked-target/node_modules"
echo '{}' >"$ws/web/package.json"
head -c 1200 /dev/zero >"$ws/web/node_modules/pkg/index.js"
head -c 300 /dev/zero >"$ws/py/__pycache__/m.cpython-311.pyc"
head -c 77 /dev/zero >"$ws/$(printf 'caf\xc3\xa9')/__pycache__/n.pyc"
echo '{}' >"$ws/app/package.json"
head -c 640 /dev/zero >"$ws/app/dist/bundle.js"
head -c 5 /dev/zero >"$ws/py/stray.pyc"
echo '{}' >"$ws/linked-target/package.json"
head -c 999 /dev/zero >"$ws/linked-target/node_modules/big.js"
ln -s "$ws/linked-target" "$ws/web/link-to-project"
find "$ws" -exec touch -h -d @1700000000 {} +

(cd "$work" && "$linux_cli" --scan-json ws) >"$work/linux.json"
run_wine --scan-json ws >"$work/windows.raw" || fail "clearvane.exe --scan-json exited with $?"
tr -d '\r' <"$work/windows.raw" >"$work/windows.json"
grep -Fq '"path": "ws\\web\\node_modules"' "$work/windows.json" ||
  fail "Windows paths are not written with doubled backslashes"
grep -Fq '"path": "ws\\caf\u00e9\\__pycache__"' "$work/windows.json" ||
  fail "a non-ASCII name is not written as a \\u escape"
# Same document once separators are made alike; absolute lengths differ by the
# drive prefix "Z:" that the Windows path has in front of the Linux one.
python3 - "$work/windows.json" "$work/linux.json" <<'EOF'
import re, sys
win = open(sys.argv[1], encoding="ascii").read()
lin = open(sys.argv[2], encoding="ascii").read()
win = win.replace("\\\\", "/")
win = re.sub(r'("longest_path_chars": )(\d+)', lambda m: m.group(1) + str(int(m.group(2)) - 2), win)
if win != lin:
    import difflib
    sys.stdout.writelines(difflib.unified_diff(lin.splitlines(True), win.splitlines(True), "linux", "windows"))
    sys.exit("the Windows JSON differs from the Linux JSON beyond separators")
if lin.count('"rule_key"') < 5 or "link-to-project" in lin:
    sys.exit("the fixture did not give the expected candidates")
EOF

mkdir -p "$work/empty"
[ "$(run_wine --scan-json empty | tr -d '\r')" = "[]" ] || fail "an empty folder does not give []"

set +e
out="$(run_wine --scan-json 2>"$work/err")"; code=$?
set -e
[ "$code" -eq 2 ] && [ -z "$out" ] || fail "usage error: exit $code, output '$out'"
grep -q 'Usage: clearvane --scan-json <folder>' "$work/err" || fail "usage line missing"

set +e
out="$(run_wine --scan-json 'missing\folder' 2>"$work/err")"; code=$?
set -e
[ "$code" -eq 1 ] && [ -z "$out" ] || fail "missing folder: exit $code, output '$out'"
grep -Fq 'Path does not exist: missing\folder' "$work/err" || fail "missing-folder message"

set +e
out="$(run_wine --scan-json 'C:\windows' 2>"$work/err")"; code=$?
set -e
[ "$code" -eq 1 ] && [ -z "$out" ] || fail "system folder: exit $code, output '$out'"
grep -Fq 'Clearvane will not scan likely system folder: C:\windows' "$work/err" ||
  fail "system-folder message"

# Other spellings of a system folder are refused like the plain one.
set +e
out="$(run_wine --scan-json 'c:/WINDOWS./System32' 2>"$work/err")"; code=$?
set -e
[ "$code" -eq 1 ] && [ -z "$out" ] || fail "system folder spelled with a dot: exit $code"
grep -Fq 'Clearvane will not scan likely system folder: c:\WINDOWS.\System32' "$work/err" ||
  fail "system folder spelled with a dot: message"

# A "\\?\" root is listed with plain paths.
wine_ws="$(cd "$work" && timeout 60 winepath -w ws 2>/dev/null | tr -d '\r')"
run_wine --scan-json "\\\\?\\$wine_ws" >"$work/verbatim.raw" || fail "a \\\\?\\ root was not scanned"
tr -d '\r' <"$work/verbatim.raw" | grep -Fq '\\\\?' && fail "a \\\\?\\ prefix reached the output"
tr -d '\r' <"$work/verbatim.raw" | grep -Fq 'web\\node_modules"' || fail "a \\\\?\\ root lost its candidates"

set +e
out="$(run_wine --scan-json 'ws/web/link-to-project' 2>"$work/err")"; code=$?
set -e
[ "$code" -eq 1 ] || fail "a link as root was scanned (exit $code)"
grep -Fq 'will not scan a symlink or junction as the root folder' "$work/err" || fail "link-root message"

echo "Windows command-line checks passed (10 checks)."
