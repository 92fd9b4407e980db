#!/usr/bin/env bash
# The failures a user can meet on the main job's road, one CTest case per row of the table
# below, each on a fresh machine of its own network: the cause is made, run.sh installs
# unattended and must end with VornatSetup's exit code and the library's own message in the
# host's line; the machine must then be as before the attempt (services, keys, drive C:'s files,
# processes), and once the cause is removed a second run.sh installs and the console answers.
# Expects VORNAT_BUILD (a built tree) and VORNAT_TOP (the sources).
set -euo pipefail
: "${VORNAT_BUILD:?}" "${VORNAT_TOP:?}"

# row | run.sh's options, first attempt | second attempt (";" between words) | exit code |
# what the host's line says after "VornatSetup: "
rows=(
    "mysql-port|||3|page 4 (Database and Ports) refused Next: Vornat installation: MySQL port is already reserved."
    "postgresql-password|--postgresql|--postgresql|3|page 4 (Database and Ports) refused Next: Vornat installation: Given user name or password is incorrect. Please check your typing."
    "server-start|||1|the installation failed: Vornat installation: The server failed to start up. Please send a C:\Vornat\bin\serverlog.txt to support@example.com"
    "mysql-service|||1|the installation failed: Severe: Couldn't start MySQL server"
    "blank-folder|--destination;C:\My Apps\Vornat|--destination;C:\Apps\Vornat|3|page 7 (Destination Folder) refused Next: Vornat: The destination directory cannot contain spaces"
)
# Not a row: EntryPoint1's refusal without administrator rights needs VornatSetup under another
# uid, which would have to write the machine's registry and journals: the prefix would have to
# be opened to every user.

row=$1
line=""
for entry in "${rows[@]}"; do
    [[ $entry == "$row|"* ]] && line=$entry
done
[ -n "$line" ] || { echo "unknown row $row" >&2; exit 2; }
IFS='|' read -r _ first second expected_code expected_line <<<"$line"
IFS=';' read -ra first_options <<<"$first"
IFS=';' read -ra second_options <<<"$second"

bin="$VORNAT_BUILD/bin"
w32="$bin/w32"
work=$(mktemp -d /tmp/e2e-failure.XXXXXX)
# The PostgreSQL services run as a host user of their own, which must reach the installation.
chmod 755 "$work"
export W32_PREFIX="$work/machine"
export VORNAT_DB_ACCOUNT="w32fail$$"
failures=0 cause_pid=""

# shellcheck source=../../scripts/machine.sh
source "$VORNAT_TOP/scripts/machine.sh"
# shellcheck source=checks.sh
source "$VORNAT_TOP/tests/e2e/checks.sh"

