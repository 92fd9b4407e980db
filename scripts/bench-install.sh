#!/usr/bin/env bash
# Benchmark: the unattended installation through VornatSetup, host start to console opened, by step.
#
#   bash scripts/bench-install.sh [BUILD_DIR] [RUNS] [--postgresql|--standalone|--all] [--no-build]
#                                 (defaults: build, 5; the service edition with MySQL only)
#
# Each run installs on a fresh machine (a prefix of its own with network = own and opener = none,
# removed after through uninstall.sh) as run.sh does: its distribution and answers, VornatSetup
# --answers, Finish on page 12 with the console box ticked, so that the wizard waits for the
# server's first start and opens the console. --postgresql adds the service edition with
# PostgreSQL (its services under an account made for the run), --standalone the standalone
# edition on Windows 98, --all both; --no-build takes the tree as it is built. One uncounted run
# of each case fills the caches, then the cases' runs alternate. The table shows each step's
# medians, and the least and most of it less its pauses.
#
# Steps, by the setup log's lines: host start, pages 1-10 and EntryPoint1 (to "page 11"); files,
# page 11's copy, templates and settings (to "EntryPoint12"); services, EntryPoint12 (to its
# answer); first start, from that answer to the console opened. All is read after each run:
#   host start       the shell's clock right before the exec of VornatSetup
#   setup log        its lines' millisecond offsets, counted from the log's birth time
#   console opened   logs/shell.log written: the machine's journal of the ShellExecuteA "open"
#   server ready     bin\serverlog.txt last written: the Java server's start banner
#   service running  scm/state last written: the manager's record of Vornat Server's report
#   processes        /proc start times of the services' processes and of the JVM's "VM Thread"
#
# Pauses subtracted, the constants of the installation and of the server programs:
#   services     PostgreSQL: 500 ms after ipc-daemon's start, 5000 ms after postmaster's and
#                500 ms before the server's, in full. MySQL: 1000 ms after its start and 500 ms
#                before the server's, only as far as they outlast MariaDB's start (its pid file):
#                the server's service start waits for its dependency "MySQL Server" to run in any
#                case, and on a fresh machine MariaDB makes its system tables meanwhile.
#   first start  VornatService's 4000 ms after its database wait (VornatServer's 2000 ms in the
#                standalone edition), and the polls from the server ready to the console opened
#                as each run took them: VornatService's 100 ms log watch, then the wizard's 250 ms
#                pass (the standalone wizard finds the banner itself in its pass).
# Under the table, the pauses as the runs' timing shows them: the services' processes at least
# their pauses apart, the JVM at least 4000 (2000) ms after the server's process, the polls within
# their intervals, and the setup log's clock against the shell's journal. The database waits'
# 1000 ms probes wait for the database, not a fixed time: they stay in.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR/..
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

build="" runs="" cases=(mysql) prepare=1
for option in "$@"; do
    case "$option" in
    --postgresql) cases+=(postgresql) ;;
    --standalone) cases+=(standalone) ;;
    --all) cases+=(postgresql standalone) ;;
    --no-build) prepare=0 ;;
    -h | --help) sed -n '2,39s/^# \{0,1\}//p' "$0"; exit 0 ;;
    -*) echo "bench-install.sh: unknown option $option (see --help)" >&2; exit 2 ;;
    *) if [ -z "$build" ]; then build=$option; else runs=$option; fi ;;
    esac
done
mapfile -t cases < <(printf '%s\n' "${cases[@]}" | awk '!seen[$0]++')
build=$(cd "${build:-$top/build}" && pwd)
runs=${runs:-5}
bin="$build/bin"
[ "$prepare" = 0 ] || cmake --build "$build" -j "$(nproc)" >/dev/null

work=$(mktemp -d /tmp/vornat-bench-install-XXXXXX)
chmod 755 "$work" # the PostgreSQL services' host user reaches its installation
# What run_steps.sh reads: unattended, the default folder, an account of this run.
interactive=0 destination="" account="w32bench$$" account_password=Vornat-Db1
setup_pid=""
export W32_PREFIX="$work/machine"
unset DISPLAY WAYLAND_DISPLAY # no browser: the machine's opener is none
source scripts/machine.sh
source scripts/run_steps.sh

