#!/usr/bin/env bash
# Takes the pictures of the results table with its Frees and Project idle columns and of the
# inspector of a hard-linked pnpm folder under Xvfb:
#   scripts/space_screenshots.sh [build dir]   (default build/ci)
# Writes docs/screenshot.png and docs/space_inspector.png.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build/ci}"
"$here/scripts/install_deps.sh" build screenshots
cmake --build "$build" --target screenshot_driver >/dev/null
driver="$build/tests/ui/screenshot_driver"

# A short, fixed path so the pictures read like a real workspace.
scratch=/tmp/clearvane-demo
home="$scratch/home"
ws="$scratch/projects"
make_workspace() {
  rm -rf "$scratch"
  mkdir -p "$home" "$ws"
  # pnpm's store, hard-linked into two projects' node_modules.
  local store="$home/.local/share/pnpm/store/v3"
  mkdir -p "$store/files"
  for i in $(seq 1 240); do head -c $((i * 700)) /dev/urandom >"$store/files/$i"; done
  for project in web-app admin-ui; do
    local p="$ws/$project"
    mkdir -p "$p/src" "$p/node_modules/.pnpm/react@18.3.1/node_modules/react"
    echo "{\"name\": \"$project\"}" >"$p/package.json"
    echo 'lockfileVersion: 9.0' >"$p/pnpm-lock.yaml"
    echo 'export {};' >"$p/src/index.js"
    for i in $(seq 1 240); do
      ln "$store/files/$i" "$p/node_modules/.pnpm/react@18.3.1/node_modules/react/f$i.js"
    done
    ln -s .pnpm/react@18.3.1/node_modules/react "$p/node_modules/react"
    printf 'storeDir: %s\n' "$store" >"$p/node_modules/.modules.yaml"
    mkdir -p "$p/dist"
    head -c 52000 /dev/urandom >"$p/dist/main.js"
    echo '[]' >"$p/.eslintcache"
  done
  # A Python service nobody has touched for a while.
  local api="$ws/api"
  mkdir -p "$api/src" "$api/.venv/bin" "$api/.venv/lib" "$api/__pycache__" "$api/.pytest_cache/v"
  printf '[project]\nname = "api"\n' >"$api/pyproject.toml"
  echo 'print(1)' >"$api/src/main.py"
  echo 'home = /usr/bin' >"$api/.venv/pyvenv.cfg"
  head -c 900000 /dev/urandom >"$api/.venv/lib/site.bin"
  head -c 9000 /dev/urandom >"$api/__pycache__/main.cpython-311.pyc"
  head -c 400 /dev/urandom >"$api/.pytest_cache/v/nodeids"
  # A Rust tool untouched for most of a year: Cargo links outputs, and a sparse file.
  local tool="$ws/game-tool"
  mkdir -p "$tool/src" "$tool/target/debug/deps"
  echo '[package]' >"$tool/Cargo.toml"
  echo 'fn main() {}' >"$tool/src/main.rs"
  head -c 3000000 /dev/urandom >"$tool/target/debug/deps/game_tool-9f2c"
  ln "$tool/target/debug/deps/game_tool-9f2c" "$tool/target/debug/game_tool"
  truncate -s 64M "$tool/target/debug/incremental.bin"
  find "$api" -exec touch -h -d '45 days ago' {} +
  find "$tool" -exec touch -h -d '290 days ago' {} +
  find "$ws/admin-ui" -exec touch -h -d '120 days ago' {} +
}

shoot() {
  local select=$1 out=$2
  make_workspace
  (
    export HOME="$home" XDG_DATA_HOME="$home/.local/share" SELECT_PATH="$select"
    xvfb-run -a -s "-screen 0 1920x1080x24" bash -c "
      if command -v openbox >/dev/null; then openbox >/dev/null 2>&1 & sleep 1; fi
      '$driver' '$ws' 10 &
      sleep 7
      import -window 'Clearvane - Developer Workspace Cleanup' '$out'
      wait \$!
    "
  )
}

shoot "game-tool/target" "$here/docs/screenshot.png"
shoot "admin-ui/node_modules" "$here/docs/space_inspector.png"
rm -rf "$scratch"
echo "wrote docs/screenshot.png and docs/space_inspector.png"
