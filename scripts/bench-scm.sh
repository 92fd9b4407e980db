#!/usr/bin/env bash
# Benchmark of the service control manager's round trip: QueryServiceStatus on open handles, and
# OpenSCManager, OpenService, QueryServiceStatus and the closes, beside the floor of a round trip
# to another process over a socket both keep open (a small echo child; three of them for the
# open-query-close, which asks the manager three times). Prints
#
#   FIGURE scm_query_us <now> <floor>
#   FIGURE scm_open_query_close_us <now> <floor>
#
# the medians of BENCH_RUNS interleaved runs (15 unless told), in microseconds.
#
#   bash scripts/bench-scm.sh [BUILD_DIR]      (default build-bench, configured as Release)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

case "${1:-}" in
-h | --help) sed -n '2,12s/^# \{0,1\}//p' "$0"; exit 0 ;;
esac
build=${1:-build-bench}

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORNAT_BENCHMARKS=ON >/dev/null
fi
cmake --build "$build" -j 8 --target scm_scm_bench >/dev/null
exec "$build/platform/scm/scm_scm_bench" --figures
