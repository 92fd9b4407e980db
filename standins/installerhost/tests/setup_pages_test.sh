#!/usr/bin/env bash
# The wizard's pages through VornatSetup's own dialogs with the built installation library, one
# CTest case per argument, each on a machine of its own network:
#
#   ROW          an unattended run whose answers a page refuses: exit code 3, the page named
#                with the library's own message (the rows are the table below)
#   corrected    page 4 refused on an interactive run, then corrected and accepted (w32-windows)
#   postgresql   an unattended installation with PostgreSQL under an account made with
#                `w32 net user`: verified, granted the right to log on as a service, postmaster
#                running as that account's host user, the Java server connected as it
#
# Expects STANDIN_BIN (the build tree's bin), STANDIN_HOST (for the shared helpers) and
# W32_WINDOWS (the window tool).
set -euo pipefail
: "${STANDIN_BIN:?}"

# row | page's title | answers (";" between lines) | the library's message box, "caption: text"
rows=(
    "leading-zero|4|Database and Ports|[Page 4];text 70 = 08080|Vornat installation: HTTP port must be an integer value"
    "plus-sign|4|Database and Ports|[Page 4];text 71 = +8443|Vornat installation: HTTPS port must be an integer value"
    "too-large|4|Database and Ports|[Page 4];text 70 = 65536|Vornat installation: HTTP port must be smaller than 65536"
    "empty-https|4|Database and Ports|[Page 4];text 71 =|Vornat installation: HTTPS port must be specified"
    "taken-http|4|Database and Ports|[Page 4];text 70 = 18080|Vornat installation: Given HTTP port is already in use. Please select another port (e.g. 18082) or close the program that reserves the port."
    "wrong-password|4|Database and Ports|[Page 4];select 59 = 1;text 63 = w32pgacct;text 64 = Wrong-Pw;text 65 = Wrong-Pw|Vornat installation: Given user name or password is incorrect. Please check your typing."
    "unknown-user|4|Database and Ports|[Page 4];select 59 = 1;text 63 = w32nobody;text 64 = S3cret-Pw;text 65 = S3cret-Pw|Vornat installation: Given user name or password is incorrect. Please check your typing."
    "placeholder-server|6|E-mail Settings|[Page 6];check 58 = 1|Vornat: Please specify a valid SMTP server or deselect the email sending checkbox"
    "blank-folder|7|Destination Folder|[Page 7];text 10 = C:\\My Apps\\Vornat|Vornat: The destination directory cannot contain spaces"
)

# shellcheck source=../../tests/testlib.sh
source "$(dirname "$0")/../../tests/testlib.sh"
# shellcheck source=processes.sh
source "$(dirname "$0")/processes.sh"
# Services of the account's host user reach the installation through the machine's folders.
chmod 755 "$work"
export W32_PREFIX="$work/machine"
setup="$STANDIN_BIN/VornatSetup"
w32="$STANDIN_BIN/w32"
library="$STANDIN_BIN/VornatInstallation.dll"
password=S3cret-Pw
host_user=""