# The machine's processes that two looks a second apart both see (a look's own grep is gone).
lasting_processes() {
    local first
    first=$(machine_processes | sort)
    sleep 1
    comm -12 <(echo "$first") <(machine_processes | sort)
}

# Uninstalls the machine, ends what still runs on it, removes its network, short folder and files.
remove_machine() {
    [ -d "$W32_PREFIX" ] || return 0
    local short pids
    read_installation
    short=$(sed -n 's|^socket=\(/tmp/w32mysql-[0-9a-f]*\)/s\r*$|\1|p' \
        "$install_host/mysql/my.ini" 2>/dev/null || true)
    if ! VORNAT_BUILD=$build bash scripts/uninstall.sh >"$work/uninstall.txt" 2>&1; then
        echo "bench-install.sh: uninstall.sh failed on $W32_PREFIX:" >&2
        tail -n 5 "$work/uninstall.txt" >&2
    fi
    mapfile -t pids < <(lasting_processes)
    [ ${#pids[@]} -eq 0 ] || kill -KILL "${pids[@]}" 2>/dev/null || true
    "$bin/w32" network remove >/dev/null 2>&1 || true
    [ -z "$short" ] || rm -rf "$short"
    rm -rf "$W32_PREFIX"
}

cleanup() {
    [ -z "$setup_pid" ] || kill -KILL "$setup_pid" 2>/dev/null || true
    remove_machine
    if id "$account" >/dev/null 2>&1; then userdel "$account" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP

fail_run() {
    echo "bench-install.sh: $1 ($W32_PREFIX):" >&2
    tail -n 8 "$W32_PREFIX/logs/VornatSetup.log" "$W32_PREFIX/logs/messagebox.log" \
        "$work/setup-output.txt" >&2 2>/dev/null || true
    exit 1
}

# Seconds since the epoch at which a file was made (W) or last written (Y); 0 when it is missing.
file_time() { stat -c "%.9$1" "$2" 2>/dev/null || echo 0; }

# The setup log's offset (ms) of its first line whose text matches the pattern.
log_offset() {
    awk -v pattern="$1" '{ sub(/\r$/, ""); text = $0; sub(/^ *[0-9]+ /, "", text) }
        text ~ pattern { print $1; exit }' "$W32_PREFIX/logs/VornatSetup.log"
}

# The process the manager started last for a service, from its log.
service_pid() {
    sed -n "s/^.* $1: started process \([0-9]*\)$/\1/p" "$W32_PREFIX/scm/daemon.log" | tail -n 1
}

standalone_server_pid() {
    local pid
    for pid in $(machine_processes); do
        case "$(tr '\0' '\n' 2>/dev/null <"/proc/$pid/cmdline" | head -n 1)" in
        *\\VornatServer.exe) echo "$pid"; return ;;
        esac
    done
}

# Seconds since the epoch at which a process (or a thread, /proc/PID/task/TID) started: its start
# in clock ticks after the boot (field 22 of stat), and the boot from the uptime; 0 when gone.
started_at() {
    local stat
    if [ -z "$1" ] || ! stat=$(cat "/proc/$1/stat" 2>/dev/null); then
        echo 0
        return
    fi
    echo "${stat##*) }" | awk -v hz="$(getconf CLK_TCK)" -v now="$EPOCHREALTIME" \
        -v uptime="$(cut -d' ' -f1 /proc/uptime)" '{ printf "%.3f\n", now - uptime + $20 / hz }'
}

jvm_started_at() {
    local task
    for task in /proc/"$1"/task/*; do
        if [ "$(cat "$task/comm" 2>/dev/null)" = "VM Thread" ]; then
            started_at "$1/task/${task##*/}"
            return
        fi
    done
    echo 0
}

prepare_case() {
    case "$1" in
    mysql) edition=service database=mysql ;;
    postgresql) edition=service database=postgresql ;;
    standalone) edition=standalone database=mysql ;;
    esac
    prepare_machine >"$work/prepare.txt" 2>&1 || fail_run "the machine could not be prepared"
    echo "opener = none" >>"$W32_PREFIX/machine.conf"
    mkdir -p "$W32_PREFIX/logs"
    write_answers >"$work/answers.ini"
}

