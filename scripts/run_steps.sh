# The steps of run.sh: the machine prepared, the installation through VornatSetup, the console
# opened and the summary (sourced after machine.sh; needs bin, top, build, edition, database,
# interactive, destination, account and account_password).
# shellcheck shell=bash

say() { printf '\n== %s\n' "$*"; }

installed() {
    "$bin/w32" reg query "$installation_key" /v Directory >/dev/null 2>&1
}

machine_setting() {
    sed -n "s/^[[:space:]]*$1[[:space:]]*=[[:space:]]*//p" "$W32_PREFIX/machine.conf" 2>/dev/null |
        tail -n 1
}

# The Windows 95 family has no services: its installation is the standalone edition.
installed_edition() {
    case "$(machine_setting version)" in
    98 | 95 | me) echo standalone ;;
    *) echo service ;;
    esac
}

# machine.conf with the settings of this run: the machine's own network, so that the fixed ports
# are its own, Windows 98 for the standalone edition, and xdg-open where the user has a desktop
# (without an opener the machine prints the addresses it is asked to open).
write_machine_settings() {
    local conf="$W32_PREFIX/machine.conf" rest=""
    mkdir -p "$W32_PREFIX"
    [ -f "$conf" ] && rest=$(grep -viE '^[[:space:]]*(opener|network|version)[[:space:]]*=' "$conf" || true)
    {
        [ -n "$rest" ] && printf '%s\n' "$rest"
        echo "network = own"
        [ "$edition" = standalone ] && echo "version = 98"
        if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && command -v xdg-open >/dev/null; then
            echo "opener = xdg-open"
        fi
    } >"$conf.new"
    mv "$conf.new" "$conf"
}

# PostgreSQL refuses root: its services run as a host user that is an account of the machine too.
make_service_account() {
    if ! id "$account" >/dev/null 2>&1; then
        say "Making the host user $account for the PostgreSQL services"
        local sudo_cmd=""
        [ "$(id -u)" -ne 0 ] && sudo_cmd=sudo
        $sudo_cmd useradd -M -r -s /usr/sbin/nologin "$account"
        echo "$account" >"$W32_PREFIX/host-account"
    fi
    if ! "$bin/w32" net user 2>/dev/null | grep -qw "$account"; then
        say "Making the machine's account $account (w32 net user)"
        "$bin/w32" net user "$account" "$account_password" /add
        echo "$account" >"$W32_PREFIX/machine-account"
    fi
}

# The services of the service edition need the machine's manager.
start_manager() {
    if [ "$edition" = service ] && ! "$bin/w32" machine status >/dev/null 2>&1; then
        say "Starting the machine's service control manager"
        "$bin/w32" machine start
    fi
}

# The host folder of a Windows path on the machine: C:\A\B is <prefix>/drive_c/A/B.
host_path_of() {
    local letter=${1:0:1} rest=${1:2}
    echo "$W32_PREFIX/drive_${letter,,}${rest//\\//}"
}

prepare_machine() {
    write_machine_settings
    start_manager
    made_psql=""
    if [ "$database" = postgresql ]; then
        make_service_account
        # The services' account writes its data folder and logs into psql\, as a Windows
        # administrator account may below the installation; here it is a host user, so the
        # folder is made writable for every user before the setup copies into it.
        local psql
        psql="$(host_path_of "${destination:-C:\\Vornat}")/psql"
        if [ ! -d "$psql" ]; then
            mkdir -p "$psql"
            made_psql=$psql
        fi
        chmod 1777 "$psql"
    fi
    say "Making the distribution VornatSetup installs from: $W32_PREFIX/distribution"
    "$bin/w32-make-distribution" "$W32_PREFIX/distribution" >/dev/null
}

write_answers() {
    [ -z "$destination" ] || printf '[Page 7]\ntext 10 = %s\n' "$destination"
    if [ "$database" = postgresql ]; then
        printf '[Page 4]\nselect 59 = 1\ntext 63 = %s\ntext 64 = %s\ntext 65 = %s\n' \
            "$account" "$account_password" "$account_password"
    fi
    # Finish with the console box ticked: the library waits for the server's first start and
    # opens the console.
    printf '[Page 12]\n'
    # The standalone wait gives up when the server has not logged yet; a person would look at
    # the page a moment, long enough for VornatServer's Java server to write its first line.
    [ "$edition" = standalone ] && printf 'wait file = <InstallDir>\\bin\\serverlog.txt\n'
    printf 'press = Finish\n'
}

# The setup log's steps on the terminal while it runs (pages, copies, services, the wait).
follow_log() {
    tail -n +1 -F --pid="$1" "$2" 2>/dev/null |
        grep --line-buffered -vE '^ *[0-9]+ (variable|setting|page [0-9]+: (text|check|select)) ' |
        sed -u 's/^ *[0-9]* /   /'
}

