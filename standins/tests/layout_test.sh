#!/usr/bin/env bash
# Tests of the layout command: the files of an installation and every registry value it writes.
# Usage: layout_test.sh files|registry|options|ports
source "$(dirname "$0")/testlib.sh"

w32="$STANDIN_BIN/w32"
installation_key='HKLM\SOFTWARE\Ulmanor Software\Vornat'
server_key='HKLM\SOFTWARE\Ulmanor Software\Vornat\Server'

# reg_value KEY NAME: "TYPE DATA" of a value as "w32 reg query" shows it; nothing when it is missing.
reg_value() {
    W32_PREFIX="$work/machine" "$w32" reg query "$1" /v "$2" 2>/dev/null |
        sed -n "s/^    $2    \(REG_[A-Z_]*\)    /\1 /p"
}

# expect_value KEY NAME "TYPE DATA"
expect_value() {
    local actual
    actual=$(reg_value "$1" "$2")
    check "$2 is '$3' (is '$actual')" test "$actual" = "$3"
}

expect_missing() {
    check "$2 is not there" test -z "$(reg_value "$1" "$2")"
}

case_registry() {
    [ -x "$w32" ] || { echo "the machine tool w32 is not built"; exit 77; }
    layout --database mysql --mode slow:100 --option 2 -Dvornat.x=1
    local dword
    dword=$(printf '0x%x' "$database_port")
    expect_value "$installation_key" Directory 'REG_SZ C:\Vornat'
    expect_value "$installation_key" SQLServerPort "REG_DWORD $dword"
    expect_value "$server_key" LogFile 'REG_SZ C:\Vornat\bin\stdout.txt'
    expect_value "$server_key" ErrorFile 'REG_SZ C:\Vornat\bin\serviceerror.txt'
    expect_value "$server_key" ServiceName 'REG_SZ Vornat Server'
    expect_value "$server_key" JVMDLL "REG_SZ $jvm_library"
    expect_value "$server_key" ClassPath "REG_SZ $install_host/server/lib/vornat-standin.jar"
    expect_value "$server_key" ClassName 'REG_SZ org/jboss/Main'
    expect_value "$server_key" Home 'REG_SZ C:\Vornat\bin'
    expect_value "$server_key" RMIServer 'REG_SZ -Dstandin.mode=slow:100'
    expect_value "$server_key" MySQLBin 'REG_SZ C:\Vornat\mysql\bin\'
    expect_missing "$server_key" PostgreSQLBin
    local n expected
    for n in 1 2 3 4 5; do
        expected='REG_SZ '
        [ "$n" = 2 ] && expected='REG_SZ -Dvornat.x=1'
        expect_value "$server_key" "Option$n" "$expected"
    done
    check "class path names the jar" test -f "$install_host/server/lib/vornat-standin.jar"
    check "MySQL folder holds the wrappers" test -x "$install_host/mysql/bin/mysqld" -a -x "$install_host/mysql/bin/mysqladmin"

    # A second layout of the same installation for another database leaves no trace of the first.
    layout --database postgresql --database-port 5433
    expect_missing "$server_key" MySQLBin
    expect_value "$server_key" PostgreSQLBin 'REG_SZ C:\Vornat\pgsql\bin\'
    expect_value "$installation_key" SQLServerPort 'REG_DWORD 0x1539'
    expect_value "$server_key" RMIServer 'REG_SZ '
    layout --database none
    expect_missing "$server_key" PostgreSQLBin
}

