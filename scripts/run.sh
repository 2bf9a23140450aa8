#!/usr/bin/env bash
# Builds Tarnwick on a fresh Debian 12 machine (installing what is missing) and starts the
# host program on its demo database. Extra arguments go to the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TARNWICK_BUILD_DIR:-$root/build}

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The program and the module library it loads; the tests are built by scripts/test.sh.
cmake --build "$build" --target tarnwick_host tarnwick

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display: start $build/bin/tarnwick --demo on a desktop, or take a picture with" >&2
  echo "  bash scripts/screenshot.sh main" >&2
  exit 1
fi
exec "$build/bin/tarnwick" --demo "$@"
