#!/usr/bin/env bash
# Smoke tests of the Windows programs under Wine: smoke_test.sh CASE
#
# Each case runs the built programs as a user would on a machine without (or with only
# part of) an installation, and checks their message boxes, files and exit codes. The
# environment names the Wine runner (WINE_RUN), its prefix (WINE_PREFIX) and the folder
# of the programs (BIN). The cases share the prefix's registry and named objects, so
# they must not run at the same time (CTest holds a lock for them).
set -euo pipefail
case_name=$1

# The case's own folder on drive C:, and its Windows name.
work=$WINE_PREFIX/drive_c/vornat-smoke/$case_name
work_windows="C:\\vornat-smoke\\$case_name"
product_key='HKLM\SOFTWARE\Ulmanor Software'
box_timeout=60000

run() { "$WINE_RUN" "$WINE_PREFIX" "$@"; }

# A program that a failed case leaves waiting (on its message box, say) is ended, so
# that the next case does not meet it.
clean_up() {
    local running
    running=$(jobs -p)
    [ -z "$running" ] || kill -9 $running 2>/dev/null || true
    run reg delete "$product_key" /f >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap clean_up EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

expect_equal() { # what expected actual
    [ "$2" == "$3" ] || fail "$1: expected [$2], got [$3]"
}

expect_file() { # what path bytes
    cmp -s "$2" <(printf '%s' "$3") ||
        fail "$1: expected $(printf %q "$3"), got $(printf %q "$(cat "$2" 2>&1)")"
}

# Waits for a message box "Vornat" and answers it (see answer_message_box.cpp); checks
# its text, in which CR and LF are written \r and \n, whether it shows an icon, and that
# OK is its one button, as in every box of these programs.
expect_box() { # what text icon|"no icon" [--text START] [--leave]
    local what=$1 text=$2 icon=$3
    shift 3
    local answer
    answer=$(run "$BIN/answer-message-box.exe" --timeout "$box_timeout" "$@" Vornat) ||
        fail "$what: no message box \"Vornat\""
    expect_equal "$what: text" "$text" "$(sed -n 1p <<<"$answer")"
    expect_equal "$what: icon" "$icon" "$(sed -n 2p <<<"$answer")"
    expect_equal "$what: buttons" OK "$(sed -n 3p <<<"$answer")"
}

# Starts a program of BIN in the background: its pid (that of the Windows process
# itself, as the runner and wine exec it) is in $!, for expect_exit_code.
start_program() { "$WINE_RUN" "$WINE_PREFIX" "$BIN/$1" & }

expect_exit_code() { # what code pid
    local code=0
    wait "$3" || code=$?
    expect_equal "$1" "$2" "$code"
}

# VornatService started by hand, not by the service control manager: the dispatcher
# cannot connect, and the one line of the error file says so. The error file of an
# earlier failure is replaced, and the log is created empty.
service_run_by_hand() {
    printf 'an earlier failure\r\n' >"$work/errors.txt"
    printf 'an old log\r\n' >"$work/server.log"
    local w=${work_windows//\\/\\\\}
    cat >"$work/settings.reg" <<EOF
REGEDIT4

[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ulmanor Software\\Vornat\\Server]
"LogFile"="$w\\\\server.log"
"ErrorFile"="$w\\\\errors.txt"
"ServiceName"="Vornat Server"
"JVMDLL"="$w\\\\jre\\\\bin\\\\client\\\\jvm.dll"
"ClassPath"="$w\\\\lib\\\\run.jar"
"ClassName"="org/jboss/Main"
"Home"="$w"
"RMIServer"=""
EOF
    run reg import "$work_windows\\settings.reg" >/dev/null 2>&1 || fail "reg import"
    start_program VornatService.exe
    expect_exit_code "exit code" 255 $!
    expect_file "error file" "$work/errors.txt" \
        $'Exception: StartServiceCtrlDispatcher, errorcode 1063\r\n'
    expect_file "log" "$work/server.log" ""
}

# A launcher on a machine without the installation key: it cannot find the bin folder
# of the server (or of StartServer), tells the user and ends with 1.
launcher_without_installation_key() { # program
    start_program "$1"
    local launcher=$!
    expect_box "message box" "Couldn't read settings from registry." icon
    expect_exit_code "exit code" 1 $launcher
}

# VornatServer without its settings: the first setting read fails on the missing key.
server_without_settings() {
    start_program VornatServer.exe
    local server=$!
    expect_box "message box" 'Exception: RegOpenKeyEx, errorcode 2\r\n' icon
    expect_exit_code "exit code" 0 $server
}

# A second VornatServer while the first still shows its failure: the first holds the
# shutdown event until it ends, so the second is refused; the first ends as usual.
server_second_instance() {
    start_program VornatServer.exe
    local first=$!
    expect_box "first's message box" 'Exception: RegOpenKeyEx, errorcode 2\r\n' icon \
        --text "Exception:" --leave
    start_program VornatServer.exe
    local second=$!
    expect_box "second's message box" "Vornat is already running or starting up." "no icon" \
        --text "Vornat is"
    expect_exit_code "second's exit code" 1 $second
    expect_box "first's message box, answered" 'Exception: RegOpenKeyEx, errorcode 2\r\n' icon \
        --text "Exception:"
    expect_exit_code "first's exit code" 0 $first
}

clean_up
mkdir -p "$work"
cd "$work"
case $case_name in
service-run-by-hand) service_run_by_hand ;;
service-launcher-without-installation-key) launcher_without_installation_key ServiceLauncher.exe ;;
standalone-launcher-without-installation-key) launcher_without_installation_key StandaloneLauncher.exe ;;
server-without-settings) server_without_settings ;;
server-second-instance) server_second_instance ;;
*) fail "unknown case $case_name" ;;
esac
echo "PASS: $case_name"
