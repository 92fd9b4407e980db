#!/usr/bin/env bash
# Tests of the stand-in server's test switches (-Dstandin.mode=...), one case per switch.
# Usage: modes_test.sh slow|hang|trickle|quiet|throw|unknown|exit|jvm-signals
source "$(dirname "$0")/testlib.sh"

banner='Started in'
log_banner='^\[INFO,STDOUT\] JBoss'

# Each case below starts the server with its switch and checks what the switch promises.
case_slow() {
    start_java -Dstandin.mode=slow:2000
    check "main returns" wait_for "$err" 'main returned' 10
    local returned
    returned=$(now_ms)
    check "not started when main has returned" lacks_line "$out" "$banner"
    check "console not served yet" serves_nothing /login.jsp
    check "progress while starting" wait_for "$out" 'Deployed package' 3
    check "started at last" wait_for "$out" "$banner" 10
    check "start took the time asked for" test $(($(now_ms) - returned)) -ge 1800
    check "console served after the banner" serves /login.jsp
}

case_hang() {
    start_java -Dstandin.mode=hang
    check "main returns" wait_for "$err" 'main returned' 10
    check "start goes on to the database" wait_for "$out" 'Database:' 10
    sleep 1.5
    check "never started" lacks_line "$out" "$banner"
    check "no banner in the server log" lacks_line "$log" "$log_banner"
    check "console never served" serves_nothing /login.jsp
    kill -INT "$java_pid"
    check "Ctrl+C still stops it" wait_for "$out" 'Shutdown complete' 10
}

case_trickle() {
    start_java -Dstandin.mode=trickle:100
    check "log grows" wait_for "$log" 'Still deploying \(5\)' 10
    check "never started" lacks_line "$out" "$banner"
    check "no banner in the server log" lacks_line "$log" "$log_banner"
}

case_quiet() {
    start_java -Dstandin.mode=quiet
    check "first banner" wait_for "$out" 'Starting JBoss \(MX MicroKernel\)' 10
    check "console served" wait_until 10 serves /login.jsp
    check "no start banner" lacks_line "$out" "$banner"
    check "no banner in the server log" lacks_line "$log" "$log_banner"
    check "silent after the first lines" lacks_line "$out" 'Deployed package|Database:|Web console'
}

case_throw() {
    start_java -Dstandin.mode=throw
    check "main throws" wait_for "$err" 'main threw an exception' 10
    # The description follows the host's line on the same stream a moment later.
    check "exception described" wait_for "$err" 'IllegalStateException: Stand-in server told to fail' 10
    check "arguments logged first" has_line "$log" 'Start arguments: null'
    check "host ends" ends_with_code "$java_pid" 3
    check "never started" lacks_line "$out" "$banner"
}

case_unknown() {
    start_java -Dstandin.mode=slow:10,bogus
    check "main throws" wait_for "$err" 'main threw an exception' 10
    check "switch named" has_line "$err" 'Unknown standin.mode switch: bogus'
}

case_exit() {
    start_java -Dstandin.mode=exit:7
    check "process ends with the code" ends_with_code "$java_pid" 7
    check "main never returned" lacks_line "$err" 'main returned'
    check "exit announced" has_line "$out" 'Exiting from main with code 7'
}

case_jvm_signals() {
    start_java -Dstandin.mode=jvm-signals
    check "started" wait_for "$out" "$banner" 10
    kill -INT "$java_pid"
    check "shutdown hook ran" wait_for "$out" 'Shutdown hook ran' 10
    check "server stopped" wait_for "$out" 'Shutdown complete' 10
    check "the JVM ends the process" ends_with_code "$java_pid" 130
}

layout --no-registry --database none
case "${1:-}" in
slow) case_slow ;;
hang) case_hang ;;
trickle) case_trickle ;;
quiet) case_quiet ;;
throw) case_throw ;;
unknown) case_unknown ;;
exit) case_exit ;;
jvm-signals) case_jvm_signals ;;
*) echo "unknown case: ${1:-}" >&2; exit 2 ;;
esac
[ "$failures" -eq 0 ] || show "$out" "$err" "$log"
finish