run_setup() {
    local log="$W32_PREFIX/logs/VornatSetup.log" answers="$W32_PREFIX/answers.ini" pid code=0
    mkdir -p "$W32_PREFIX/logs"
    : >"$log"
    local -a options=(--log "$log" --distribution "$W32_PREFIX/distribution")
    if [ "$interactive" = 1 ]; then
        cat <<EOF

The wizard's pages are windows of the machine. From another terminal:
    W32_PREFIX=$W32_PREFIX $(dirname "$bin")/platform/user32/w32-windows list
    ... w32-windows press --caption "Vornat Setup - Welcome" 1      (Next)
    ... w32-windows type --caption "Vornat Setup - Database and Ports" 71 9443
EOF
    else
        write_answers >"$answers"
        options+=(--answers "$answers")
    fi
    # Its standard error stays on the terminal and is kept for the summary of a failure.
    "$bin/VornatSetup" "${options[@]}" 2> >(tee "$setup_errors" >&2) &
    pid=$!
    follow_log "$pid" "$log" &
    wait "$pid" || code=$?
    rm -f "$answers"
    sleep 0.3
    return "$code"
}

# What a failed attempt leaves outside the machine or made before the setup: MariaDB's short
# folders whose link led into the rolled-back installation, and the psql folder made above.
remove_attempt_leftovers() {
    local short target
    for short in /tmp/w32mysql-*; do
        target=$(readlink "$short/m" 2>/dev/null) || continue
        [[ $target == "$W32_PREFIX"/* ]] && [ ! -e "$target" ] && rm -rf "$short"
    done
    if [ -n "$made_psql" ] && rmdir "$made_psql" 2>/dev/null; then
        rmdir "$(dirname "$made_psql")" 2>/dev/null || true
    fi
}

# The failure in plain words: the setup's own lines, where its logs are, what to do.
report_failure() {
    local code=$1
    remove_attempt_leftovers
    echo
    echo "== Vornat is not installed: VornatSetup ended with exit code $code"
    grep -E '^VornatSetup: ' "$setup_errors" 2>/dev/null | sed 's/^/   /' || true
    echo "The setup log: $W32_PREFIX/logs/VornatSetup.log; the messages shown: $W32_PREFIX/logs/messagebox.log"
    if ! installed; then
        echo "Nothing of the attempt is left installed: remove the cause and run run.sh again."
    fi
}

install() {
    local code=0
    say "Installing the $edition edition with $database through VornatSetup"
    setup_errors="$W32_PREFIX/logs/VornatSetup-errors.txt"
    run_setup || code=$?
    if [ "$code" -ne 0 ]; then
        report_failure "$code"
        exit "$code"
    fi
    state=Installed
    # The wait of the last page opens the console; when it did not (a server that outlasted
    # the wizard's waits), the launcher does.
    if [ "$(opened_count)" -gt 0 ]; then
        say "The wizard's wait opened the console"
    else
        read_installation
        open_console_again
    fi
}

launcher_of_edition() {
    [ "$edition" = standalone ] && echo StandaloneLauncher || echo ServiceLauncher
}

# True once the console answers on the machine's own network.
console_answers() {
    "$bin/w32" network exec -- curl -sk -o /dev/null "https://127.0.0.1:$(https_port)/" 2>/dev/null
}

https_port() {
    sed -n 's/^https port=\([0-9]*\).*/\1/p' "$install_host/bin/vornat.conf" 2>/dev/null | head -n 1
}

# Runs the launcher in a session of its own, so that a server it starts outlives this terminal.
# A first start (a fresh database) may outlast the launcher's wait: while the server still
# runs, the launcher is run again once the console answers.
open_console_again() {
    local launcher before i
    launcher=$(launcher_of_edition)
    before=$(opened_count)
    state=Running
    start_manager
    say "Starting $launcher"
    (cd "$install_host/bin" && setsid --wait "./$launcher") || true
    if [ "$(opened_count)" -le "$before" ] && server_runs; then
        echo "The server is still starting; waiting for the console to answer"
        for ((i = 0; i < 240; i++)); do
            console_answers && break
            sleep 0.5
        done
        (cd "$install_host/bin" && setsid --wait "./$launcher") || true
    fi
    if [ "$(opened_count)" -le "$before" ]; then
        echo
        echo "$launcher ended without opening the console. What the programs said:"
        tail -n 20 "$install_host/bin/stdout.txt" "$W32_PREFIX/logs/messagebox.log" 2>/dev/null || true
        exit 1
    fi
}

report() {
    local stop="bash $top/scripts/stop.sh" uninstall="bash $top/scripts/uninstall.sh" server
    [ "$build" = build ] || { stop="VORNAT_BUILD=$build $stop"; uninstall="VORNAT_BUILD=$build $uninstall"; }
    [ "$W32_PREFIX" = "$HOME/.w32machine" ] || { stop="W32_PREFIX=$W32_PREFIX $stop"; uninstall="W32_PREFIX=$W32_PREFIX $uninstall"; }
    if [ "$edition" = service ]; then
        server="the service \"Vornat Server\" (VornatService, the Java server in its JVM) and its database's services"
    else
        server="VornatServer (the Java server in its JVM) and its MariaDB, on Windows 98"
    fi
    cat <<EOF

== The console is up
$state:  $server
          on the emulated Windows machine $W32_PREFIX, installation $install_dir ($install_host)
Console:  $(last_opened)
          $(if [ -n "$(machine_setting opener)" ]; then
        echo "opened in your browser"
    else
        echo "no desktop here: open the address yourself (the certificate is self-signed)"
    fi)
Logs:     $W32_PREFIX/logs/VornatSetup.log (the installation), $install_host/bin/stdout.txt (server
          output), $install_host/bin/serverlog.txt (Java server), $W32_PREFIX/logs/ (messages shown)
Stop:     $stop
Remove:   $uninstall
EOF
}
