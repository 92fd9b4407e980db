# Shared helpers of the stand-in tests: a throw-away machine, an installation on it, servers that are always cleaned up.
# shellcheck shell=bash
#
# Expects STANDIN_BIN (the build tree's bin, with the layout command) and STANDIN_HOST (the
# JNI test host) in the environment, as CTest sets them.
set -euo pipefail
: "${STANDIN_BIN:?}" "${STANDIN_HOST:?}"

work=$(mktemp -d /tmp/standin-test.XXXXXX)
jvm_library=/usr/lib/jvm/java-17-openjdk-amd64/lib/server/libjvm.so
started_pids=()
short_dirs=()
passes=0
failures=0

cleanup() {
    local pid
    for pid in "${started_pids[@]}"; do
        kill -KILL "$pid" 2>/dev/null || true
    done
    for pid in "${started_pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    # A machine with its own network keeps it by a mount below its prefix (w32 network remove).
    awk -v below="$work/" 'index($5, below) == 1 { print $5 }' /proc/self/mountinfo |
        xargs -r -n 1 umount -l 2>/dev/null || true
    rm -rf "$work" "${short_dirs[@]}"
}
trap cleanup EXIT
# A test stopped from outside (CTest's time limit) still cleans up.
trap 'exit 143' TERM INT HUP

# check "what" command...: counts the command's success, reports its failure and goes on.
check() {
    local what=$1
    shift
    if "$@"; then
        passes=$((passes + 1))
    else
        failures=$((failures + 1))
        echo "FAILED: $what"
    fi
}

finish() {
    echo "$passes passed, $failures failed"
    [ "$failures" -eq 0 ]
}

# Shows the files a failed case leaves, for the reader of the test output.
show() {
    local file
    for file in "$@"; do
        echo "----- $file"
        cat "$file" 2>/dev/null || echo "(missing)"
    done
}

# wait_for FILE PATTERN [SECONDS]: true once the file holds a line matching the extended regex.
wait_for() {
    local file=$1 pattern=$2 limit=${3:-10} i
    for ((i = 0; i < limit * 20; i++)); do
        grep -qE -- "$pattern" "$file" 2>/dev/null && return 0
        sleep 0.05
    done
    return 1
}

# wait_until SECONDS command...: true once the command succeeds.
wait_until() {
    local limit=$1 i
    shift
    for ((i = 0; i < limit * 20; i++)); do
        "$@" && return 0
        sleep 0.05
    done
    return 1
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

has_line() { grep -qE -- "$2" "$1" 2>/dev/null; }
lacks_line() { ! grep -qE -- "$2" "$1" 2>/dev/null; }
# A child that has ended stays a zombie until waited for, so its state is read.
is_gone() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    stat=${stat##*) }
    [ "${stat:0:1}" = Z ]
}
is_alive() { ! is_gone "$1"; }

# The number of the first line matching a regex, or nothing.
line_number() {
    grep -nE -- "$2" "$1" | head -n 1 | cut -d: -f1
}

# layout [options]: lays out an installation on this test's machine and reads its summary.
layout() {
    "$STANDIN_BIN/w32-layout-installation" --prefix "$work/machine" "$@" >"$work/layout.txt"
    install_host=$(summary install_host)
    https_port=$(summary https_port)
    database_port=$(summary database_port)
    if [ -f "$install_host/mysql/my.ini" ]; then
        short_dirs+=("$(dirname "$(sed -n 's/^socket=//p' "$install_host/mysql/my.ini" | head -n 1)")")
    fi
}

summary() {
    sed -n "s/^$1=//p" "$work/layout.txt" | head -n 1
}

# start_java EXTRA-OPTION [--args A...]: runs the server's main in the JNI host, as the programs do.
# Its standard output goes to $java_stdout when set (emptied first, as the programs create it).
start_java() {
    local extra=$1
    shift
    log="$install_host/bin/serverlog.txt"
    out=${java_stdout:-$work/stdout.txt}
    err="$work/stderr.txt"
    rm -f "$out" "$err" "$log"
    "$STANDIN_HOST" "$jvm_library" "$install_host/server/lib/vornat-standin.jar" org/jboss/Main \
        "$install_host/bin" "$extra" "$@" >"$out" 2>"$err" &
    java_pid=$!
    started_pids+=("$java_pid")
}

# ends_with_code PID CODE [SECONDS]: the started process ends within the time with that exit code.
ends_with_code() {
    local pid=$1 expected=$2 limit=${3:-10} code=0
    wait_until "$limit" is_gone "$pid" || return 1
    wait "$pid" || code=$?
    [ "$code" = "$expected" ] || {
        echo "exit code $code, expected $expected"
        return 1
    }
}

# https_status PATH: the HTTP status of the console's PATH, the certificate checked
# against the installation's own; 000 when nothing answers.
https_status() {
    curl -s -o "$work/page.html" -w '%{http_code}' --max-time 5 \
        --cacert "$install_host/server/conf/console.pem" "https://127.0.0.1:$https_port$1" || true
}

serves() { [ "$(https_status "$1")" = 200 ]; }
serves_nothing() { [ "$(https_status "$1")" = 000 ]; }

# port_open PORT: something accepts TCP connections on 127.0.0.1 at the port.
port_open() {
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}
port_closed() { ! port_open "$1"; }
