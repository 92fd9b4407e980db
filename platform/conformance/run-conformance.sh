#!/usr/bin/env bash
# Runs one conformance program on an emulated machine of its own: run-conformance.sh PROGRAM [ARGS...]
#
# The machine is a fresh W32_PREFIX, removed afterwards together with every process that
# still runs on it (a child the program left behind, a service control manager started for it).
set -u
prefix=$(mktemp -d "${TMPDIR:-/tmp}/w32conformance-XXXXXX")
export W32_PREFIX=$prefix
# An interactive machine, as a desktop is (and as Wine has its display): a message box waits for
# its button to be pressed instead of being answered at once.
printf 'messagebox = wait\n' >"$prefix/machine.conf"

# The processes of this machine: those that carry its prefix in their environment.
machine_processes() {
    grep -slzxF "W32_PREFIX=$prefix" /proc/[0-9]*/environ 2>/dev/null |
        sed -n 's|^/proc/\([0-9]*\)/environ$|\1|p' | grep -vx -e $$ -e "$BASHPID"
}

end_machine() {
    local pids
    pids=$(machine_processes)
    if [ -n "$pids" ]; then
        kill -TERM $pids 2>/dev/null
        sleep 1
        pids=$(machine_processes)
        [ -z "$pids" ] || kill -KILL $pids 2>/dev/null
    fi
    rm -rf "$prefix"
}
trap end_machine EXIT

"$@" &
program=$!
trap 'kill -TERM $program 2>/dev/null' INT TERM
wait $program
code=$?
# A wait cut short by a signal returns early; wait again for the program's own end.
while kill -0 $program 2>/dev/null; do
    wait $program
    code=$?
done
exit $code