# Every process working in this test's folders or running as its host user is ended, again until
# none is left, since a service's program may still be starting its own children.
test_processes() {
    local entry folder
    for entry in /proc/[0-9]*; do
        folder=$(readlink "$entry/cwd" 2>/dev/null) || continue
        [[ $folder == "$work"/* ]] && echo "${entry#/proc/}"
    done
    [ -z "$host_user" ] || pgrep -u "$host_user" || true
}

# The machine's services and network, and the host user, before the shared cleanup.
stop_machine() {
    local pid service
    for pid in "${started_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    if [ -d "$W32_PREFIX" ]; then
        for service in "Vornat Server" postmaster ipc-daemon; do
            "$w32" sc stop "$service" >/dev/null 2>&1 || true
        done
        "$w32" machine stop >/dev/null 2>&1 || true
        kill_until_quiet test_processes
        "$w32" network remove >/dev/null 2>&1 || true
    fi
    [ -z "$host_user" ] || userdel "$host_user" 2>/dev/null || true
}
trap 'stop_machine; cleanup' EXIT

has() { grep -qF -- "$2" "$1"; }
lacks() { ! grep -qF -- "$2" "$1"; }

# A fresh machine of its own network with its manager running (the library checks that services
# can be installed) and the distribution to install.
prepare_machine() {
    mkdir -p "$W32_PREFIX"
    chmod 755 "$W32_PREFIX"
    printf 'network = own\n' >"$W32_PREFIX/machine.conf"
    "$w32" machine start >/dev/null
    "$STANDIN_BIN/w32-make-distribution" "$work/dist" >"$work/dist.txt" || {
        cat "$work/dist.txt"
        exit 1
    }
}

# setup [options...]: VornatSetup with the built library and the test's distribution and log.
setup() {
    timeout 240 "$setup" --library "$library" --distribution "$work/dist" --log "$work/setup.log" \
        "$@" >"$work/out.txt" 2>"$work/err.txt"
}

# run_setup [options...]: an unattended run; sets code.
run_setup() {
    code=0
    setup "$@" || code=$?
}

# hold_ports PORT...: real listening sockets inside the machine's network until the test ends.
hold_ports() {
    "$w32" network exec -- python3 -c '
import socket, sys, time
held = []
for port in sys.argv[2:]:
    s = socket.socket()
    s.bind(("127.0.0.1", int(port)))
    s.listen()
    held.append(s)
open(sys.argv[1], "w").close()
time.sleep(600)
' "$work/held" "$@" &
    started_pids+=($!)
    wait_until 10 [ -e "$work/held" ] || { echo "the ports were not held"; exit 1; }
}

# make_account NAME: a host user and the machine's account of that name, as an administrator
# makes it with net user.
make_account() {
    useradd -M -r -s /usr/sbin/nologin "$1"
    host_user=$1
    "$w32" net user "$1" "$password" /add >/dev/null
}

run_row() {
    local row name page title answers message
    for row in "${rows[@]}"; do
        IFS='|' read -r name page title answers message <<<"$row"
        [ "$name" = "$1" ] && break
        name=""
    done
    [ -n "$name" ] || { echo "no row $1"; exit 1; }
    prepare_machine
    case $name in
    taken-http) hold_ports 18080 18081 ;;
    wrong-password) make_account "w32pg$$" && answers=${answers//w32pgacct/w32pg$$} ;;
    esac
    tr ';' '\n' <<<"$answers" >"$work/answers.ini"
    run_setup --answers "$work/answers.ini"
    check "exit code 3 (got $code)" [ "$code" -eq 3 ]
    check "stderr names page $page and the library's message" has "$work/err.txt" \
        "VornatSetup: page $page ($title) refused Next: $message"
    check "the next page never entered" lacks "$work/setup.log" "page $((page + 1)) ("
    [ "$failures" -eq 0 ] || show "$work/err.txt" "$work/setup.log"
}

# drive COMMAND CAPTION ARGS...: one w32-windows command on the page with that title.
drive() {
    "$W32_WINDOWS" --timeout 20 "$1" --caption "Vornat Setup - $2" "${@:3}" >>"$work/drive.txt" 2>&1
}

case_corrected() {
    : "${W32_WINDOWS:?}"
    prepare_machine
    # The message boxes are answered by the machine's policy: OK, and Yes to stop.
    setup &
    local pid=$!
    check "welcome" drive press Welcome 1
    check "licence" drive press "Licence Agreement" 1
    check "type" drive press "Installation Type" 1
    check "type a leading zero" drive type "Database and Ports" 70 08080
    check "refused Next" drive press "Database and Ports" 1
    check "the page stays, the text with it" drive wait "Database and Ports" 70 08080
    check "correct the port" drive type "Database and Ports" 70 8080
    check "accepted Next" drive press "Database and Ports" 1
    check "the next page comes" drive press "Java Runtime" 2
    local status=0
    wait "$pid" || status=$?
    check "cancelled after the correction (exit code $status)" [ "$status" -eq 2 ]
    check "the refusal was shown" has "$W32_PREFIX/logs/messagebox.log" \
        "HTTP port must be an integer value"
    check "the corrected port was kept" has "$work/setup.log" "variable <HttpPort> = 8080"
    [ "$failures" -eq 0 ] || show "$work/drive.txt" "$work/err.txt" "$work/setup.log"
}

# The console page of the installed server, fetched inside the machine's network.
console_page() {
    "$w32" network exec -- curl -k -s --max-time 10 "https://127.0.0.1:8443/login.jsp" || true
}

lacks_logon_right() { ! has_logon_right "$1"; }
# vornat.conf names the account, with or without its ".\\", as the database user.
names_database_user() {
    grep -qE "^database user=(\\.\\\\)?$1"$'\r'"?\$" "$W32_PREFIX/drive_c/Vornat/bin/vornat.conf"
}
runs_as_user() { pgrep -u "$host_user" -x postgres >/dev/null; }
postgresql_answers() { "$w32" network exec -- pg_isready -q -h 127.0.0.1 -p 5432; }
console_connected() { console_page | grep -qF "Database: connected to PostgreSQL"; }

# The account's SID and whether the account database grants it the logon right.
has_logon_right() {
    local db="$W32_PREFIX/security/accounts" machine rid
    machine=$(sed -n 's/^machine //p' "$db")
    rid=$(awk -v name="$1" '$1 == "user" && $4 == name { print $2 }' "$db")
    [ -n "$rid" ] && grep -qx "right $machine-$rid SeServiceLogonRight" "$db"
}

case_postgresql() {
    command -v pg_isready >/dev/null || { echo "PostgreSQL is not installed"; exit 77; }
    prepare_machine
    local account="w32pg$$"
    make_account "$account"
    check "no right before page 4" lacks_logon_right "$account"
    # The account writes its data folder and log into psql\, as a Windows administrator may.
    mkdir -p "$W32_PREFIX/drive_c/Vornat/psql"
    chmod 1777 "$W32_PREFIX/drive_c/Vornat/psql"
    printf '[Page 4]\nselect 59 = 1\ntext 63 = %s\ntext 64 = %s\ntext 65 = %s\n[Page 12]\ncheck 55 = 0\npress = Finish\n' \
        "$account" "$password" "$password" >"$work/answers.ini"
    run_setup --answers "$work/answers.ini"
    check "exit code 0 (got $code)" [ "$code" -eq 0 ]
    check "the account kept with its prefix" has "$work/setup.log" "variable <AdminName> = \".\\$account\""
    check "the logon right granted" has_logon_right "$account"
    check "postmaster runs under the account" bash -c \
        "'$w32' sc qc postmaster | grep -qF '.\\$account'"
    check "postmaster running" wait_until 60 bash -c "'$w32' sc query postmaster | grep -q RUNNING"
    check "PostgreSQL answers on 5432 of the machine" wait_until 60 postgresql_answers
    check "PostgreSQL runs as the account's host user" runs_as_user
    check "no PostgreSQL as root" [ -z "$(pgrep -u root -x postgres || true)" ]
    check "the server connects as the account" names_database_user "$account"
    "$w32" sc start "Vornat Server" >/dev/null 2>&1 || true
    check "the console is connected to PostgreSQL" wait_until 150 console_connected
    local file
    for file in "$work/setup.log" "$work/out.txt" "$work/err.txt"; do
        check "no password in $(basename "$file")" lacks "$file" "$password"
    done
    [ "$failures" -eq 0 ] || show "$work/err.txt" "$work/setup.log" \
        "$W32_PREFIX/drive_c/Vornat/psql/postgres.log" "$W32_PREFIX/drive_c/Vornat/bin/stdout.txt"
}

if declare -F "case_$1" >/dev/null; then
    "case_$1"
else
    run_row "$1"
fi
finish
