#!/usr/bin/env bash
# Stops what scripts/run.sh started on the machine of W32_PREFIX (default ~/.w32machine): the
# server of either edition, the database services, and the service control manager.
#
#   bash scripts/stop.sh               stops everything; the installation stays
#   bash scripts/stop.sh --uninstall   stops everything and removes the installation
set -euo pipefail
# shellcheck source-path=SCRIPTDIR/..
top=$(cd "$(dirname "$0")/.." && pwd)
case "${1:-}" in
"") ;;
--uninstall) exec bash "$top/scripts/uninstall.sh" ;;
-h | --help) sed -n '2,6s/^# \{0,1\}//p' "$0"; exit 0 ;;
*) echo "stop.sh: unknown option $1 (--uninstall to remove the installation)" >&2; exit 2 ;;
esac
build=${VORNAT_BUILD:-build}
[[ $build == /* ]] || build="$top/$build"
bin="$build/bin"
export W32_PREFIX=${W32_PREFIX:-$HOME/.w32machine}
source "$top/scripts/machine.sh"

if [ ! -x "$bin/StopServer" ]; then
    echo "stop.sh: nothing is built in $bin; run scripts/run.sh first" >&2
    exit 1
fi
read_installation
# Sets "VornatShutdownEvent" of a running VornatServer, or stops the service "Vornat Server".
"$bin/StopServer" || true
# A service process may still be ending after it has reported that it stopped.
for ((i = 0; i < 120; i++)); do
    server_runs || break
    sleep 0.25
done
if "$bin/w32" machine status >/dev/null 2>&1; then
    # The database services, the server's dependencies, after it. sc stop only asks: each must
    # have stopped before the manager goes, or the next manager takes up a process that ends.
    for service in "MySQL Server" postmaster ipc-daemon; do
        "$bin/w32" sc query "$service" 2>/dev/null | grep -q RUNNING || continue
        echo "Stopping the service \"$service\"."
        "$bin/w32" sc stop "$service" >/dev/null || true
        for ((i = 0; i < 240; i++)); do
            "$bin/w32" sc query "$service" 2>/dev/null | grep -q STOPPED && break
            sleep 0.25
        done
    done
    "$bin/w32" machine stop
elif database_answers; then
    "$install_host/mysql/bin/mysqladmin" shutdown && echo "The database has stopped."
fi
