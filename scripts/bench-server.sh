#!/usr/bin/env bash
# Benchmark: VornatServer's time from exec to the Java main and its peak memory, beside a bare JNI
# launcher, java and jsvc on the same class.
#
#   scripts/bench-server.sh [BUILD_DIR] [RUNS]      (defaults: build, $BENCH_RUNS or 10)
#
# The four start the same main class (vornatprobe.Marker of the server tests) in the same
# JVM library. The class writes the time at which main was entered and the process's peak
# resident memory (VmHWM) at that moment; the time of the exec is taken by the shell right
# before it. VornatServer runs on a machine whose clock is a million times fast, so that the
# fixed pauses and the database wait of its start take microseconds, with PostgreSQL chosen,
# so that no database server is started, and in silent mode. The bare launcher
# (tests/bench/jni_floor.c) loads the JVM library and calls main with the same options, its
# output going to a log file it empties first, as VornatServer's goes to its LogFile, and
# nothing else: it is the floor VornatServer is held against. (Emptying a log that the run
# before wrote a moment ago can cost the host's file system milliseconds, which both pay.) Runs alternate between the four
# programs; the table shows medians, and a line "FIGURE server_main_ms <VornatServer ms> <bare
# launcher ms>" follows for scripts/bench.sh.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
runs=${2:-${BENCH_RUNS:-10}}
jdk=/usr/lib/jvm/java-17-openjdk-amd64
jar=$build/share/vornat-tests/vornat-probe.jar
server_key='HKLM\SOFTWARE\Ulmanor Software\Vornat\Server'

if ! command -v jsvc >/dev/null; then
    echo "Installing jsvc (Debian's Commons Daemon launcher)"
    sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    $sudo_cmd apt-get install -y -qq jsvc >/dev/null
fi
jsvc=$(command -v jsvc) # jsvc re-executes itself and wants its own path

cmake --build "$build" --target VornatServer w32 vornat_probe_jar vornat_standin_jar jni_floor >/dev/null

work=$(mktemp -d /tmp/vornat-bench-XXXXXX)
running=""
cleanup() {
    [ -n "$running" ] && kill -KILL "$running" 2>/dev/null
    [ -f "$work/jsvc.pid" ] && kill -KILL "$(cat "$work/jsvc.pid")" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# The installation VornatServer starts from: the marker class instead of the Java server.
export W32_PREFIX=$work/machine
mkdir -p "$W32_PREFIX"
printf 'clock = 1000000\n' >"$W32_PREFIX/machine.conf"
"$build/bin/w32-layout-installation" --database postgresql --jvm "$jdk/lib/server/libjvm.so" \
    --rmi-server "-Dvornat.marker=$work/marker" >"$work/layout.txt"
"$build/bin/w32" reg add "$server_key" /v ClassPath /t REG_SZ /d "$jar" /f >/dev/null
"$build/bin/w32" reg add "$server_key" /v ClassName /t REG_SZ /d vornatprobe/Marker /f >/dev/null
server=$W32_PREFIX/drive_c/Vornat/bin/VornatServer

# Microseconds since the epoch from bash's EPOCHREALTIME ("seconds.micros").
micros() {
    local text=${1/[.,]/}
    echo $((10#$text))
}

# Runs a program until its main has been entered; prints "<ms from exec to main> <peak kB>".
measure() {
    rm -f "$work/marker" "$work/exec-time" "$work/jsvc.pid"
    bash -c 'echo "$EPOCHREALTIME" >"$0"; exec "$@"' "$work/exec-time" "$@" >"$work/output.txt" 2>&1 &
    running=$!
    local waited=0
    until [ -s "$work/marker" ]; do
        sleep 0.005
        waited=$((waited + 1))
        if [ $waited -gt 4000 ] || ! kill -0 "$running" 2>/dev/null && [ ! -s "$work/marker" ]; then
            echo "no marker from $1:" >&2
            cat "$work/output.txt" >&2
            exit 1
        fi
    done
    kill -TERM "$running" 2>/dev/null || true
    wait "$running" 2>/dev/null || true
    running=""
    [ -f "$work/jsvc.pid" ] && kill -KILL "$(cat "$work/jsvc.pid")" 2>/dev/null
    local line entered peak started
    read -r line <"$work/marker"
    entered=$(echo "$line" | cut -d' ' -f3)
    peak=$(echo "$line" | cut -d' ' -f4)
    started=$(micros "$(cat "$work/exec-time")")
    echo "$(((entered - started) / 100))" "$peak" # tenths of a millisecond
}

run_java() {
    measure "$jdk/bin/java" -cp "$jar" "-Dvornat.marker=$work/marker" vornatprobe.Marker
}
run_jsvc() {
    measure "$jsvc" -nodetach -java-home "$jdk" -cp "$jar:/usr/share/java/commons-daemon.jar" \
        "-Dvornat.marker=$work/marker" -pidfile "$work/jsvc.pid" -outfile /dev/null -errfile /dev/null \
        vornatprobe.Marker
}
run_jni() {
    measure "$build/tests/bench/jni_floor" --log "$work/floor-log.txt" \
        "$jdk/lib/server/libjvm.so" vornatprobe/Marker "-Djava.class.path=$jar" "-Dvornat.marker=$work/marker"
}
run_server() {
    measure "$server" /silent
}

programs=(jni java jsvc server)
declare -A times peaks
for program in "${programs[@]}"; do
    "run_$program" >/dev/null # warm the caches
done
for ((i = 0; i < runs; i++)); do
    for program in "${programs[@]}"; do
        read -r t p < <("run_$program")
        times[$program]+="$t "
        peaks[$program]+="$p "
    done
done

median() {
    tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}
minimum() {
    tr ' ' '\n' | grep . | sort -n | head -n 1
}

echo "exec to main entered, and peak resident memory at main ($runs runs each, medians)"
printf '%-14s %12s %12s %14s\n' program "time ms" "fastest ms" "peak MB"
declare -A median_time median_peak
for program in "${programs[@]}"; do
    median_time[$program]=$(echo "${times[$program]}" | median)
    median_peak[$program]=$(echo "${peaks[$program]}" | median)
    fastest=$(echo "${times[$program]}" | minimum)
    name=$program
    [ "$program" = server ] && name=VornatServer
    [ "$program" = jni ] && name="bare JNI"
    printf '%-14s %12s %12s %14s\n' "$name" \
        "$(awk -v t="${median_time[$program]}" 'BEGIN { printf "%.1f", t / 10 }')" \
        "$(awk -v t="$fastest" 'BEGIN { printf "%.1f", t / 10 }')" \
        "$(awk -v k="${median_peak[$program]}" 'BEGIN { printf "%.1f", k / 1024 }')"
done
awk -v st="${median_time[server]}" -v jt="${median_time[java]}" -v sp="${median_peak[server]}" \
    -v jp="${median_peak[java]}" 'BEGIN {
        dt = 100 * (st - jt) / jt; dp = 100 * (sp - jp) / jp
        printf "VornatServer against java: time %+.1f%%, memory %+.1f%% (goal: within 5%% on both: %s)\n",
            dt, dp, (dt <= 5 && dp <= 5) ? "met" : "not met"
    }'
printf 'FIGURE server_main_ms %s %s\n' \
    "$(awk -v t="${median_time[server]}" 'BEGIN { printf "%.1f", t / 10 }')" \
    "$(awk -v t="${median_time[jni]}" 'BEGIN { printf "%.1f", t / 10 }')"
