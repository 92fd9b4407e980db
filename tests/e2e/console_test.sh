#!/usr/bin/env bash
# The console launchers end to end: an installation on a fresh machine, the real server and
# database brought up by the launcher, the address it hands to the shell, and the page in
# headless Chromium. Usage: console_test.sh standalone|service
# shellcheck source-path=SCRIPTDIR
# shellcheck disable=SC2154 # work, failures, install_host and the ports come from testlib.sh
here=$(dirname "$0")
source "$here/../../standins/tests/testlib.sh"
source "$here/browser.sh"
bin=$STANDIN_BIN
source "$here/../../scripts/machine.sh"

machine="$work/machine"
export W32_PREFIX=$machine

server_stopped() { ! server_runs; }

w32() { "$STANDIN_BIN/w32" "$@"; }

end_machine() {
    "$STANDIN_BIN/StopServer" >/dev/null 2>&1 || true
    w32 machine stop >/dev/null 2>&1 || true
    local pid
    for pid in $(machine_processes); do
        kill -KILL "$pid" 2>/dev/null || true
    done
    cleanup
}
trap end_machine EXIT

# The files the shell was asked to open, each with the window state asked for.
opened() {
    sed -n 's/^verb=open\tfile=\([^\t]*\)\t.*show=\([0-9]*\)\t.*/\1 \2/p' "$machine/logs/shell.log" 2>/dev/null
}

# The console of the installation, as the launchers build it from bin\vornat.conf.
expected_address() { echo "https://127.0.0.1:$https_port/vornat/login.jsp"; }

lay_out() {
    layout --database mysql --context-root /vornat/
    # The shell only notes what it is asked to open; the browser is this test's. The
    # programs' fixed pauses (two seconds before the Java server starts and after its
    # Ctrl+C) pass twice as fast; the database still gets 15 s of real time to come up.
    printf 'opener = none\nclock = 2\n' >"$machine/machine.conf"
}

# check_console: the launcher's address shows the Java server's login page in Chromium.
check_console() {
    local address
    address=$(opened | head -n 1 | cut -d' ' -f1)
    check "the console address is opened maximised" test "$(opened | head -n 1)" = "$(expected_address) 3"
    if [ -z "$(browser_program)" ]; then
        echo "chromium is not installed: the page is not looked at"
        browser_skipped=yes
        return
    fi
    # The launcher opens the console once the Java server's main has returned, while the
    # server may still be deploying; a user reloads until it answers, and so does this test.
    check "the console comes up" wait_until 60 port_open "$https_port"
    check "Chromium loads the page" browse "$address" "$work/browser"
    check "the screenshot is a 1280x800 picture" test "$(png_size "$work/browser/shot.png")" = 1280x800
    check "the page is the login page" has_line "$work/browser/dom.html" '<title>Vornat Login</title>'
    check "it asks for the user" has_line "$work/browser/dom.html" '<input name="j_username">'
    check "it asks for the password" has_line "$work/browser/dom.html" '<input type="password" name="j_password">'
    check "the server reached its database" has_line "$work/browser/dom.html" 'Database: connected to MariaDB'
    if [ -n "${KEEP_SCREENSHOT:-}" ]; then
        cp "$work/browser/shot.png" "$KEEP_SCREENSHOT"
    fi
}

case_standalone() {
    lay_out
    local began code=0
    began=$(now_ms)
    timeout 120 "$install_host/bin/StandaloneLauncher" || code=$?
    check "StandaloneLauncher ends with 1 once the console is open" test "$code" = 1
    echo "console opened after $(($(now_ms) - began)) ms"
    check "the shell got one address" test "$(opened_count)" = 1
    check "VornatServer runs" server_runs
    check "the database runs" port_open "$database_port"
    check_console

    # A second start finds the server up: the console again at once, and no second server.
    code=0
    began=$(now_ms)
    timeout 20 "$install_host/bin/StandaloneLauncher" || code=$?
    check "a second start opens the console again" test "$code:$(opened_count)" = 1:2
    check "at once" test $(($(now_ms) - began)) -lt 2000
    check "and starts no second server" test "$(grep -c 'Starting JBoss' "$install_host/bin/stdout.txt")" = 1

    check "StopServer ends the server" "$STANDIN_BIN/StopServer"
    check "the console is gone" serves_nothing /vornat/login.jsp
    check "the database is stopped" wait_until 10 port_closed "$database_port"
    check "VornatServer has ended" wait_until 10 server_stopped
}

# The state of the service "Vornat Server" as "w32 sc query" shows it (RUNNING, STOPPED, ...).
service_state() {
    w32 sc query "Vornat Server" 2>/dev/null | sed -n 's/^ *STATE *: [0-9]*  *\([A-Z_]*\).*/\1/p'
}

case_service() {
    lay_out
    check "the service manager starts" w32 machine start
    # The database runs beside the service, as the installation's "MySQL Server" service would.
    "$install_host/mysql/bin/mysqld" --standalone >"$work/mysqld.txt" 2>&1 &
    started_pids+=($!)
    check "the database comes up" wait_until 30 port_open "$database_port"
    check "the service is created as the installation does" \
        w32 sc create "Vornat Server" binPath= 'C:\Vornat\bin\VornatService.exe' start= auto
    check "it is stopped" test "$(service_state)" = STOPPED

    local began code=0
    began=$(now_ms)
    timeout 120 "$install_host/bin/ServiceLauncher" || code=$?
    check "ServiceLauncher ends with 1" test "$code" = 1
    echo "console opened after $(($(now_ms) - began)) ms"
    check "StartServer has started the service" test "$(service_state)" = RUNNING
    check "the shell got one address" test "$(opened_count)" = 1
    check_console

    code=0
    began=$(now_ms)
    timeout 20 "$install_host/bin/ServiceLauncher" || code=$?
    check "a second start opens the console again" test "$code:$(opened_count)" = 1:2
    check "at once" test $(($(now_ms) - began)) -lt 2000

    check "StopServer stops the service" "$STANDIN_BIN/StopServer"
    check "the service is stopped" test "$(service_state)" = STOPPED
    check "the console is gone" serves_nothing /vornat/login.jsp
    check "the database stops" "$install_host/mysql/bin/mysqladmin" shutdown
    check "the service manager stops" w32 machine stop
}

browser_skipped=no
case "${1:-}" in
standalone) case_standalone ;;
service) case_service ;;
*) echo "unknown case: ${1:-}" >&2; exit 2 ;;
esac
[ "$failures" -eq 0 ] || show "$work/layout.txt" "$install_host/bin/stdout.txt" "$machine/logs/shell.log" \
    "$machine/logs/messagebox.log" "$work/browser/dom.err"
finish || exit 1
[ "$browser_skipped" = no ] || exit 77
