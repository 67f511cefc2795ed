#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
# Usage: scripts/install_deps.sh [--list] [build|test|windows|bench|package|fuzz|screenshots|all]...
#   --list prints the packages of the groups, one per line, and installs nothing.
set -euo pipefail

build_pkgs=(cmake g++ ninja-build pkg-config nlohmann-json3-dev libutf8proc-dev libzip-dev libssl-dev
            libgtest-dev libgmock-dev qt6-base-dev qt6-base-dev-tools libgl-dev)
test_pkgs=(xvfb xauth trash-cli python3 locales)
# wine64 alone has no wine or wineboot command on Debian 12: those come with wine.
# The desktop build adds zlib for mingw (libzip is cross-built from Debian's source over it),
# the installer compiler, the font shipped for systems without Segoe UI, and what drives
# the window under Wine: Xvfb, a window manager, xdotool and screenshots.
windows_pkgs=(g++-mingw-w64-x86-64 wine wine64 libz-mingw-w64-dev qt6-base-dev-tools nsis
              fonts-open-sans xvfb xauth openbox xdotool imagemagick x11-utils)
bench_pkgs=(gdu ncdu fd-find strace time hyperfine python3 git)
# Building the Debian package and checking it as a user would install it; dbus-x11 is
# on most desktops, and with it a window autolaunches a session bus when none is named.
package_pkgs=(dpkg-dev file desktop-file-utils appstream lintian xvfb xauth x11-utils strace dbus-x11)
# Screenshots of the windows under Xvfb, with a window manager for title bars.
screenshots_pkgs=(xvfb xauth imagemagick openbox)
# libFuzzer and the sanitizer runtimes of clang.
fuzz_pkgs=(clang libclang-rt-14-dev)

list_only=0
if [ "${1:-}" = "--list" ]; then list_only=1; shift; fi

wanted=()
[ $# -eq 0 ] && set -- build
for group in "$@"; do
  case "$group" in
    build) wanted+=("${build_pkgs[@]}") ;;
    test) wanted+=("${build_pkgs[@]}" "${test_pkgs[@]}") ;;
    windows) wanted+=("${windows_pkgs[@]}") ;;
    bench) wanted+=("${bench_pkgs[@]}") ;;
    package) wanted+=("${package_pkgs[@]}") ;;
    fuzz) wanted+=("${fuzz_pkgs[@]}") ;;
    screenshots) wanted+=("${screenshots_pkgs[@]}") ;;
    all) wanted+=("${build_pkgs[@]}" "${test_pkgs[@]}" "${windows_pkgs[@]}" "${bench_pkgs[@]}" "${package_pkgs[@]}" "${fuzz_pkgs[@]}" "${screenshots_pkgs[@]}") ;;
    *) echo "unknown package group: $group" >&2; exit 2 ;;
  esac
done

if [ "$list_only" -eq 1 ]; then
  printf '%s\n' "${wanted[@]}" | sort -u
  exit 0
fi

missing=()
for pkg in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
if [ ${#missing[@]} -ne 0 ]; then
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The number-formatting tests run under a locale whose decimal point is a comma.
if [[ " ${wanted[*]} " == *" locales "* ]] && ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
  "${sudo_cmd[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
