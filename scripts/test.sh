#!/usr/bin/env bash
# Sets up the machine, builds the normal and the sanitizer trees and runs the whole suite in both,
# then builds the Windows programs with mingw-w64 and runs their tests under Wine.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

bash scripts/setup.sh
jobs=$(nproc)

echo "== build (RelWithDebInfo)"
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== tests"
ctest --test-dir build -j "$jobs" --output-on-failure

echo "== build (address and undefined-behaviour sanitizers)"
bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DVORNAT_SANITIZE=ON -DVORNAT_BENCHMARKS=OFF
echo "== tests under the sanitizers"
export ASAN_OPTIONS=detect_leaks=0:handle_segv=0:allow_user_segv_handler=1:detect_stack_use_after_return=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-asan -j "$jobs" --output-on-failure

echo "== fuzz targets (a few seconds each, from their seed corpora)"
bash scripts/fuzz.sh 5

echo "== build (Windows, mingw-w64)"
bash scripts/build.sh build-win -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-i686.cmake" -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== Windows tests under Wine"
# CTest starts the tree's Wine session (its Xvfb display and wineserver) before the
# first test and ends it after the last; this ends it too when the run is cut short.
trap 'bash cmake/windows/wine-run.sh "$top/build-win/wine" --stop' EXIT
ctest --test-dir build-win -j "$jobs" --output-on-failure
