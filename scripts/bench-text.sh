#!/usr/bin/env bash
# Benchmark: CText::Find in both cases at 16 KiB and FormatText up to 256 KiB, beside std::string.
#
#   scripts/bench-text.sh [BUILD_DIR] [RUNS]      (defaults: build, BENCH_RUNS or 15)
#
# Runs support_ctext_bench of BUILD_DIR (build it in Release for figures that mean anything)
# RUNS times, the benchmarks interleaved in random order, and takes the median CPU time of
# each. Find is held against std::string::find of the needle as it stands in the text, the
# memchr-class floor of both cases, once for a needle whose first byte is rare in the text and
# once for one whose first byte starts a word on every line. FormatText is held against the
# same text built with snprintf and std::string at every length, to show that both grow
# linearly. The last lines are "FIGURE <name> <CText ns> <floor ns>" for scripts/bench.sh,
# whose goals are ratios: ctext_find_ratio and ctext_find_nocase_ratio at most 3 (rare first
# byte, 16 KiB), formattext_ratio at most 2 (256 KiB).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
case "${1:-}" in
-h | --help) sed -n '2,14s/^# \{0,1\}//p' "$0"; exit 0 ;;
esac
build=$(cd "${1:-$top/build}" && pwd)
runs=${2:-${BENCH_RUNS:-15}}
bench=$build/support/support_ctext_bench

work=$(mktemp -d /tmp/vornat-bench-text-XXXXXX)
trap 'rm -rf "$work"' EXIT

cmake --build "$build" --target support_ctext_bench >"$work/build.txt" 2>&1 || {
    cat "$work/build.txt" >&2
    exit 1
}

"$bench" --benchmark_filter='^(CTextFind|StringFind)/.*/16384$|^(CTextFormat|StringFormat)/' \
    --benchmark_repetitions="$runs" --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true --benchmark_min_time=0.05 \
    --benchmark_format=csv >"$work/results.csv" 2>"$work/errors.txt" || {
    cat "$work/errors.txt" >&2
    exit 1
}

# The median CPU time in ns of one benchmark, by its name without "_median".
median_ns() {
    awk -F, -v n="\"$1_median\"" '$1 == n {
        t = $4; u = $5
        if (u == "us") t *= 1000; else if (u == "ms") t *= 1000000; else if (u == "s") t *= 1e9
        print t
    }' "$work/results.csv"
}

# One row: what, CText ns, floor ns and their ratio.
row() {
    awk -v what="$1" -v now="$2" -v floor="$3" 'BEGIN {
        printf "%-44s %12.0f %12.0f %8.2f\n", what, now, floor, now / floor }'
}

echo "CText beside std::string (median CPU time of $runs interleaved runs, ns)"
printf '%-44s %12s %12s %8s\n' "" CText floor ratio
declare -A figure
for variant in "matchCase rareFirstByte find" "anyCase rareFirstByte find_nocase" \
    "matchCaseFrequentFirstByte frequentFirstByte -" \
    "anyCaseFrequentFirstByte frequentFirstByte -"; do
    read -r ctext floor name <<<"$variant"
    now=$(median_ns "CTextFind/$ctext/16384")
    base=$(median_ns "StringFind/$floor/16384")
    row "Find 16 KiB, $ctext" "$now" "$base"
    [ "$name" != - ] && figure[$name]="$now $base"
done
for size in 1024 4096 16384 65536 262144; do
    now=$(median_ns "CTextFormat/$size")
    base=$(median_ns "StringFormat/$size")
    row "FormatText $((size / 1024)) KiB ($(awk -v t="$now" -v n="$size" \
        'BEGIN { printf "%.2f", t / n }') ns/byte)" "$now" "$base"
    figure[formattext]="$now $base"
done
printf 'FIGURE ctext_find_ratio %s\n' "${figure[find]}"
printf 'FIGURE ctext_find_nocase_ratio %s\n' "${figure[find_nocase]}"
printf 'FIGURE formattext_ratio %s\n' "${figure[formattext]}"
