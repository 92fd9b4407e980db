#!/usr/bin/env bash
# Tests of the stand-in Java server run in a JNI host: start, banners, arguments, console, Ctrl+C.
# Usage: javaserver_test.sh start|shared-log|arguments|context-root|ctrl-c
source "$(dirname "$0")/testlib.sh"

case_start() {
    layout --no-registry --database none
    start_java ""
    check "main returns" wait_for "$err" "main returned after" 10
    local ms
    ms=$(sed -n 's/.*main returned after \([0-9]*\) ms.*/\1/p' "$err")
    check "main returns promptly (${ms:-?} ms)" test "${ms:-99999}" -lt 1500
    check "start banner on stdout" wait_for "$out" '\[Server\] JBoss \(MX MicroKernel\).*Started in' 10
    check "starting line before the start banner" test "$(line_number "$out" 'Starting JBoss \(MX MicroKernel\)')" \
        -lt "$(line_number "$out" 'Started in')"
    check "start banner at a line start in the server log" has_line "$log" '^\[INFO,STDOUT\] JBoss'
    check "server log lines end with CR LF" test "$(grep -c $'\r$' "$log")" -eq "$(wc -l <"$log")"
    check "null array on stdout" has_line "$out" 'Start arguments: null'
    check "null array in the server log" has_line "$log" 'Start arguments: null'
    check "login page served" serves /login.jsp
    check "login page content" has_line "$work/page.html" 'Vornat Login'
    check "no database" has_line "$work/page.html" 'Database: none configured'
    check "other pages not found" test "$(https_status /other.jsp)" = 404
}

case_arguments() {
    layout --no-registry --database none
    start_java "" --args a "b c" 'd"e' ""
    check "arguments on stdout" wait_for "$out" 'Start arguments: \["a", "b c", "d\\"e", ""\]' 10
    check "arguments in the server log" has_line "$log" 'Start arguments: \["a", "b c", "d\\"e", ""\]'
    kill -KILL "$java_pid"
    start_java "" --args
    check "empty array" wait_for "$out" 'Start arguments: \[\][[:space:]]*$' 10
}

case_context_root() {
    layout --no-registry --database none --context-root /vornat/
    check "layout's console address" test "$(summary console)" = "https://127.0.0.1:$https_port/vornat/login.jsp"
    start_java ""
    check "started" wait_for "$out" 'Started in' 10
    check "login page below the context root" serves /vornat/login.jsp
    check "address without the context root redirected" test "$(https_status /login.jsp)" = 302
    local location
    location=$(curl -s -D - -o /dev/null --cacert "$install_host/server/conf/console.pem" \
        "https://127.0.0.1:$https_port/login.jsp" | tr -d '\r' | sed -n 's/^[Ll]ocation: //p')
    check "redirect target ($location)" test "$location" = /vornat/login.jsp
}

case_ctrl_c() {
    layout --no-registry --database none
    start_java ""
    check "started" wait_for "$out" 'Started in' 10
    check "served before Ctrl+C" serves /login.jsp
    kill -INT "$java_pid"
    check "Ctrl+C taken" wait_for "$out" 'Ctrl\+C received' 10
    check "stop finished" wait_for "$out" 'Shutdown complete' 10
    check "stop in the server log" has_line "$log" 'Shutdown complete'
    check "console no longer served" serves_nothing /login.jsp
    sleep 0.3
    check "the hosting process goes on" is_alive "$java_pid"
    check "no hook before the process ends" lacks_line "$out" 'Shutdown hook ran'
    kill -TERM "$java_pid"
    check "shutdown hook runs when the process ends" wait_for "$out" 'Shutdown hook ran' 10
    check "process ends through the JVM" ends_with_code "$java_pid" 143
}

# Standard output may be the server log itself; neither writer may overwrite the other's lines.
case_shared_log() {
    layout --no-registry --database none
    java_stdout="$install_host/bin/serverlog.txt"
    start_java ""
    check "started" wait_for "$log" 'Started in' 10
    check "banner for the service watch" has_line "$log" '\[Server\] JBoss \(MX MicroKernel\).*Started in'
    check "banner for the installer" has_line "$log" '^\[INFO,STDOUT\] JBoss'
    check "every line whole" test "$(grep -cvE '^([0-9:,]{12} INFO  |\[INFO,)' "$log")" -eq 0
    check "each line once on either side" test "$(grep -c 'Deployed package' "$log")" -eq 8
}

case "${1:-}" in
start) case_start ;;
shared-log) case_shared_log ;;
arguments) case_arguments ;;
context-root) case_context_root ;;
ctrl-c) case_ctrl_c ;;
*) echo "unknown case: ${1:-}" >&2; exit 2 ;;
esac
[ "$failures" -eq 0 ] || show "$work/layout.txt" "$out" "$err" "$log"
finish
