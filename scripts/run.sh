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
# The demo's other operators (li: only the right Edit in the first unit; zhang: keeps the
# farming department) sign in after 系统 > 注销 with passwords made here once, readable only
# by this user. The program has none built in.
data=${XDG_DATA_HOME:-$HOME/.local/share}/tarnwick
passwords=$data/demo-passwords
if [ ! -f "$passwords" ]; then
  mkdir -p "$data"
  ( umask 077
    {
      echo "# Demo operators' passwords, made by scripts/run.sh"
      for code in li zhang; do
        echo "$code=$(head -c 12 /dev/urandom | base64 | tr -d '/+=')"
      done
    } > "$passwords" )
fi
echo "Demo operators li and zhang: passwords in $passwords (sign in after 系统 > 注销)"
exec "$build/bin/tarnwick" --demo --demo-passwords "$passwords" "$@"