case_files() {
    local programs="$work/programs"
    mkdir -p "$programs/server" "$programs/service" "$programs/launchers"
    printf '#!/bin/sh\n' >"$programs/server/VornatServer"
    printf '#!/bin/sh\n' >"$programs/service/VornatService.exe"
    printf 'not a program\n' >"$programs/launchers/ServiceLauncher"
    chmod +x "$programs/server/VornatServer" "$programs/service/VornatService.exe"
    layout --no-registry --database mysql --programs "$programs" --context-root app
    check "program copied" cmp -s "$programs/server/VornatServer" "$install_host/bin/VornatServer"
    check "program named without .exe" test -x "$install_host/bin/VornatService"
    check "a file that is no program is skipped" test ! -e "$install_host/bin/ServiceLauncher"
    check "skipped programs named" test "$(grep -c '^skipped=' "$work/layout.txt")" -eq 3
    local conf="$install_host/bin/vornat.conf"
    check "vornat.conf lines end with CR LF" test "$(grep -c $'\r$' "$conf")" -eq "$(wc -l <"$conf")"
    check "https port in vornat.conf" has_line "$conf" "^https port=$https_port"$'\r$'
    check "context root in vornat.conf" has_line "$conf" '^context root=app'$'\r$'
    check "MariaDB's database user is root" has_line "$conf" '^database user=root'$'\r$'
    check "console address as the launchers build it" test "$(summary console)" = "https://127.0.0.1:$https_port/app/login.jsp"
    check "certificate for 127.0.0.1" bash -c "keytool -printcert -file '$install_host/server/conf/console.pem' |
        grep -q 'IPAddress: 127.0.0.1'"
    check "database driver beside the jar" test -f "$install_host/server/lib/mariadb-java-client.jar"
    local socket
    socket=$(sed -n 's/^socket=//p' "$install_host/mysql/my.ini" | head -n 1)
    check "short socket path" test "${#socket}" -le 107
    check "server and client on the same port" test "$(grep -c "^port=$database_port\$" "$install_host/mysql/my.ini")" -eq 2
}

case_options() {
    mkdir -p "$work/machine/drive_c/PROGRAM FILES"
    layout --no-registry --database none --dir 'c:/Program Files/Vornat/' --https-port 443 \
        --database-user '.\pgaccount'
    check "directory in Windows form" test "$(summary install_dir)" = 'c:\Program Files\Vornat'
    check "existing folder found whatever its case" test "$install_host" = "$work/machine/drive_c/PROGRAM FILES/Vornat"
    check "no database port for none" test -z "$database_port"
    check "port 443 left out of the console address" test "$(summary console)" = 'https://127.0.0.1/login.jsp'
    check "the database user as given" has_line "$install_host/bin/vornat.conf" '^database user=\.\\pgaccount'$'\r$'
    local bad
    for bad in "--database oracle" "--dir Vornat" "--option 6 x" "--unknown"; do
        # shellcheck disable=SC2086
        check "refused: $bad" bash -c "! '$STANDIN_BIN/w32-layout-installation' --prefix '$work/machine' --no-registry $bad \
            >/dev/null 2>&1"
    done
}

# Machines laid out at the same moment get ports of their own, none of them in the range the
# kernel takes the local ports of outgoing connections from.
case_ports() {
    export TMPDIR="$work/tmp"
    mkdir -p "$TMPDIR"
    local n pids=()
    for n in 1 2 3 4 5 6 7 8; do
        "$STANDIN_BIN/w32-layout-installation" --prefix "$work/machine$n" --no-registry \
            --database mysql >"$work/layout$n.txt" &
        pids+=($!)
    done
    for n in "${pids[@]}"; do
        check "layout $n made" wait "$n"
    done
    local low high ports port
    read -r low high </proc/sys/net/ipv4/ip_local_port_range
    ports=$(sed -n 's/^\(database\|https\)_port=//p' "$work"/layout?.txt)
    check "two ports for each machine" test "$(wc -l <<<"$ports")" -eq 16
    check "no port handed out twice" test "$(sort -u <<<"$ports" | wc -l)" -eq 16
    for port in $ports; do
        check "port $port outside $low-$high" test "$port" -lt "$low" -o "$port" -gt "$high"
    done
    port=$(sed -n 's/^https_port=//p' "$work/layout3.txt")
    check "the claim of port $port names its machine" test "$(<"$TMPDIR/w32-port-claims/$port")" = "$work/machine3"
}

case "${1:-}" in
ports) case_ports ;;
files) case_files ;;
registry) case_registry ;;
options) case_options ;;
*) echo "unknown case: ${1:-}" >&2; exit 2 ;;
esac
[ "$failures" -eq 0 ] || show "$work/layout.txt"
finish
