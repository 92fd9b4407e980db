#!/usr/bin/env bash
# The database service stand-ins as services of a machine's own manager, registered as the installation registers them, with the real MariaDB and PostgreSQL.
# Usage: services_test.sh mysql|mysql-dies|postgresql|postgresql-dies|postgresql-root|fixed-ports|
#        ipc-daemon|cygrunsrv|by-hand
# shellcheck source-path=SCRIPTDIR
# shellcheck disable=SC2154 # work, install_host and database_port come from testlib.sh
source "$(dirname "$0")/../../tests/testlib.sh"
bin=$STANDIN_BIN
source "$(dirname "$0")/../../../scripts/machine.sh"

: "${GRANT_SERVICE_LOGON:?the test tool that gives the right to log on as a service}"
machine="$work/machine"
export W32_PREFIX=$machine
account=""

w32() { "$STANDIN_BIN/w32" "$@"; }

end_machine() {
    w32 machine stop >/dev/null 2>&1 || true
    local pid
    for pid in $(machine_processes); do
        kill -KILL "$pid" 2>/dev/null || true
    done
    w32 network remove >/dev/null 2>&1 || true
    if [ -n "$account" ]; then
        pkill -KILL -u "$account" 2>/dev/null || true
        wait_until 10 no_process_of "$account" || true
        userdel "$account" 2>/dev/null || true
    fi
    cleanup
}
trap end_machine EXIT

[ "$(id -u)" -eq 0 ] || {
    echo "the services run as LocalSystem and as a host user of their own: this test needs root"
    exit 77
}

# --- The machine's services

service_field() {
    w32 sc query "$1" 2>/dev/null | sed -n "s/^ *$2 *: *\([0-9]*\).*/\1/p"
}
service_state() { w32 sc query "$1" 2>/dev/null | sed -n 's/^ *STATE *: [0-9]*  *\([A-Z_]*\).*/\1/p'; }
in_state() { [ "$(service_state "$1")" = "$2" ]; }
# stopped_with NAME WIN32 SERVICE: stopped with these exit codes.
stopped_with() {
    in_state "$1" STOPPED &&
        [ "$(service_field "$1" WIN32_EXIT_CODE):$(service_field "$1" SERVICE_EXIT_CODE)" = "$2:$3" ]
}
# A start request is answered once the service's main function runs, not once it runs.
start_service() { w32 sc start "$1" >/dev/null; }
stop_service() { w32 sc stop "$1" >/dev/null; }

start_machine() {
    # The services' accounts must reach the machine's files.
    chmod 755 "$work" "$machine"
    check "the service manager starts" w32 machine start
    [ -z "$account" ] || allow_service_logon
}

no_process_of() { ! pgrep -u "$1" >/dev/null; }

# A host user for the PostgreSQL services, as "<AdminName>" is on Windows; removed at the end.
# The machine's account of the same name, with the password the services are given, follows
# once the machine exists.
make_account() {
    account="w32db$$"
    useradd -M -r -s /usr/sbin/nologin "$account" || {
        echo "useradd failed"
        exit 1
    }
}

add_machine_account() { w32 net user "$account" secret /add >/dev/null; }
allow_service_logon() {
    check "the machine's account is made" add_machine_account
    check "it may log on as a service" "$GRANT_SERVICE_LOGON" "$account"
}

# --- MySQL Server

mysql_data() { echo "$install_host/mysql/data"; }
mariadb_runs() { pgrep -f "mariadbd --defaults-file=$(mysql_short_directory)/m/my.ini" >/dev/null; }
mysql_short_directory() { dirname "$(sed -n 's/^socket=//p' "$install_host/mysql/my.ini" | head -n 1)"; }

lay_out_mysql_service() {
    layout --database mysql
    start_machine
    check "\"MySQL Server\" is created as the installation creates it" \
        w32 sc create "MySQL Server" binPath= 'C:\Vornat\mysql\bin\mysqld-nt.exe' start= auto
}

