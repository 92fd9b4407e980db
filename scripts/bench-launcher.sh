#!/usr/bin/env bash
# Benchmark: a console launcher's whole run with the server already up, from its exec to its exit
# right after it handed the console address to the shell, beside the same work in a small C program.
#
#   bash scripts/bench-launcher.sh [BUILD_DIR] [RUNS]      (defaults: build-bench, $BENCH_RUNS or 30)
#
# ServiceLauncher runs on a machine whose service manager has "Vornat Server" running (the
# ipc-daemon stand-in in that service's place); StandaloneLauncher on one where a holder keeps
# VornatServer's two named events. Each opens the console through ShellExecuteA, whose opener
# machine.conf sets to /bin/true, so that the hand-over is a real spawn and nothing else.
#
# The floor (tests/bench/launcher_floor.c) does the same work through plain POSIX: it reads
# bin\vornat.conf whole for the port and the context root, asks a service-state answerer once
# over a new Unix socket connection (the service form) or opens a file and asks whether its
# holder still has it locked (the standalone form), appends the address to a journal and
# spawns /bin/true with it, without waiting. It has no pending installation check and no
# registry: what our launchers spend on those is part of what the ratio shows.
#
# Runs alternate between the four programs and a WinMain that returns at once, which shows what
# of a launcher's time is the start and end of any program of the platform
# (tests/bench/exec_timer.c: posix_spawn to waitpid); the table shows medians, and FIGURE lines
# ("FIGURE name now_ms floor_ms") follow for scripts/bench.sh.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
case "${1:-}" in
-h | --help) sed -n '2,22s/^# \{0,1\}//p' "$0"; exit 0 ;;
esac
build=${1:-build-bench}
runs=${2:-${BENCH_RUNS:-30}}
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
build=$(cd "$build" && pwd)
cmake --build "$build" -j 8 --target ServiceLauncher StandaloneLauncher w32 w32-scm \
    dbservices exec_timer launcher_floor events_holder empty_program >/dev/null

work=$(mktemp -d /tmp/vornat-bench-launcher-XXXXXX)
holders=()
cleanup() {
    for pid in "${holders[@]}"; do
        kill -KILL "$pid" 2>/dev/null || true
    done
    # The service first, so that no stand-in outlives its manager.
    "$build/bin/w32" sc stop "Vornat Server" >/dev/null 2>&1 || true
    for _ in $(seq 100); do
        "$build/bin/w32" sc query "Vornat Server" 2>/dev/null | grep -q STOPPED && break
        sleep 0.05
    done
    "$build/bin/w32" machine stop >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

export W32_PREFIX=$work/machine
mkdir -p "$W32_PREFIX"
printf 'opener = /bin/true\n' >"$W32_PREFIX/machine.conf"
"$build/bin/w32-layout-installation" --database postgresql --https-port 8443 \
    --context-root /vornat/ >"$work/layout.txt"
bin=$W32_PREFIX/drive_c/Vornat/bin
address=https://127.0.0.1:8443/vornat/login.jsp

# The service edition's machine: its manager, with "Vornat Server" running.
"$build/bin/w32" machine start >/dev/null
"$build/bin/w32" sc create "Vornat Server" \
    binPath= 'C:\Vornat\psql\bin\ipc-daemon.exe --service' >/dev/null
"$build/bin/w32" sc start "Vornat Server" >/dev/null
for _ in $(seq 100); do
    "$build/bin/w32" sc query "Vornat Server" | grep -q RUNNING && break
    sleep 0.05
done
"$build/bin/w32" sc query "Vornat Server" | grep -q RUNNING || {
    echo "bench-launcher: the service did not come up" >&2
    exit 1
}

# The standalone edition's: a server's events held by a stand-in.
"$build/tests/bench/events_holder" VornatShutdownEvent VornatRunningEvent >"$work/holder.txt" &
holders+=($!)
disown # its end at the cleanup is no news
# The floor's answerer and its locked object.
"$build/tests/bench/launcher_floor" answer "$work/floor.socket" "$work/floor.object" &
holders+=($!)
disown
for _ in $(seq 100); do
    [ -s "$work/holder.txt" ] && [ -S "$work/floor.socket" ] && break
    sleep 0.02
done

conf=$bin/vornat.conf
floor=$build/tests/bench/launcher_floor
"$build/tests/bench/exec_timer" "$runs" \
    -- ServiceLauncher "$bin/ServiceLauncher" \
    -- floor-service "$floor" service "$work/floor.socket" "$conf" "$work/floor-shell.log" /bin/true \
    -- StandaloneLauncher "$bin/StandaloneLauncher" \
    -- floor-standalone "$floor" standalone "$work/floor.object" "$conf" "$work/floor-shell.log" /bin/true \
    -- empty "$build/tests/bench/empty_program" \
    >"$work/times.txt"

# Every run must have opened the console: the shell's journal and the floor's hold one line each.
opened=$(grep -c "$address" "$W32_PREFIX/logs/shell.log" || true)
floor_opened=$(grep -c "$address" "$work/floor-shell.log" || true)
if [ "$opened" -ne $((2 * (runs + 1))) ] || [ "$floor_opened" -ne $((2 * (runs + 1))) ]; then
    echo "bench-launcher: $opened launcher and $floor_opened floor runs opened $address," \
        "not $((2 * (runs + 1))) each" >&2
    exit 1
fi

median_of() {
    awk -v name="$1" '$1 == name { printf "%.2f", $2 / 1000 }' "$work/times.txt"
}
fastest_of() {
    awk -v name="$1" '$1 == name { printf "%.2f", $3 / 1000 }' "$work/times.txt"
}
echo "exec to exit, the console address handed to the shell ($runs runs each, medians)"
printf '%-20s %10s %12s %10s %8s\n' launcher "time ms" "fastest ms" "floor ms" ratio
for edition in service standalone; do
    name=ServiceLauncher
    [ "$edition" = standalone ] && name=StandaloneLauncher
    now=$(median_of "$name")
    floor_ms=$(median_of "floor-$edition")
    printf '%-20s %10s %12s %10s %8s\n' "$name" "$now" "$(fastest_of "$name")" "$floor_ms" \
        "$(awk -v a="$now" -v b="$floor_ms" 'BEGIN { printf "%.2f", a / b }')"
    printf 'FIGURE launcher_%s_ms %s %s\n' "$edition" "$now" "$floor_ms" >>"$work/figures.txt"
done
printf '%-20s %10s %12s\n' "empty WinMain" "$(median_of empty)" "$(fastest_of empty)"
cat "$work/figures.txt"
