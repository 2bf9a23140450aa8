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

source "$root/scripts/pg-cluster.sh"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
