#!/usr/bin/env bash
# Builds Qt base 6.4.2 for 64-bit Windows (mingw-w64) from Debian's qt6-base source package,
# the same Qt version as the host's moc, rcc and uic (qt6-base-dev-tools), and installs it in
# PREFIX: Core, Gui, Widgets, Network with Schannel TLS, Test; platform plugins windows,
# direct2d, offscreen, minimal; the windowsvista style. About 40 minutes of two cores.
# Usage: scripts/build_qt_windows.sh PREFIX
# then: cmake --preset windows-gui-cross -DCLEARVANE_QT_WINDOWS_DIR=PREFIX
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 PREFIX" >&2; exit 2; }
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
prefix="$(realpath -m "$1")"
"$here/scripts/install_deps.sh" build windows
. "$here/scripts/lib/debian_source.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/clearvane-qt.XXXXXX")"
trap 'rm -rf "$work"' EXIT
fetch_debian_source qt6-base "$work"
tar -xf "$work"/qt6-base_6.4.2*.orig.tar.* -C "$work"
source_dir="$work/qtbase-everywhere-src-6.4.2"
[ -d "$source_dir" ] || { echo "Qt 6.4.2 source not found in the package" >&2; exit 1; }
# Debian's tarball leaves out the Wintab header, and 6.4.2's Windows plugin needs one
# guard to build without OpenGL.
patch -d "$source_dir" -p1 <"$here/packaging/windows/qt/qtbase-6.4.2-mingw-no-wintab-no-opengl.patch"

cmake -S "$source_dir" -B "$work/build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchain-mingw64.cmake" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF \
  -DFEATURE_opengl=OFF -DFEATURE_dbus=OFF -DFEATURE_testlib=ON -DFEATURE_concurrent=OFF \
  -DFEATURE_xml=OFF -DINPUT_openssl=no -DFEATURE_schannel=ON
cmake --build "$work/build"
cmake --install "$work/build"
echo "Qt for Windows installed in $prefix"
