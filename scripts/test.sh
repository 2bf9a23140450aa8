#!/usr/bin/env bash
# Builds Tarnwick and runs every test: the database suites on SQLite and on a throwaway
# PostgreSQL cluster that this script starts on a unix socket and stops at the end.
#   TARNWICK_SANITIZE=1 bash scripts/test.sh   builds into build-asan with AddressSanitizer
#                                              and UndefinedBehaviorSanitizer instead
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TARNWICK_BUILD_DIR:-$root/build}
config=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${TARNWICK_SANITIZE:-0}" = 1 ]; then
  build=${TARNWICK_BUILD_DIR:-$root/build-asan}
  flags="-fsanitize=address,undefined -fno-omit-frame-pointer"
  config=(-DCMAKE_BUILD_TYPE=Debug -DTARNWICK_BUILD_BENCH=OFF "-DCMAKE_CXX_FLAGS=$flags"
          "-DCMAKE_EXE_LINKER_FLAGS=$flags" "-DCMAKE_SHARED_LINKER_FLAGS=$flags")
  # Qt and the drivers leak by design at exit; undefined behaviour is what counts here.
  export ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja "${config[@]}"
cmake --build "$build"

pgbin=/usr/lib/postgresql/15/bin
pgdir=$(mktemp -d /tmp/tarnwick-pg.XXXXXX)
as_pg=()
pguser=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
  # initdb refuses to run as root.
  chown postgres "$pgdir"
  as_pg=(runuser -u postgres --)
  pguser=postgres
fi
stop_pg() {
  "${as_pg[@]}" "$pgbin/pg_ctl" -D "$pgdir/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$pgdir"
}
trap stop_pg EXIT
"${as_pg[@]}" "$pgbin/initdb" -D "$pgdir/data" -A trust -U "$pguser" -E UTF8 >/dev/null
"${as_pg[@]}" "$pgbin/pg_ctl" -D "$pgdir/data" -w -l "$pgdir/log" \
  -o "-k $pgdir -c listen_addresses='' -c fsync=off -c max_connections=200" start >/dev/null

export TARNWICK_TEST_PG="postgresql:///postgres?host=$pgdir&user=$pguser"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