# VornatSetup unattended; the shell's clock right before its exec goes to exec-time.
run_setup_timed() {
    local code=0
    # shellcheck disable=SC2016 # the inner shell expands them
    timeout 900 bash -c 'echo "$EPOCHREALTIME" >"$0"; exec "$@"' "$work/exec-time" \
        "$bin/VornatSetup" --log "$W32_PREFIX/logs/VornatSetup.log" \
        --distribution "$W32_PREFIX/distribution" --answers "$work/answers.ini" \
        >"$work/setup-output.txt" 2>&1 &
    setup_pid=$!
    wait "$setup_pid" || code=$?
    setup_pid=""
    [ "$code" -eq 0 ] || fail_run "VornatSetup ended with exit code $code"
    [ "$(opened_count)" -eq 1 ] || fail_run "the wizard did not open the console exactly once"
    read_installation
    tail -n 1 "$install_host/bin/serverlog.txt" | grep -q 'Started in' ||
        fail_run "the server log does not end with the start banner"
}

# The times of a run (seconds since the epoch), one "name value" a line.
run_times() {
    local server database_service pid_file
    echo "exec $(cat "$work/exec-time")"
    echo "zero $(file_time W "$W32_PREFIX/logs/VornatSetup.log")"
    echo "console $(file_time Y "$W32_PREFIX/logs/shell.log")"
    echo "ready $(file_time Y "$install_host/bin/serverlog.txt")"
    if [ "$edition" = standalone ]; then
        server=$(standalone_server_pid)
    else
        server=$(service_pid "Vornat Server")
        echo "running $(file_time Y "$W32_PREFIX/scm/state")"
        database_service=$([ "$database" = postgresql ] && echo postmaster || echo "MySQL Server")
        echo "database $(started_at "$(service_pid "$database_service")")"
        [ "$database" = mysql ] || echo "ipc $(started_at "$(service_pid ipc-daemon)")"
        pid_file=$(sed -n 's|^pid-file=\(.*\)\r*$|\1|p' "$install_host/mysql/my.ini")
        echo "database_ready $(file_time Y "$pid_file")"
    fi
    echo "server $(started_at "$server")"
    echo "jvm $(jvm_started_at "$server")"
}

# From a run's times and setup log offsets ("t NAME SECONDS", "o NAME MS"), the case's lines:
# "CASE step:NAME MEASURED PAUSES" for each step and "CASE check:NAME MS" for each check.
step_figures() {
    awk -v label="$1" -v edition="$edition" -v database="$database" '
        $1 == "t" { t[$2] = $3 * 1000 } $1 == "o" { o[$2] = $3 }
        function at(line) { return t["zero"] + o[line] }
        function clamp(v, high) { return v < 0 ? 0 : v > high ? high : v }
        function ms(v) { return int(v + (v < 0 ? -0.5 : 0.5)) }
        function step(name, measured, pauses) {
            printf "%s step:%s %d %d\n", label, name, ms(measured), ms(pauses)
        }
        function check(name, v) { printf "%s check:%s %d\n", label, name, ms(v) }
        END {
            lag = t["console"] - t["ready"]
            if (edition == "standalone") { services = 0; first = 2000 }
            else if (database == "postgresql") { services = 6000; first = 4000 }
            else {
                first = 4000
                services = clamp(t["database"] + 1500 - t["database_ready"], 1500)
            }
            step("host", at("p11") - t["exec"], 0)
            step("files", o["e12"] - o["p11"], 0)
            step("services", o["e12a"] - o["e12"], services)
            step("first", t["console"] - at("e12a"), first + lag)
            step("total", t["console"] - t["exec"], services + first + lag)
            if (edition == "service") {
                if (database == "postgresql") check("ipc", t["database"] - t["ipc"])
                else check("mariadb", t["database_ready"] - t["database"])
                check("database", t["server"] - t["database"])
                check("watch", t["running"] - t["ready"])
                check("pass", t["console"] - t["running"])
            } else {
                check("pass", lag)
            }
            check("jvm", t["jvm"] - t["server"])
            check("clock", at("end") - t["console"])
        }'
}

