#!/usr/bin/env bash
# Sets up the machine, builds the normal and the sanitizer trees and runs the whole suite in both,
# runs the fuzz targets briefly, then builds the Windows programs with mingw-w64 and runs their
# tests under Wine. Every stage runs even when an earlier one failed; the command fails at the
# end, naming the stages that did.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

bash scripts/setup.sh || exit 1
jobs=$(nproc)
failed=()

# stage NAME COMMAND...: runs one stage and notes its failure.
stage() {
    local name=$1
    shift
    echo "== $name"
    "$@" || failed+=("$name")
}

if stage "build (RelWithDebInfo)" bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo; then
    stage "tests" ctest --test-dir build -j "$jobs" --output-on-failure
fi

export ASAN_OPTIONS=detect_leaks=0:handle_segv=0:allow_user_segv_handler=1:detect_stack_use_after_return=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
if stage "build (address and undefined-behaviour sanitizers)" \
    bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DVORNAT_SANITIZE=ON -DVORNAT_BENCHMARKS=OFF; then
    stage "tests under the sanitizers" ctest --test-dir build-asan -j "$jobs" --output-on-failure
fi

stage "fuzz targets (a few seconds each, from their seed corpora)" bash scripts/fuzz.sh 5

# CTest starts the Windows tree's Wine session (its Xvfb display and wineserver) before the
# first test and ends it after the last; this ends it too when the run is cut short.
trap 'bash cmake/windows/wine-run.sh "$top/build-win/wine" --stop' EXIT
if stage "build (Windows, mingw-w64)" bash scripts/build.sh build-win \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-i686.cmake" -DCMAKE_BUILD_TYPE=RelWithDebInfo; then
    stage "Windows tests under Wine" ctest --test-dir build-win -j "$jobs" --output-on-failure
fi

if [ ${#failed[@]} -gt 0 ]; then
    printf '== failed: %s\n' "${failed[@]}"
    exit 1
fi
echo "== all stages passed"
