#!/usr/bin/env bash
# Runs every benchmark and prints the foundation table (operation, rows, time, floor, ratio,
# indexes used). Builds first. Options go to foundation_bench:
#   scripts/bench.sh                 1k, 10k and 100k rows on SQLite and PostgreSQL (a few minutes)
#   scripts/bench.sh --large         also 1M rows, and entry and reports on a unit of 500
#                                    organisations and a million lines a year (10 minutes more)
#   scripts/bench.sh --engines sqlite
#   scripts/bench.sh --huge          only the unit at 1M and at 10M lines a year, side by side,
#                                    on both engines (about an hour; 30 GB of disk at its peak,
#                                    dropped as each unit ends): build/bench/scale.md
# PostgreSQL figures need TARNWICK_TEST_PG (a server; each run uses a schema of its own and
# drops it). The table also goes to build/bench/foundation.md for docs/performance.md.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_BUILD_BENCH=ON -DTARNWICK_BUILD_TESTS=ON >/dev/null
ninja -C "$build" -j"${JOBS:-6}" >/dev/null
export QT_QPA_PLATFORM=offscreen TMPDIR=${TMPDIR:-/tmp}
mkdir -p "$build/bench"
if [ "${1:-}" = "--huge" ]; then
  shift
  # A throwaway PostgreSQL cluster when none is given, so that one command measures both.
  if [ -z "${TARNWICK_TEST_PG:-}" ]; then
    source scripts/pg-cluster.sh
  fi
  echo "== unit at 1M and 10M lines a year: engine | operation | rows | time | floor | ratio | indexes | note"
  "$build/bin/unit_bench" --large --huge --markdown "$build/bench/unit-huge.md" --plans "$build/bench/unit-huge-plans.md" \
    --scale "$build/bench/scale.md" "$@"
  echo "tables written to $build/bench/scale.md (1M against 10M), $build/bench/unit-huge.md and $build/bench/unit-huge-plans.md"
  exit 0
fi
# The Google Benchmark programs, each operation beside its bare floor.
for bench in data_bench grid_bench export_bench save_bench entry_bench report_bench history_bench; do
  if [ -x "$build/bin/$bench" ]; then
    echo "== $bench"
    "$build/bin/$bench" --benchmark_min_time=0.2
  fi
done
echo "== foundation: engine | operation | rows | time | floor | ratio | indexes | note"
"$build/bin/foundation_bench" --markdown "$build/bench/foundation.md" "$@"
echo "table written to $build/bench/foundation.md"
# Entry and the reports on a whole unit (the demo's size; --large: the large unit), each
# operation beside every statement it ran, read bare; the plans of every statement.
echo "== unit: engine | operation | rows | time | floor | ratio | indexes | note"
"$build/bin/unit_bench" --markdown "$build/bench/unit.md" --plans "$build/bench/unit-plans.md" "$@"
echo "tables written to $build/bench/unit.md and $build/bench/unit-plans.md"
# The spreadsheet round trip: fill-in workbooks for 300 organisations and their import.
echo "== import: 300 fill-in workbooks written (--each) and imported"
"$build/bin/import_bench"
