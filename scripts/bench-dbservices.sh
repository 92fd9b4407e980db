#!/usr/bin/env bash
# Benchmark of the "MySQL Server" service stand-in on the emulated machine: StartServiceA to
# SERVICE_RUNNING and the stop to SERVICE_STOPPED, beside the same MariaDB started directly
# through its mysqld wrapper until its port answers and stopped with mysqladmin shutdown.
#
#   bash scripts/bench-dbservices.sh [BUILD_DIR] [benchmark options...]
#
# BUILD_DIR (default build-bench) is configured as RelWithDebInfo and the benchmark built in it;
# further options go to Google Benchmark (for example --benchmark_filter=Start).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

case "${1:-}" in
-h | --help) sed -n '2,10s/^# \{0,1\}//p' "$0"; exit 0 ;;
esac
build=${1:-build-bench}
[ $# -gt 0 ] && shift

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNAT_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target dbservices_bench >/dev/null
exec "$build/standins/dbservices/tests/dbservices_bench" "$@"
