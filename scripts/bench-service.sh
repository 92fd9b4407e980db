#!/usr/bin/env bash
# Benchmark of VornatService on the emulated machine: the round trip of QueryServiceStatus, and the
# time from StartServiceA to SERVICE_RUNNING less the service's fixed 4000 ms pause, beside the
# same Java class (the stand-in server's org.jboss.Main) started with java.
#
#   bash scripts/bench-service.sh [BUILD_DIR] [benchmark options...]
#
# BUILD_DIR (default build-bench) is configured as RelWithDebInfo and the benchmark built in it;
# further options go to Google Benchmark (for example --benchmark_filter=Start).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

case "${1:-}" in
-h | --help) sed -n '2,9s/^# \{0,1\}//p' "$0"; exit 0 ;;
esac
build=${1:-build-bench}
[ $# -gt 0 ] && shift

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNAT_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target servicerun_bench >/dev/null
exec "$build/service/tests/servicerun_bench" "$@"
