#!/usr/bin/env bash
# Benchmark: the time from exec to main (WinMain for a Windows program) of each program, beside
# a plain C++ program's.
#
#   scripts/bench-premain.sh [BUILD_DIR] [ROUNDS]      (defaults: build, 300)
#
# What a program spends before its WinMain is the dynamic loader's work (finding and mapping
# libwin32.so and the libraries it needs, binding their symbols and relocations) and the
# platform's static constructors. premain_timer (platform/tests/premain) starts each program
# traced, stops it at the first instruction of its WinMain (or main) and kills it there, so the
# program's own work counts for nothing. The floor is a C++ program that only returns from main
# (linked with the C++ library, as every program here is); the least Windows program is a
# WinMain that returns, entered through the platform's main like the product's programs. All
# run on a fresh machine of their own, round robin; the table shows medians and the fastest
# run, and each program's difference from the plain program's median.
#
# The last lines are for scripts that collect the figures: "FIGURE <name> <ms> <floor ms>", for
# the slowest of the product's programs (premain_ms) and for the least Windows program
# (premain_winmain_ms), both against the plain program.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
rounds=${2:-300}
programs=(ServiceLauncher StandaloneLauncher VornatServer VornatService)

cmake --build "$build" --target premain_timer premain_plain_program premain_minimal_winmain \
    "${programs[@]}" >/dev/null

work=$(mktemp -d /tmp/vornat-premain-XXXXXX)
trap 'rm -rf "$work"' EXIT
export W32_PREFIX=$work/machine
mkdir -p "$W32_PREFIX"
printf 'clock = 1\n' >"$W32_PREFIX/machine.conf"
unset W32_CONSOLE

probes=$build/platform/tests/premain
runs=(-- plain "$probes/premain_plain_program" -- winmain "$probes/premain_minimal_winmain")
for program in "${programs[@]}"; do
    runs+=(-- "$program" "$build/bin/$program")
done
"$probes/premain_timer" "$rounds" "${runs[@]}" >"$work/times.txt"

ms() { awk -v us="$1" 'BEGIN { printf "%.3f", us / 1000 }'; }

read -r _ floor _ < <(grep '^plain ' "$work/times.txt")
slowest=0
printf '%-22s %12s %12s %14s\n' "program" "median ms" "fastest ms" "over plain ms"
while read -r name median fastest; do
    label=$name
    case $name in
    plain) label="plain C++ program" ;;
    winmain) label="least Windows program" ;;
    *) [ "$median" -gt "$slowest" ] && slowest=$median ;;
    esac
    printf '%-22s %12s %12s %14s\n' "$label" "$(ms "$median")" "$(ms "$fastest")" \
        "$(ms $((median - floor)))"
done <"$work/times.txt"
read -r _ winmain _ < <(grep '^winmain ' "$work/times.txt")
echo "($rounds rounds; goal: at most 0.3 ms over the plain program)"
echo "FIGURE premain_ms $(ms "$slowest") $(ms "$floor")"
echo "FIGURE premain_winmain_ms $(ms "$winmain") $(ms "$floor")"
