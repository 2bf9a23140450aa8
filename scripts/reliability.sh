#!/usr/bin/env bash
# The reliability checks, with their figures: the save and the roll-over killed at each
# statement, two operators interleaved, the unit audit, fuzzed input, reads beside a writer,
# a database that goes away, twenty operators at once, and the grid's row heights walked. Prints every figure and fails when
# a check does not hold.
#   bash scripts/reliability.sh           the long form (thousands of fuzzed cases, a minute of load)
#   bash scripts/reliability.sh --short   the short form, which the test suite runs as well
# The figures of the run are also written to $build/reliability-figures.txt.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TARNWICK_BUILD_DIR:-$root/build}
mode=full
[ "${1:-}" = --short ] && mode=short

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
cmake --build "$build" --target entry_kill_tests entry_save_child entry_tests reliability_tests \
  rollover_kill_tests rollover_kill_child widgets_tests || exit 1

source "$root/scripts/pg-cluster.sh"
export QT_QPA_PLATFORM=offscreen TARNWICK_RELIABILITY=$mode
out=$(mktemp -d /tmp/tarnwick-reliability.XXXXXX)
failed=()
checks=0

check() { # name database binary gtest-filter
  local name=$1 db=$2 binary=$3 filter=$4
  local started=$SECONDS log
  checks=$((checks + 1))
  log=$out/$(printf %02d $checks)-$name.$db.log # in the order of the checks
  if TARNWICK_TEST_DB=$db "$build/bin/$binary" --gtest_filter="$filter" >"$log" 2>&1 \
     && ! grep -q "Running 0 tests" "$log"; then
    echo "ok      $name on $db ($((SECONDS - started)) s)"
  else
    echo "FAILED  $name on $db ($((SECONDS - started)) s)"
    grep -B2 -A12 'Failure\|FAILED\|Skipped' "$log" | head -60
    failed+=("$name on $db")
  fi
}

echo "reliability checks, $mode form"
for db in sqlite postgresql; do
  check save-killed $db entry_kill_tests 'BudgetSaveKill.*'
  check rollover-killed $db rollover_kill_tests 'RollOverKill.*'
  check two-operators $db entry_tests 'BudgetWriterConcurrency.*'
  check unit-audit $db reliability_tests 'UnitAudit*'
  check fuzzed-input $db reliability_tests 'FuzzedInput*'
  check torn-reads $db reliability_tests 'TornRead.*'
  check entry-sequences $db entry_tests 'MoneyBudgetsSequences*'
done
check database-away sqlite reliability_tests 'SqliteRefusals.*'
check database-away postgresql reliability_tests 'ServerStopped.*'
check load postgresql reliability_tests 'OperatorLoad.*'
# The grid's row heights under seeded walks (no database: the SQLite run stands for both).
check grid-row-heights sqlite widgets_tests 'DataGridRowHeights.SeededWalks*'

echo
echo "figures:"
cat "$out"/*.log | grep '^FIGURE ' | sed 's/^FIGURE /  /' | tee "$build/reliability-figures.txt"
rm -rf "$out"
if [ ${#failed[@]} -gt 0 ]; then
  echo
  echo "failed: ${failed[*]}"
  exit 1
fi
echo
echo "every check holds"
