#!/usr/bin/env bash
# Builds the Windows program (windows-gui-cross preset) and packs its installed layout twice:
#   clearvane-1.0.1-windows-x64.zip   portable: unpack anywhere and start clearvane.exe
#   clearvane-1.0.1-setup.exe         NSIS installer, per user or for every user
# Usage: scripts/package_windows.sh [BUILD_FOLDER] [OUTPUT_FOLDER]
#   defaults build/windows-gui-cross and build/package-windows; prints the two paths last.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
build="${1:-build/windows-gui-cross}"
out="$(realpath -m "${2:-build/package-windows}")"
scripts/install_deps.sh build windows >&2

if [ ! -f "$build/CMakeCache.txt" ]; then
  if [ "$build" = "build/windows-gui-cross" ]; then
    cmake --preset windows-gui-cross >&2
  else
    cmake --preset windows-gui-cross -B "$build" >&2
  fi
fi
cmake --build "$build" -j 2 --target clearvane clearvane_desktop >&2
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
[ -n "$version" ] || { echo "no project version in $build" >&2; exit 1; }

name="clearvane-$version-windows-x64"
stage="$out/$name"
rm -rf "$out"
mkdir -p "$out"
cmake --install "$build" --prefix "$stage" --strip >&2
# Qt's DLLs come with their symbol tables; the program needs none of them.
find "$stage" -name '*.dll' -exec x86_64-w64-mingw32-strip --strip-unneeded {} +
required=(clearvane.exe clearvane_desktop.dll Qt6Core.dll Qt6Widgets.dll qt.conf
          platforms/qwindows.dll styles/qwindowsvistastyle.dll tls/qschannelbackend.dll
          libstdc++-6.dll assets/clearvane_icon.ico fonts/OpenSans-Regular.ttf)
for file in "${required[@]}"; do
  [ -f "$stage/$file" ] || { echo "the layout lacks $file" >&2; exit 1; }
done

echo "== portable zip" >&2
(cd "$out" && python3 - "$name" <<'PY'
import os, sys, zipfile
top = sys.argv[1]
with zipfile.ZipFile(top + ".zip", "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
    for folder, subfolders, files in os.walk(top):
        subfolders.sort()
        for name in sorted(files):
            path = os.path.join(folder, name)
            archive.write(path, path)
PY
)

echo "== installer" >&2
# What the installer writes and what its uninstaller removes: exactly the staged files.
includes="$out/nsis"
mkdir -p "$includes"
(cd "$stage" && find . -type f | sed 's|^\./||' | sort) >"$includes/files.txt"
python3 - "$includes" "$stage" <<'PY'
import os, sys
includes, stage = sys.argv[1], sys.argv[2]
files = [line.strip() for line in open(os.path.join(includes, "files.txt")) if line.strip()]
def win(path):
    return path.replace("/", "\\")
folders = set()
for f in files:
    folder = os.path.dirname(f)
    while folder:
        folders.add(folder)
        folder = os.path.dirname(folder)
folders = sorted(folders | {""})
with open(os.path.join(includes, "files.nsh"), "w") as out:
    for folder in folders:
        out.write(f'SetOutPath "$INSTDIR{chr(92) + win(folder) if folder else ""}"\n')
        for f in files:
            if os.path.dirname(f) == folder:
                out.write(f'File "{os.path.join(stage, f)}"\n')
    out.write('SetOutPath "$INSTDIR"\n')
with open(os.path.join(includes, "unfiles.nsh"), "w") as out:
    for f in files:
        out.write(f'Delete "$INSTDIR\\{win(f)}"\n')
    # Deepest folders first; RMDir leaves a folder that still holds something of the user's.
    for folder in sorted((d for d in folders if d), key=lambda d: -d.count("/")):
        out.write(f'RMDir "$INSTDIR\\{win(folder)}"\n')
PY
setup="$out/clearvane-$version-setup.exe"
makensis -V2 -NOCD -DVERSION="$version" -DSTAGE="$stage" -DINCLUDES="$includes" \
  -DOUTFILE="$setup" packaging/windows/clearvane.nsi >&2
[ -f "$setup" ] || { echo "makensis wrote no installer" >&2; exit 1; }
ls -l "$out/$name.zip" "$setup" >&2
echo "$out/$name.zip"
echo "$setup"
