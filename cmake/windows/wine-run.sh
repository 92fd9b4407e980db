#!/usr/bin/env bash
# Runs a Windows program of the Windows build under Wine, headless, in a Wine prefix of its own.
#
#   wine-run.sh PREFIX PROGRAM [ARGUMENTS...]   run PROGRAM, answer its exit code
#   wine-run.sh PREFIX --start                  only make sure the prefix and its session are up
#   wine-run.sh PREFIX --stop                   end the prefix's Wine session and its display
#
# The first call creates the prefix (a 32-bit Windows, once) and starts its session: a
# private Xvfb display, which message boxes and dialogs need (without one MessageBoxA
# returns at once), and a wineserver that stays until --stop, so that every program of a
# test run shares one session and sees the others' windows and named objects. The prefix
# is PREFIX itself; PREFIX.lock serialises the set-up of concurrent callers, and
# PREFIX.session/ holds the display's number, its pid and its log.
set -euo pipefail

prefix=$1
shift
[ $# -gt 0 ] || { echo "usage: $0 PREFIX PROGRAM [ARGUMENTS...] | --start | --stop" >&2; exit 2; }

export WINEPREFIX=$prefix
export WINEARCH=win32
export WINEDEBUG=-all
# No Mono or Gecko installer prompts, and no menu entries written to the host's desktop.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
session=$prefix.session

end_server() {
    if [ -d "$prefix" ]; then
        wineserver -k 2>/dev/null || true
        wineserver -w 2>/dev/null || true
    fi
}

# Our Xvfb is alive: not ended (a zombie, where nobody reaps it) nor a later process with its pid.
display_running() {
    local pid stat
    pid=$(cat "$session/xvfb.pid" 2>/dev/null) || return 1
    stat=$(cat "/proc/$pid/stat" 2>/dev/null) || return 1
    [[ $stat == "$pid (Xvfb) "[^Z]* ]]
}

# Xvfb picks a free display itself and writes its number once it accepts connections.
start_display() {
    mkdir -p "$session"
    rm -f "$session/display"
    setsid Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 \
        3>"$session/display" </dev/null >/dev/null 2>"$session/xvfb.log" 9>&- &
    echo $! >"$session/xvfb.pid"
    for _ in $(seq 100); do
        [ -s "$session/display" ] && return 0
        kill -0 "$(cat "$session/xvfb.pid")" 2>/dev/null || break
        sleep 0.1
    done
    echo "wine-run: Xvfb did not start; see $session/xvfb.log" >&2
    return 1
}

start_session() {
    exec 9>"$prefix.lock"
    flock 9
    if ! display_running; then
        end_server # a session left from a display that has gone would draw nowhere
        start_display
    fi
    export DISPLAY=:$(tr -d '\n' <"$session/display")
    mkdir -p "$prefix"
    # A new prefix is made in a session of its own, which ends once the set-up is done:
    # in the session that makes it, two service managers come up (the loader's set-up of
    # the prefix and wineboot's), each with its own services database, and a client's
    # calls land on either of them.
    if [ ! -f "$prefix/.created" ]; then
        wineboot --init </dev/null >/dev/null 2>&1 9>&-
        wineserver -w 2>/dev/null || true
        touch "$prefix/.created"
    fi
    # The server is persistent until --stop, and it and the session's own processes
    # (services, the desktop) are started here with none of the caller's handles: one
    # that inherited a test's output would keep CTest waiting for it to close. The
    # server answers 0 when it started, and fails when one is running already.
    if wineserver -p </dev/null >/dev/null 2>&1 9>&-; then
        wineboot </dev/null >/dev/null 2>&1 9>&-
    fi
    exec 9>&-
}

stop_session() {
    exec 9>"$prefix.lock"
    flock 9
    end_server
    if display_running; then
        kill "$(cat "$session/xvfb.pid")"
    fi
    rm -rf "$session"
}

case $1 in
--stop)
    stop_session
    ;;
--start)
    start_session
    ;;
*)
    start_session
    exec wine "$@"
    ;;
esac
