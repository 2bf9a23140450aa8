#!/usr/bin/env bash
# Starts the host on a fresh demo database under Xvfb, opens a window and saves a PNG of the
# main window to docs/screenshots/NAME.png.
#   bash scripts/screenshot.sh NAME [FACTORY [STEP]]   e.g. settings BudgetSetForm
# STEP runs on the opened window first: a toolbar command (tbPreview, tbDelete) or help;
# STEP+first also answers the dialog it opens with its first choices and OK, e.g. a loaded
# budget (the first organisation, the first year):
#   bash scripts/screenshot.sh moneybudget-loaded MoneyBudgetForm tbOpen+first
set -euo pipefail
if [ $# -lt 1 ] || [ $# -gt 3 ]; then
  echo "usage: $0 NAME [FACTORY [STEP]]" >&2
  exit 2
fi
name=$1
factory=${2:-}
step=${3:-}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TARNWICK_BUILD_DIR:-$root/build}
program=$build/bin/tarnwick
if [ ! -x "$program" ] || [ ! -f "$build/bin/libtarnwick.so" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$build" --target tarnwick_host tarnwick tarnwick_help
fi

mkdir -p "$root/docs/screenshots"
data=$(mktemp -d /tmp/tarnwick-shot.XXXXXX)
trap 'rm -rf "$data"' EXIT
args=(--demo --screenshot "$root/docs/screenshots/$name.png")
[ -n "$factory" ] && args+=(--open "$factory")
[ -n "$step" ] && args+=(--then "$step")
XDG_DATA_HOME=$data xvfb-run -a -s "-screen 0 1280x800x24" "$program" "${args[@]}"
echo "docs/screenshots/$name.png"