# One installation of the case on a fresh machine; prints its step_figures.
measure_case() {
    prepare_case "$1"
    run_setup_timed
    {
        run_times | sed 's/^/t /'
        echo "o p11 $(log_offset '^page 11 [(]')"
        echo "o e12 $(log_offset '^EntryPoint12$')"
        echo "o e12a $(log_offset '^EntryPoint12 answered')"
        echo "o end $(log_offset '^setup ends with exit code 0')"
    } | step_figures "$1"
    remove_machine
}

describe() {
    case "$1" in
    mysql) echo "the service edition with MySQL" ;;
    postgresql) echo "the service edition with PostgreSQL" ;;
    standalone) echo "the standalone edition with MySQL (Windows 98)" ;;
    esac
}

for case in "${cases[@]}"; do
    echo "uncounted run: $(describe "$case")" >&2
    measure_case "$case" >/dev/null
done
: >"$work/figures.txt"
for ((i = 1; i <= runs; i++)); do
    for case in "${cases[@]}"; do
        echo "run $i of $runs: $(describe "$case")" >&2
        measure_case "$case" >>"$work/figures.txt"
    done
done

# The rows of the table and of the checks under it: kind, key, label.
write_labels() {
    cat <<'EOF'
step host host start, pages 1-10, EntryPoint1
step files files: page 11's copy and settings
step services services: EntryPoint12
step first first start: to the console opened
step total total
check mariadb MySQL Server's process to MariaDB ready (pid file)
check ipc ipc-daemon's process to postmaster's (pause 500)
check database database's process to Vornat Server's (1500, PostgreSQL 5500)
check jvm server's process to its JVM (pause 4000, standalone 2000)
check watch server ready to its running report (100 ms watch)
check pass to the console opened (the wizard's 250 ms pass)
check clock setup log's last line after the shell's journal
EOF
}

# The medians of the figures' steps and checks, in the order of the cases.
print_table() {
    write_labels >"$work/labels.txt"
    awk -v order="${cases[*]}" '
        function sorted(list, v,    n, i, j, x) {
            n = split(list, v, " ")
            for (i = 2; i <= n; i++)
                for (j = i; j > 1 && v[j - 1] > v[j]; j--) {
                    x = v[j]; v[j] = v[j - 1]; v[j - 1] = x
                }
            return n
        }
        function median(list,    v, n) {
            n = sorted(list, v)
            return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
        }
        function least(list,    v) { sorted(list, v); return v[1] }
        function most(list,    v) { return v[sorted(list, v)] }
        FNR == NR {
            keys[$1] = keys[$1] " " $2
            label = $0; sub(/^[^ ]+ [^ ]+ /, "", label); name[$2] = label
            next
        }
        $2 ~ /^step:/ {
            k = $1 SUBSEP substr($2, 6)
            measured[k] = measured[k] " " $3; pauses[k] = pauses[k] " " $4
            net[k] = net[k] " " ($3 - $4)
        }
        $2 ~ /^check:/ { value[$1, substr($2, 7)] = value[$1, substr($2, 7)] " " $3 }
        END {
            n = split(order, cases, " ")
            split(keys["step"], steps, " ")
            split(keys["check"], checks, " ")
            printf "%-11s %-37s %9s %7s %10s %7s %7s\n", "case", "step", "measured", "pauses",
                "less them", "min", "max"
            for (c = 1; c <= n; c++)
                for (s = 1; s in steps; s++) {
                    k = cases[c] SUBSEP steps[s]
                    printf "%-11s %-37s %9.0f %7.0f %10.0f %7.0f %7.0f\n", cases[c], name[steps[s]],
                        median(measured[k]), median(pauses[k]), median(net[k]), least(net[k]),
                        most(net[k])
                }
            printf "\nThe pauses in the runs\047 timing (ms)\n%-11s %-60s %7s %7s %7s\n", "case",
                "from, to", "median", "min", "max"
            for (c = 1; c <= n; c++)
                for (s = 1; s in checks; s++) {
                    k = cases[c] SUBSEP checks[s]
                    if (k in value)
                        printf "%-11s %-60s %7.0f %7.0f %7.0f\n", cases[c], name[checks[s]],
                            median(value[k]), least(value[k]), most(value[k])
                }
        }' "$work/labels.txt" "$work/figures.txt"
}

echo
echo "Unattended installation through VornatSetup, host start to the console opened" \
    "($runs runs per case, ms)"
print_table