# start_mysql_and_watch [first]: starts the service and watches it come up: it must never run
# while the port is closed. The first start, which makes the data folder, is slow enough to be
# seen pending as well.
start_mysql_and_watch() {
    local i state pending_closed=no running_closed=no
    start_service "MySQL Server"
    for ((i = 0; i < 60 * 50; i++)); do
        state=$(service_state "MySQL Server")
        if [ "$state" = START_PENDING ] && port_closed "$database_port"; then
            pending_closed=yes
        elif [ "$state" = RUNNING ]; then
            port_open "$database_port" || running_closed=yes
            break
        elif [ "$state" = STOPPED ]; then
            break
        fi
        sleep 0.02
    done
    check "it runs" test "$state" = RUNNING
    if [ "${1:-}" = first ]; then
        check "it starts pending while MariaDB comes up" test "$pending_closed" = yes
    fi
    check "it reports running only once the port answers" test "$running_closed" = no
}

mysql_client() { mariadb --defaults-file="$install_host/mysql/my.ini" -N -B -e "$1"; }

case_mysql() {
    lay_out_mysql_service
    start_mysql_and_watch first
    check "MariaDB answers on the database port" test "$(mysql_client 'SELECT @@port')" = "$database_port"
    check "its data lie in the installation" test -d "$(mysql_data)/mysql"
    check "it runs as LocalSystem, the host's root" \
        test "$(ps -o user= -p "$(pgrep -f "mariadbd --defaults-file=$(mysql_short_directory)/m/my.ini")")" = root
    mysql_client "CREATE DATABASE kept"
    check "the stop is answered" stop_service "MySQL Server"
    check "it stops with no error" wait_until 30 stopped_with "MySQL Server" 0 0
    check "MariaDB shut down cleanly" has_line "$(mysql_data)/mysqld.err" "mariadbd: Shutdown complete"
    check "no MariaDB is left" wait_until 5 eval '! mariadb_runs'
    check "the port is closed" port_closed "$database_port"
    check "no mysqld-nt is left" test -z "$(service_pid_of mysqld-nt)"

    start_mysql_and_watch
    check "the second start keeps the data" test "$(mysql_client "SHOW DATABASES LIKE 'kept'")" = kept
    stop_service "MySQL Server"
    check "and stops again" wait_until 30 stopped_with "MySQL Server" 0 0
}

# The machine's process of a program of this machine, by name.
service_pid_of() {
    local pid
    for pid in $(machine_processes); do
        tr '\0' '\n' 2>/dev/null <"/proc/$pid/cmdline" | head -n 1 | grep -q "$1" && echo "$pid"
    done
    return 0
}

# A server that dies is a service that stopped with the server's exit code; one that cannot
# start (its data held by another MariaDB) stops with the wrapper's.
case_mysql-dies() {
    lay_out_mysql_service
    start_mysql_and_watch
    pkill -KILL -f "mariadbd --defaults-file=$(mysql_short_directory)/m/my.ini"
    check "a killed MariaDB stops the service with its exit code" \
        wait_until 10 stopped_with "MySQL Server" 1066 137

    (cd "$install_host/mysql/bin" && exec ./mysqld --standalone) >"$work/by-hand.txt" 2>&1 &
    started_pids+=($!)
    check "MariaDB started by hand answers" wait_until 30 port_open "$database_port"
    start_service "MySQL Server"
    check "the service cannot run beside it and stops with the wrapper's code" \
        wait_until 10 stopped_with "MySQL Server" 1066 1
    check "the wrapper said why" has_line "$install_host/mysql/mysqld-nt.log" "another server runs on"
    check "MariaDB started by hand still answers" port_open "$database_port"
    "$install_host/mysql/bin/mysqladmin" shutdown
}

# --- PostgreSQL: ipc-daemon and postmaster, as the installation registers them

postmaster_key='HKLM\SYSTEM\CurrentControlSet\Services\postmaster\Parameters'
ipc_key='HKLM\SYSTEM\CurrentControlSet\Services\ipc-daemon\Parameters'
pg_log() { echo "$install_host/psql/postgres.log"; }
ipc_log() { echo "$install_host/psql/var/log/ipc-daemon.log"; }

