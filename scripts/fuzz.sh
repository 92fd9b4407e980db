#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang under the address and undefined-behaviour
# sanitizers, in build-fuzz, and runs each for a while from its seed corpus:
#
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]      (60 seconds a target; all targets)
#
# What a run finds beyond the seeds is kept in build-fuzz/corpus/<target>, so that the next run
# starts from it. An input that crashes a target, breaks one of its checks or runs out of time
# is saved as build-fuzz/crashes/<target>-<kind>-<hash>; the script names it, ends with exit
# code 1 (each run's output is in build-fuzz/logs/<target>.log), and
# `build-fuzz/fuzz/<target>_fuzzer <file>` runs it again. Once the fault is fixed,
# the input goes into fuzz/corpus/<target>/ beside a test of the fix.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
build=$top/build-fuzz
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNAT_SANITIZE=ON -DVORNAT_FUZZ=ON \
    -DVORNAT_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target fuzzers

# Every target the tree built, unless the command names some; each has its seeds.
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for program in "$build"/fuzz/*_fuzzer; do
        target=$(basename "$program" _fuzzer)
        targets+=("$target")
        [ -d "$top/fuzz/corpus/$target" ] || { echo "fuzz $target: no seeds in fuzz/corpus/$target"; exit 1; }
    done
fi

# The targets' machines and scratch files; a crashed run leaves its own behind.
export TMPDIR=$build/tmp
rm -rf "$TMPDIR"
mkdir -p "$TMPDIR" "$build/crashes" "$build/logs"
export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

failed=()
for target in "${targets[@]}"; do
    program=$build/fuzz/${target}_fuzzer
    if [ ! -x "$program" ]; then
        echo "fuzz $target: no such target in this tree"
        failed+=("$target")
        continue
    fi
    corpus=$build/corpus/$target
    log=$build/logs/$target.log
    mkdir -p "$corpus"
    options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
             -artifact_prefix="$build/crashes/$target-")
    [ -f "$top/fuzz/$target.dict" ] && options+=(-dict="$top/fuzz/$target.dict")
    if "$program" "${options[@]}" "$corpus" "$top/fuzz/corpus/$target" >"$log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        echo "fuzz $target: ${runs:-?} inputs in ${seconds} s, nothing found"
    else
        echo "fuzz $target: FAILED, see $log"
        grep -E "^==[0-9]+==ERROR|^SUMMARY|fuzz check failed|Test unit written to" "$log" || tail -20 "$log"
        failed+=("$target")
    fi
done
rm -rf "$TMPDIR"
if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz: failed: ${failed[*]}"
    exit 1
fi
