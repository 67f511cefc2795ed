#!/usr/bin/env bash
# Builds the Debian package (and the source tarball) from this checkout with Debian's
# hardening flags: build/package/clearvane_<version>_amd64.deb by default.
# Usage: scripts/package.sh [BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
scripts/install_deps.sh build package >&2
build="${1:-build/package}"

# The flags Debian builds its own packages with (fortify, stack protector, relro, now).
cxxflags="$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS)"
cppflags="$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS)"
ldflags="$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS)"
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Release -DCLEARVANE_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$cppflags $cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
  -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$build" >&2
(cd "$build" && cpack -G DEB >&2 && cpack --config CPackSourceConfig.cmake >&2)
ls "$build"/clearvane_*.deb