reg_set() { w32 reg add "$1" /v "$2" /t "$3" /d "$4" /f >/dev/null; }

# lay_out_postgresql_services [OBJ]: the two services with their parameters; the postmaster's
# arguments name the installation's free port beside the installation's own.
lay_out_postgresql_services() {
    local obj=${1:-}
    [ -n "$obj" ] || { make_account && obj=".\\$account"; }
    layout --database postgresql
    start_machine
    check "ipc-daemon is created" w32 sc create ipc-daemon \
        binPath= 'C:\Vornat\psql\bin\ipc-daemon.exe "--service"' start= auto obj= "$obj" password= secret
    check "postmaster is created" w32 sc create postmaster binPath= 'C:\Vornat\psql\bin\cygrunsrv.exe' \
        start= auto depend= ipc-daemon obj= "$obj" password= secret
    reg_set "$ipc_key" Debug REG_DWORD 0
    reg_set "$ipc_key" TightSecurity REG_DWORD 0
    reg_set "$postmaster_key" StdOut REG_SZ /postgres.log
    reg_set "$postmaster_key" StdErr REG_SZ /postgres.log
    reg_set "$postmaster_key" AppArgs REG_SZ "-D /db -i -p $database_port"
    reg_set "$postmaster_key" AppPath REG_SZ /bin/postmaster
    reg_set "$postmaster_key" Shutdown REG_DWORD 1
    reg_set "$postmaster_key" TermSig REG_DWORD 2
}

pg_answers() { pg_isready -q -h 127.0.0.1 -p "$database_port"; }
pg_query() { psql -X -q -h 127.0.0.1 -p "$database_port" -U "$account" -d postgres -tAc "$1" 2>/dev/null; }
postgres_runs() { pgrep -u "$account" -x postgres >/dev/null; }
initdb_runs() { grep -c "creating the data folder" "$(pg_log)" 2>/dev/null || true; }

start_postmaster() {
    start_service postmaster
    check "postmaster runs" wait_until 60 in_state postmaster RUNNING
    check "PostgreSQL answers on its port" wait_until 30 pg_answers
}

# stop_postmaster LOG-LINE: the stop sends TermSig, the service stops with no error once the
# server has ended, and no PostgreSQL process is left.
stop_postmaster() {
    check "the stop is answered" stop_service postmaster
    check "postmaster stops with no error" wait_until 30 stopped_with postmaster 0 0
    check "the server got the TermSig ($1)" has_line "$(pg_log)" "$1"
    check "no PostgreSQL process is left" eval '! postgres_runs'
    check "nor the postmaster or cygrunsrv" test -z "$(pgrep -u "$account" -f 'cygrunsrv|postmaster')"
    check "the port is closed" port_closed "$database_port"
}

