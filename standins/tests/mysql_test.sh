#!/usr/bin/env bash
# Tests of the MySQL program wrappers called as the server programs call them, and of the Java server's database use.
# Usage: mysql_test.sh server|spaces|java
source "$(dirname "$0")/testlib.sh"

# start_mysqld: "<dir>mysqld.exe" --standalone, started in the MySQL folder and not waited for.
start_mysqld() {
    (cd "$install_host/mysql/bin" && exec ./mysqld --standalone) >"$work/mysqld.txt" 2>&1 &
    mysqld_pid=$!
    started_pids+=("$mysqld_pid")
}

# stop_mysqld: "<dir>mysqladmin.exe" shutdown, with no other argument, from the server's Home.
stop_mysqld() {
    (cd "$install_host/bin" && "$install_host/mysql/bin/mysqladmin" shutdown) >"$work/mysqladmin.txt" 2>&1
}

client() {
    mariadb --defaults-file="$install_host/mysql/my.ini" -N -B -e "$1"
}

# One start and stop: the real server on the installation's port, its data in the installation.
start_and_stop() {
    start_mysqld
    check "server answers on the port" wait_until 20 port_open "$database_port"
    check "server's port" test "$(client 'SELECT @@port')" = "$database_port"
    check "bound to 127.0.0.1 only" test "$(client 'SELECT @@bind_address')" = 127.0.0.1
    check "data directory inside the installation" test -d "$install_host/mysql/data/mysql"
    check "mysqladmin shutdown succeeds" stop_mysqld
    check "server ends" wait_until 10 is_gone "$mysqld_pid"
    check "port closed" port_closed "$database_port"
}

case_server() {
    layout --no-registry --database mysql
    local socket
    socket=$(sed -n 's/^socket=//p' "$install_host/mysql/my.ini" | head -n 1)
    check "socket path fits (${#socket} bytes)" test "${#socket}" -le 107
    start_and_stop
    local initialised
    initialised=$(stat -c %Y "$install_host/mysql/install-db.log")
    touch -d '-1 hour' "$install_host/mysql/install-db.log"
    start_and_stop
    check "second start keeps the data" test "$(stat -c %Y "$install_host/mysql/install-db.log")" -lt "$initialised"
}

case_spaces() {
    layout --no-registry --database mysql --dir 'C:\Program Files\Vornat Server'
    check "installation path with spaces" test "${install_host##*/drive_c/}" = 'Program Files/Vornat Server'
    start_and_stop
}

# A database that comes up after the Java server's start is shown by the page all the same.
case_java() {
    layout --no-registry --database mysql
    start_java ""
    check "started" wait_for "$out" 'Started in' 20
    check "no database at the start" has_line "$out" "Database: mysql at 127.0.0.1:$database_port not reached"
    start_mysqld
    check "server answers on the port" wait_until 20 port_open "$database_port"
    check "login page served" serves /login.jsp
    check "login page shows the database" has_line "$work/page.html" "Database: connected to MariaDB .* at 127.0.0.1:$database_port"
    check "mysqladmin shutdown succeeds" stop_mysqld
}

# A second server of the same installation, or on the port of another, ends at once and leaves
# the first one serving.
case_second() {
    layout --no-registry --database mysql
    start_mysqld
    local first=$mysqld_pid
    check "first server answers" wait_until 20 port_open "$database_port"
    local started=$SECONDS
    local code=0
    (cd "$install_host/mysql/bin" && exec ./mysqld --standalone) >"$work/second.txt" 2>&1 || code=$?
    check "second server of the data fails" test "$code" -ne 0
    check "at once" test $((SECONDS - started)) -lt 5
    check "says why" grep -q "another server runs on" "$work/second.txt"
    check "first server still answers" port_open "$database_port"
    check "first server alive" is_alive "$first"
    check "mysqladmin shutdown stops the first" stop_mysqld
    check "first server ends" wait_until 10 is_gone "$first"
    mysqld_pid=$first
}

case "${1:-}" in
server) case_server ;;
second) case_second ;;
spaces) case_spaces ;;
java) case_java ;;
*) echo "unknown case: ${1:-}" >&2; exit 2 ;;
esac
if [ "$failures" -ne 0 ]; then
    show "$work/layout.txt" "$work/mysqld.txt" "$work/mysqladmin.txt" "$install_host/mysql/data/mysqld.err"
    [ -n "${out:-}" ] && show "$out" "$err"
fi
finish
