#!/usr/bin/env bash
# Every figure of the performance table beside its floor, from one interleaved run.
#
#   bash scripts/bench.sh [BUILD_DIR] [ROUNDS]      (defaults: build-bench, 7)
#
# Configures BUILD_DIR as a Release build with the benchmarks and builds it, then runs, ROUNDS
# times round robin, every scripts/bench-*.sh that reports figures: each prints lines
# "FIGURE <name> <now> <floor>" (its own runs in a round are BENCH_RUNS, when it honours that).
# The table shows, per figure, the medians over the rounds of now and floor, and the median over
# the rounds of each round's ratio (or difference), which the goal is held against: a round
# times now and its floor side by side, so its ratio does not move with the machine between
# rounds as the two medians can. A figure that no script reported is "not available". Each
# script's own output is kept in BUILD_DIR/bench/<script>.log.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
case "${1:-}" in
-h | --help) sed -n '2,13s/^# \{0,1\}//p' "$0"; exit 0 ;;
esac
build=${1:-build-bench}
rounds=${2:-7} # an odd number: the verdict is a middle round's own ratio
export BENCH_RUNS=${BENCH_RUNS:-15}

echo "Building $build (Release)..."
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORNAT_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j 8 >/dev/null
build=$(cd "$build" && pwd)
logs=$build/bench
mkdir -p "$logs"
figures=$logs/figures.txt
: >"$figures"
rm -f "$logs"/bench-*.log

# The scripts that report figures, in a fixed order.
scripts=()
for script in "$top"/scripts/bench-*.sh; do
    if grep -q '^# .*FIGURE\|echo.*FIGURE\|printf.*FIGURE' "$script"; then
        scripts+=("$script")
    fi
done

for ((round = 1; round <= rounds; round++)); do
    for script in "${scripts[@]}"; do
        name=$(basename "$script" .sh)
        echo "round $round/$rounds: $name"
        if bash "$script" "$build" >"$logs/$name.out" 2>"$logs/$name.err"; then
            grep '^FIGURE ' "$logs/$name.out" >>"$figures" || true
        else
            echo "  $name failed (see $logs/$name.log)"
        fi
        cat "$logs/$name.out" "$logs/$name.err" >>"$logs/$name.log"
        rm -f "$logs/$name.out" "$logs/$name.err"
    done
done

# name|what it measures|goal: "ratio N" (now / floor at most N) or "more N" (now - floor at most N)
table='launcher_service_ms|ServiceLauncher, exec to the console address handed to the shell (ms)|ratio 1.5
launcher_standalone_ms|StandaloneLauncher, the same (ms)|ratio 1.5
premain_ms|time before main, the slowest of the programs (ms)|more 0.3
premain_winmain_ms|time before main, a WinMain that returns (ms)|more 0.3
scm_query_us|QueryServiceStatus on open handles (us)|ratio 2
scm_open_query_close_us|open, QueryServiceStatus and close (us)|ratio 2
ctext_find_ratio|CText::Find at 16 KiB, match case|ratio 3
ctext_find_nocase_ratio|CText::Find at 16 KiB, any case|ratio 3
formattext_ratio|FormatText of a long text|ratio 2
server_main_ms|VornatServer exec to Java main (ms)|ratio 1.03'

median() {
    sort -g | awk '{ v[NR] = $1 } END { if (NR) print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# One row: figure, now, floor, ratio, goal, met.
row() {
    local name=$1 what=$2 goal=$3
    local now floor
    local ratio difference
    now=$(awk -v n="$name" '$2 == n { print $3 }' "$figures" | median)
    floor=$(awk -v n="$name" '$2 == n { print $4 }' "$figures" | median)
    ratio=$(awk -v n="$name" '$2 == n && $4 > 0 { print $3 / $4 }' "$figures" | median)
    difference=$(awk -v n="$name" '$2 == n { print $3 - $4 }' "$figures" | median)
    if [ -z "$now" ]; then
        case "$goal" in
        ratio*) goal="<= ${goal#ratio } x" ;;
        more*) goal="<= +${goal#more }" ;;
        esac
        printf '%-26s %10s %10s %8s %12s  %s\n' "$name" - - - "${goal:--}" "not available"
        return
    fi
    awk -v name="$name" -v now="$now" -v floor="$floor" -v goal="$goal" -v ratio="${ratio:-0}" \
        -v difference="${difference:-0}" 'BEGIN {
        split(goal, g, " ")
        if (g[1] == "ratio") { shown = "<= " g[2] " x"; met = ratio <= g[2] }
        else if (g[1] == "more") { shown = "<= +" g[2]; met = difference <= g[2] }
        else { shown = "-"; met = -1 }
        printf "%-26s %10s %10s %8.2f %12s  %s\n", name, shortest(now), shortest(floor), ratio,
            shown, met < 0 ? "-" : (met ? "met" : "not met")
    }
    function shortest(v) { return sprintf(v >= 100 ? "%.0f" : v >= 10 ? "%.1f" : "%.2f", v) }'
}

echo
echo "Medians of $rounds interleaved rounds ($build):"
printf '%-26s %10s %10s %8s %12s  %s\n' figure now floor ratio goal met
known=" "
while IFS='|' read -r name what goal; do
    row "$name" "$what" "$goal"
    known+="$name "
done <<<"$table"
# Figures the scripts report beyond the table, without a goal.
for name in $(awk '{ print $2 }' "$figures" | sort -u); do
    case "$known" in *" $name "*) continue ;; esac
    row "$name" "" ""
done
echo
while IFS='|' read -r name what goal; do
    printf '  %-26s %s\n' "$name" "$what"
done <<<"$table"
