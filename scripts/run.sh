#!/usr/bin/env bash
# Installs what is missing, builds the release binary and starts Clearvane with
# the given arguments (no arguments: the desktop window; --scan-json DIR: JSON scan).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/install_deps.sh" build >&2
cmake --preset release -S "$here" >/dev/null
cmake --build "$here/build/release" --target clearvane >&2
exec "$here/build/release/src/app/clearvane" "$@"