cleanup() {
    [ -z "$cause_pid" ] || kill "$cause_pid" 2>/dev/null || true
    remove_machine
    remove_short_folders
    remove_account_and_work
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP

# MariaDB's short folders of this machine's installations, outside the machine.
short_folders() {
    local short
    for short in /tmp/w32mysql-*; do
        [[ $(readlink "$short/m" 2>/dev/null) == "$W32_PREFIX"/* ]] && echo "$short"
    done
    return 0
}
remove_short_folders() { short_folders | xargs -r rm -rf; }

# What an attempt may change: the services, the keys below the software and services keys,
# drive C:'s files, the machine's processes (by command line), MariaDB's short folders.
machine_state() {
    local service
    for service in "Vornat Server" "MySQL Server" postmaster ipc-daemon; do
        echo "$service: $("$w32" sc query "$service" 2>&1 | grep -E 'STATE|FAILED' | tr -s ' ' || true)"
    done
    {
        "$w32" reg query 'HKLM\SOFTWARE' /s 2>/dev/null || true
        "$w32" reg query 'HKLM\SYSTEM\CurrentControlSet\Services' /s 2>/dev/null || true
        # The two keys above are the system's own, made at their first use.
    } | tr -d '\r' | grep -vxE 'HKEY_LOCAL_MACHINE\\(SOFTWARE|SYSTEM\\CurrentControlSet\\Services)|' || true
    (cd "$W32_PREFIX/drive_c" && find . | sort)
    local pid
    for pid in $(machine_processes); do
        started_here "$pid" || tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline" || true
        echo
    done | grep -v '^$' | sort
    short_folders
}

# True for this test's own processes (its subshells and pipelines), which also carry the prefix.
started_here() {
    local pid=$1
    while [ "${pid:-1}" -gt 1 ] && [ "$pid" != $$ ]; do
        pid=$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | cut -d' ' -f2)
    done
    [ "$pid" = $$ ]
}

# The causes, made before the first attempt and removed before the second.
# A listener on the machine's 127.0.0.1, in a session of its own (not one of this test's
# processes); its pid in $work/listener.pid.
listen_on() {
    setsid -f "$w32" network exec -- python3 -c "import os, socket, time
s = socket.socket(); s.bind(('127.0.0.1', $1)); s.listen()
open('$work/listener.pid', 'w').write(str(os.getpid())); time.sleep(3600)"
    local i
    for ((i = 0; i < 100; i++)); do
        [ -s "$work/listener.pid" ] && { cause_pid=$(cat "$work/listener.pid"); return 0; }
        sleep 0.1
    done
    echo "nothing listens on $1" >&2
    return 1
}

# Another program registered as "MySQL Server" and running: the setup may not start it.
other_mysql_service() {
    mkdir -p "$W32_PREFIX/drive_c/OtherDB/bin"
    cp "$VORNAT_BUILD/share/vornat-standins/dbservices/ipc-daemon" "$W32_PREFIX/drive_c/OtherDB/bin/"
    "$w32" sc create "MySQL Server" binPath= 'C:\OtherDB\bin\ipc-daemon.exe --service' >/dev/null
    "$w32" sc start "MySQL Server" >/dev/null
    wait_for_service_state "MySQL Server" RUNNING
}

wait_for_service_state() {
    local i
    for ((i = 0; i < 200; i++)); do
        "$w32" sc query "$1" 2>/dev/null | grep -q "$2" && return 0
        sleep 0.1
    done
    echo "the service \"$1\" is not $2" >&2
    return 1
}

make_cause() {
    case "$row" in
    mysql-port) listen_on 3306 ;;
    postgresql-password) "$w32" net user "$VORNAT_DB_ACCOUNT" Another-Pw1 /add >/dev/null ;;
    # A Java runtime that cannot create its virtual machine (a setting it refuses, as the
    # manager's services see it): the server's service stops before its log appears, and the
    # wait on page 12 gives up at its stall limit, on a clock 20 times as fast. The manager
    # itself keeps real time: it was started before the clock changed, so its wait for
    # MariaDB's first start, which "Vornat Server" depends on, stays as long as on Windows.
    server-start)
        "$w32" machine stop >/dev/null
        JAVA_TOOL_OPTIONS=-XX:+NoSuchVornatOption "$w32" machine start >/dev/null
        echo "clock = 20" >>"$W32_PREFIX/machine.conf"
        ;;
    mysql-service) other_mysql_service ;;
    blank-folder) ;;
    esac
}

remove_cause() {
    case "$row" in
    mysql-port) kill "$cause_pid"; cause_pid="" ;;
    postgresql-password) "$w32" net user "$VORNAT_DB_ACCOUNT" /delete >/dev/null ;;
    server-start)
        "$w32" machine stop >/dev/null
        sed -i '/^clock = /d' "$W32_PREFIX/machine.conf"
        "$w32" machine start >/dev/null
        ;;
    mysql-service)
        "$w32" sc stop "MySQL Server" >/dev/null
        wait_for_service_state "MySQL Server" STOPPED
        "$w32" sc delete "MySQL Server" >/dev/null
        rm -rf "$W32_PREFIX/drive_c/OtherDB"
        ;;
    blank-folder) ;;
    esac
}

# A fresh machine of its own network, its manager running.
mkdir -p "$W32_PREFIX/logs"
touch "$W32_PREFIX/logs/shell.log"
printf 'network = own\n' >"$W32_PREFIX/machine.conf"
"$w32" machine start >/dev/null
make_cause
sleep 1
machine_state >"$work/before.txt"

run_job first "${first_options[@]}"
check "the first attempt fails with exit code $expected_code (got $code)" [ "$code" -eq "$expected_code" ]
check "the host's line names the library's message" grep -qF -- "VornatSetup: $expected_line" "$work/first-run.txt"
check "run.sh says plainly that Vornat is not installed" has "$work/first-run.txt" "== Vornat is not installed"
check "run.sh names the setup log" has "$work/first-run.txt" "The setup log: $W32_PREFIX/logs/VornatSetup.log"
if [ "$expected_code" -eq 1 ]; then
    mapfile -t kept < <(sed -n 's/^VornatSetup: the installation failed: .*; its logs: //p' "$work/first-run.txt" |
        head -n 1 | sed 's/, /\n/g')
    check "the host names the setup log and the server's logs it kept (${kept[*]})" [ ${#kept[@]} -ge 2 ]
    for log in "${kept[@]}"; do
        check "the kept log $log" [ -s "$log" ]
    done
    check "the rollback took back everything" has "$work/first-run.txt" "VornatSetup: the attempt is rolled back"
fi
check "not taken for an installed machine" fails "$w32" reg query "$installation_key" /v Directory
sleep 1
machine_state >"$work/after.txt"
check "the machine is as before the attempt" diff "$work/before.txt" "$work/after.txt"

remove_cause
run_job second "${second_options[@]}"
check "the second attempt installs (exit code $code)" [ "$code" -eq 0 ]
check "through VornatSetup, not as an installed machine" has "$work/second-run.txt" "setup ends with exit code 0"
address=$(sed -n 's/^Console: *\(https:[^ ]*\).*/\1/p' "$work/second-run.txt")
check "the console's address is shown" [ -n "$address" ]
check "the console answers with its login page" console_shows "$address" "<h1>Vornat Login</h1>"

if [ "$failures" -ne 0 ]; then
    for file in "$work"/*-run.txt; do
        echo "----- $file"
        tail -n 40 "$file"
    done
fi
[ "$failures" -eq 0 ]
