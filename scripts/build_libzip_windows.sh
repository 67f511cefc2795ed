#!/usr/bin/env bash
# Cross-builds libzip for 64-bit Windows (mingw-w64) from Debian's source package, the
# version the Linux build links, as a static library over Debian's mingw zlib.
# Usage: scripts/build_libzip_windows.sh PREFIX   (installs PREFIX/lib/libzip.a and headers)
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 PREFIX" >&2; exit 2; }
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
prefix="$(realpath -m "$1")"
. "$here/scripts/lib/debian_source.sh"

work="$(mktemp -d /tmp/clearvane-libzip.XXXXXX)"
trap 'rm -rf "$work"' EXIT
fetch_debian_source libzip "$work"
tar -xf "$work"/libzip_*.orig.tar.* -C "$work"
source_dir="$(find "$work" -maxdepth 1 -type d -name 'libzip-*' | head -n 1)"
[ -n "$source_dir" ] || { echo "libzip source not unpacked" >&2; exit 1; }

# Deflate only (zlib): no bzip2, lzma, zstd or crypto backends, no tools, tests or docs.
timeout 900 cmake -S "$source_dir" -B "$work/build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchain-mingw64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
  -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_COMMONCRYPTO=OFF \
  -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF \
  -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF >/dev/null
timeout 900 cmake --build "$work/build"
cmake --install "$work/build" >/dev/null
echo "libzip for Windows installed in $prefix"
