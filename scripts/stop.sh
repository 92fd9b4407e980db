#!/usr/bin/env bash
# Stops what scripts/run.sh started on the machine of W32_PREFIX (default ~/.w32machine): the
# server of either edition, the database beside the service, and the service control manager.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR/..
top=$(cd "$(dirname "$0")/.." && pwd)
bin="$top/${VORNAT_BUILD:-build}/bin"
export W32_PREFIX=${W32_PREFIX:-$HOME/.w32machine}
source "$top/scripts/machine.sh"

if [ ! -x "$bin/StopServer" ]; then
    echo "stop.sh: nothing is built in $bin; run scripts/run.sh first" >&2
    exit 1
fi
read_installation
# Sets "VornatShutdownEvent" of a running VornatServer, or stops the service "Vornat Server".
"$bin/StopServer"
# A service process may still be ending after it has reported that it stopped.
for ((i = 0; i < 120; i++)); do
    server_runs || break
    sleep 0.25
done
if "$bin/w32" machine status >/dev/null 2>&1; then
    if database_answers; then
        "$install_host/mysql/bin/mysqladmin" shutdown && echo "The database beside the service has stopped."
    fi
    "$bin/w32" machine stop
fi
