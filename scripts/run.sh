#!/usr/bin/env bash
# The main job: sets up the machine, builds, lays out an installation on an emulated Windows
# machine and opens the web console through a console launcher, starting the server first.
#
#   bash scripts/run.sh             the standalone edition: StandaloneLauncher starts VornatServer
#   bash scripts/run.sh --service   the service edition: ServiceLauncher has StartServer start
#                                   the service "Vornat Server" (VornatService)
#
# The machine is W32_PREFIX (default ~/.w32machine), the build tree VORNAT_BUILD (default
# build). Stop everything with scripts/stop.sh.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR/..
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

edition=standalone
case "${1:-}" in
"") ;;
--service) edition=service ;;
-h | --help) sed -n '2,10s/^# \{0,1\}//p' "$0"; exit 0 ;;
*) echo "run.sh: unknown option $1 (--service for the service edition)" >&2; exit 2 ;;
esac

bash scripts/setup.sh
build=${VORNAT_BUILD:-build}
bash scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo

bin="$(cd "$build" && pwd)/bin"
export W32_PREFIX=${W32_PREFIX:-$HOME/.w32machine}
source scripts/machine.sh

say() { printf '\n== %s\n' "$*"; }

# The machine opens the console with xdg-open where the user has a desktop; without one it
# prints the address instead (the machine's default when no opener is set).
choose_opener() {
    local conf="$W32_PREFIX/machine.conf" rest=""
    mkdir -p "$W32_PREFIX"
    [ -f "$conf" ] && rest=$(grep -viE '^[[:space:]]*opener[[:space:]]*=' "$conf" || true)
    {
        [ -n "$rest" ] && printf '%s\n' "$rest"
        if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && command -v xdg-open >/dev/null; then
            echo "opener = xdg-open"
        fi
    } >"$conf.new"
    mv "$conf.new" "$conf"
}

lay_out() {
    say "Laying out an installation on the machine $W32_PREFIX"
    "$bin/w32-layout-installation" --database mysql | tee "$W32_PREFIX/layout.txt" |
        grep -E '^(install_dir|install_host|https_port|database_port|console)='
}

# The database of the service edition runs beside the service, where the installation's
# "MySQL Server" service would run it.
start_service_database() {
    if database_answers; then
        return
    fi
    setsid "$install_host/mysql/bin/mysqld" --standalone >"$install_host/mysql/mysqld.log" 2>&1 </dev/null &
    local i
    for ((i = 0; i < 120; i++)); do
        database_answers && return
        sleep 0.25
    done
    echo "The database did not come up; see $install_host/mysql/mysqld.log" >&2
    exit 1
}

prepare_service() {
    say "Starting the machine's service control manager and creating \"Vornat Server\""
    "$bin/w32" machine status >/dev/null 2>&1 || "$bin/w32" machine start
    start_service_database
    if ! "$bin/w32" sc query "Vornat Server" >/dev/null 2>&1; then
        "$bin/w32" sc create "Vornat Server" binPath= "$install_dir\\bin\\VornatService.exe" \
            start= auto DisplayName= "Vornat Server"
    fi
}

# Runs the launcher in a session of its own, so that the server it starts outlives this
# terminal, and tells whether it handed the console to the shell.
launch() {
    local launcher=$1 before after
    before=$(opened_count)
    say "Starting $launcher"
    (cd "$install_host/bin" && setsid --wait "./$launcher") || true
    after=$(opened_count)
    [ "$after" -gt "$before" ]
}

choose_opener
state=Started
if server_runs; then
    say "A Vornat server already runs on $W32_PREFIX: the console is opened again"
    state=Running
else
    lay_out
fi
read_installation
if [ "$edition" = service ]; then
    prepare_service
    launcher=ServiceLauncher
    started="the service \"Vornat Server\" (VornatService, with the Java server in its JVM), \
started through StartServer by the machine's service control manager, and MariaDB beside it \
(its log: $install_host/mysql/mysqld.log)"
else
    launcher=StandaloneLauncher
    started="VornatServer (the Java server in its JVM, and its MariaDB)"
fi

if ! launch "$launcher"; then
    echo
    echo "$launcher ended without opening the console. What the programs said:"
    tail -n 20 "$install_host/bin/stdout.txt" "$W32_PREFIX/logs/messagebox.log" 2>/dev/null || true
    exit 1
fi

console=$(last_opened)
stop="bash $top/scripts/stop.sh"
[ "$build" = build ] || stop="VORNAT_BUILD=$build $stop"
[ "$W32_PREFIX" = "$HOME/.w32machine" ] || stop="W32_PREFIX=$W32_PREFIX $stop"
cat <<EOF

== The console is up
$state:  $started
          on the emulated Windows machine $W32_PREFIX, installation $install_dir ($install_host)
Console:  $console
          $(if grep -qiE '^[[:space:]]*opener[[:space:]]*=' "$W32_PREFIX/machine.conf"; then
    echo "opened in your browser"
else
    echo "no desktop here: open the address yourself (the certificate is self-signed)"
fi)
Logs:     $install_host/bin/stdout.txt (server output), $install_host/bin/serverlog.txt (Java server)
          $W32_PREFIX/logs/ (what the programs opened and the messages they showed)
Stop:     $stop
EOF