case_postgresql() {
    lay_out_postgresql_services
    start_postmaster
    check "its dependency ipc-daemon was started first" in_state ipc-daemon RUNNING
    check "ipc-daemon runs as the account" test -n "$(pgrep -u "$account" -f 'ipc-daemon.exe --service')"
    check "the server runs as the account's host user" postgres_runs
    check "and none as root" test -z "$(pgrep -u root -x postgres)"
    check "it listens on 127.0.0.1 only" test "$(ss -Hltn "sport = :$database_port" | awk '{print $4}')" = "127.0.0.1:$database_port"
    check "the account is the database's superuser" test "$(pg_query 'SELECT current_user')" = "$account"
    check "initdb made the data folder" test -f "$install_host/psql/db/PG_VERSION"
    check "owned by the account" test "$(stat -c %U "$install_host/psql/db")" = "$account"
    check "the log tells of one initdb" test "$(initdb_runs)" = 1
    check "postmaster accepts the shutdown (Shutdown 1)" \
        eval 'w32 sc query postmaster | grep -q ACCEPTS_SHUTDOWN'
    pg_query "CREATE TABLE kept (n int)" >/dev/null
    stop_postmaster "received fast shutdown request"
    check "ipc-daemon runs on" in_state ipc-daemon RUNNING

    # TermSig chooses the shutdown: the table's 2 (SIGINT) above, then 15 and 3.
    local signal line
    for signal in "15:received smart shutdown request" "3:received immediate shutdown request"; do
        reg_set "$postmaster_key" TermSig REG_DWORD "${signal%%:*}"
        reg_set "$postmaster_key" Shutdown REG_DWORD 0
        : >"$(pg_log)"
        start_postmaster
        check "no initdb on a later start" test "$(initdb_runs)" = 0
        check "the data are kept" test "$(pg_query "SELECT count(*) FROM pg_tables WHERE tablename = 'kept'")" = 1
        check "Shutdown 0 ignores the shutdown" eval 'w32 sc query postmaster | grep -q IGNORES_SHUTDOWN'
        line=${signal#*:}
        stop_postmaster "$line"
    done
    stop_service ipc-daemon
    check "ipc-daemon stops" wait_until 10 stopped_with ipc-daemon 0 0
}

# A server that dies, or never comes up, stops the service with the postmaster's exit code.
case_postgresql-dies() {
    lay_out_postgresql_services
    start_postmaster
    pkill -KILL -u "$account" -x postgres -o
    check "a killed server stops postmaster with its exit code" wait_until 10 stopped_with postmaster 1066 137
    check "its processes go" wait_until 10 eval '! postgres_runs'

    # Something else holds the port: the server cannot listen.
    python3 -c "import socket,time; s=socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1); s.bind(('127.0.0.1', $database_port)); s.listen(); time.sleep(60)" &
    started_pids+=($!)
    check "the port is taken" wait_until 5 port_open "$database_port"
    start_service postmaster
    check "a server that cannot listen stops postmaster with code 1" wait_until 30 stopped_with postmaster 1066 1
    check "the server said why" has_line "$(pg_log)" "could not bind IPv4 address"
}

# PostgreSQL refuses root: as LocalSystem the postmaster cannot make its data folder.
case_postgresql-root() {
    lay_out_postgresql_services LocalSystem
    start_service postmaster
    check "postmaster as LocalSystem stops with code 1" wait_until 30 stopped_with postmaster 1066 1
    check "initdb said why" has_line "$(pg_log)" "cannot be run as root"
    check "no data folder was left" test ! -e "$install_host/psql/db/PG_VERSION"
}

# --- Both databases on the fixed ports, as installed, on a machine with a 127.0.0.1 of its own

on_machine_network() { w32 network exec -- "$@"; }
machine_listens() { on_machine_network ss -Hltn "sport = :$1" | grep -q "127.0.0.1:$1"; }

# The installation's own registrations and parameters, word for word: MariaDB on 3306 from
# my.ini, PostgreSQL on its default 5432 ("-D /db -i").
case_fixed-ports() {
    make_account
    mkdir -p "$machine"
    printf 'network = own\n' >"$machine/machine.conf"
    layout --database mysql --database-port 3306
    lay_out_postgresql_services ".\\$account"
    reg_set "$postmaster_key" AppArgs REG_SZ "-D /db -i"
    check "the MySQL Server service is created" \
        w32 sc create "MySQL Server" binPath= 'C:\Vornat\mysql\bin\mysqld-nt.exe' start= auto
    start_service "MySQL Server"
    start_service postmaster
    check "MySQL Server runs" wait_until 60 in_state "MySQL Server" RUNNING
    check "postmaster runs" wait_until 60 in_state postmaster RUNNING
    check "MariaDB listens on 3306 of the machine" machine_listens 3306
    check "PostgreSQL listens on 5432 of the machine" wait_until 30 machine_listens 5432
    check "PostgreSQL answers there" \
        wait_until 30 on_machine_network pg_isready -q -h 127.0.0.1 -p 5432
    check "MariaDB answers there" test "$(on_machine_network mariadb -h 127.0.0.1 -P 3306 -u root \
        --protocol=tcp -N -B -e 'SELECT @@port')" = 3306
    stop_service postmaster
    stop_service "MySQL Server"
    check "postmaster stops" wait_until 30 stopped_with postmaster 0 0
    check "MySQL Server stops" wait_until 30 stopped_with "MySQL Server" 0 0
    check "no PostgreSQL process is left" eval '! postgres_runs'
    check "no MariaDB is left" eval '! mariadb_runs'
}

# --- ipc-daemon: the values it reads, table by table

# ipc_case TITLE EXPECTED-LINE VALUE-SETTINGS...: each setting "Name TYPE DATA"; "-" removes the key.
ipc_case() {
    local title=$1 expected=$2 setting
    shift 2
    w32 reg delete "$ipc_key" /f >/dev/null 2>&1 || true
    for setting in "$@"; do
        [ "$setting" = - ] && continue
        # shellcheck disable=SC2086 # the setting's words
        reg_set "$ipc_key" $setting
    done
    rm -f "$(ipc_log)"
    start_service ipc-daemon
    check "$title: it runs" wait_until 10 in_state ipc-daemon RUNNING
    check "$title: it read $expected" wait_for "$(ipc_log)" "started as \"ipc-daemon\", ${expected}[[:space:]]*$" 5
    sleep 0.3
    check "$title: it runs until stopped" in_state ipc-daemon RUNNING
    w32 sc interrogate ipc-daemon >/dev/null
    stop_service ipc-daemon
    check "$title: it stops" wait_until 10 stopped_with ipc-daemon 0 0
    check "$title: it said so" has_line "$(ipc_log)" "ipc-daemon: stopped"
}

case_ipc-daemon() {
    make_account
    layout --database postgresql
    start_machine
    w32 sc create ipc-daemon binPath= 'C:\Vornat\psql\bin\ipc-daemon.exe "--service"' \
        obj= ".\\$account" password= secret >/dev/null
    ipc_case "the installation's values" "Debug=0, TightSecurity=0" \
        "Debug REG_DWORD 0" "TightSecurity REG_DWORD 0"
    check "without Debug no control is noted" lacks_line "$(ipc_log)" "control"
    ipc_case "both set" "Debug=1, TightSecurity=1" "Debug REG_DWORD 1" "TightSecurity REG_DWORD 1"
    check "with Debug the controls are noted" has_line "$(ipc_log)" "ipc-daemon: control 4"
    ipc_case "no key" "Debug=0 \(not set\), TightSecurity=0 \(not set\)" -
    ipc_case "texts, not numbers" "Debug=0 \(not set\), TightSecurity=0 \(not set\)" \
        "Debug REG_SZ 1" "TightSecurity REG_SZ 1"
    check "the log is the account's" test "$(stat -c %U "$(ipc_log)")" = "$account"
}

# --- cygrunsrv with a program of the test's own

# A program that notes its arguments and the signal that ends it.
write_noting_program() {
    cat >"$install_host/psql/bin/noting" <<'EOF'
#!/bin/bash
echo "arguments:$(printf ' [%s]' "$@")"
echo "to the errors" >&2
[ "${1:-}" = exit ] && exit "$2"
for signal in 1 2 3 15; do
    trap "echo \"signal $signal\"; exit 0" $signal
done
while :; do sleep 0.05; done
EOF
    chmod +x "$install_host/psql/bin/noting"
}

wrapper_key='HKLM\SYSTEM\CurrentControlSet\Services\wrapped\Parameters'

# wrapped_run TITLE TERMSIG APPARGS [STDOUT STDERR]: runs the program and stops it with TERMSIG.
wrapped_run() {
    local title=$1 termsig=$2 args=$3
    w32 reg delete "$wrapper_key" /f >/dev/null 2>&1 || true
    reg_set "$wrapper_key" AppPath REG_SZ /bin/noting
    reg_set "$wrapper_key" AppArgs REG_SZ "$args"
    [ -n "$termsig" ] && reg_set "$wrapper_key" TermSig REG_DWORD "$termsig"
    [ -n "${4:-}" ] && reg_set "$wrapper_key" StdOut REG_SZ "$4"
    [ -n "${5:-}" ] && reg_set "$wrapper_key" StdErr REG_SZ "$5"
    start_service wrapped
    check "$title: it runs" wait_until 10 in_state wrapped RUNNING
    sleep 0.2
    stop_service wrapped
    check "$title: it stops with no error" wait_until 10 stopped_with wrapped 0 0
}

case_cygrunsrv() {
    layout --database postgresql
    start_machine
    write_noting_program
    w32 sc create wrapped binPath= 'C:\Vornat\psql\bin\cygrunsrv.exe' >/dev/null
    local psql=$install_host/psql default_log=$install_host/psql/var/log/wrapped.log

    wrapped_run "defaults" "" "-D /db 'two words'"
    check "defaults: arguments as given" has_line "$default_log" "^arguments: \[-D\] \[/db\] \['two\] \[words'\]$"
    check "defaults: TermSig 15" has_line "$default_log" "^signal 15$"
    check "defaults: errors in the same log" has_line "$default_log" "^to the errors$"

    local signal
    for signal in 1 2 3; do
        wrapped_run "TermSig $signal" "$signal" "" /out.log /out.log
        check "TermSig $signal: delivered" has_line "$psql/out.log" "^signal $signal$"
    done
    wrapped_run "separate files" 2 '"a b" c' /cygdrive/c/wrapped-out.log /logs/err.log
    check "separate files: output on a drive" has_line "$machine/drive_c/wrapped-out.log" '^arguments: \[a b\] \[c\]$'
    check "separate files: errors below the root" has_line "$psql/logs/err.log" "^to the errors$"
    check "separate files: no errors in the output" lacks_line "$machine/drive_c/wrapped-out.log" "errors"

    # A program that ends by itself: the service stops with its code.
    reg_set "$wrapper_key" AppArgs REG_SZ "exit 3"
    start_service wrapped
    check "a program that exits 3 stops the service with 3" wait_until 10 stopped_with wrapped 1066 3

    reg_set "$wrapper_key" AppPath REG_SZ /bin/missing
    start_service wrapped
    check "a missing program stops the service with ERROR_FILE_NOT_FOUND" wait_until 10 stopped_with wrapped 2 0
    check "and the wrapper says so" has_line "$psql/logs/err.log" 'cygrunsrv: C:\\Vornat\\psql\\bin\\missing cannot be started \(error 2\)'

    w32 reg delete "$wrapper_key" /f >/dev/null
    start_service wrapped
    check "no AppPath stops the service with ERROR_INVALID_PARAMETER" wait_until 10 stopped_with wrapped 87 0
    check "and the wrapper says so" has_line "$default_log" 'has no AppPath parameter'
}

# --- Outside the manager

# by_hand TITLE EXPECTED-MESSAGE PROGRAM ARGUMENTS...: exits 1 with the message.
by_hand() {
    local title=$1 expected=$2 code=0
    shift 2
    "$@" >"$work/out.txt" 2>&1 || code=$?
    check "$title: exit code 1" test "$code" = 1
    check "$title: says why" has_line "$work/out.txt" "$expected"
}

case_by-hand() {
    layout --database postgresql --no-registry
    local psql=$install_host/psql/bin
    by_hand "mysqld-nt" "runs only as a service" "$STANDIN_BIN/../share/vornat-standins/dbservices/mysqld-nt"
    by_hand "cygrunsrv" "runs only as a service" "$psql/cygrunsrv"
    by_hand "ipc-daemon --service" "not started as a service" "$psql/ipc-daemon" --service
    by_hand "ipc-daemon" "Usage: ipc-daemon --service" "$psql/ipc-daemon"
    by_hand "postmaster without a data folder" "no data folder" env -u PGDATA "$psql/postmaster" -i
    by_hand "postmaster with a bad port" "-p needs a port number" "$psql/postmaster" -D /db -p none
}

case "${1:-}" in
mysql | mysql-dies | postgresql | postgresql-dies | postgresql-root | fixed-ports | ipc-daemon | cygrunsrv | \
    by-hand) "case_$1" ;;
*)
    echo "unknown case: ${1:-}" >&2
    exit 2
    ;;
esac
finish
