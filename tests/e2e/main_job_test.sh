#!/usr/bin/env bash
# The main job end to end on a fresh machine, one CTest case per argument:
#
#   mysql       the service edition with MySQL
#   postgresql  the service edition with PostgreSQL, its services under an account of their own
#   standalone  the standalone edition with MySQL on Windows 98
#
# Each: run.sh installs unattended, the console answers and headless Chromium shows its login page
# connected to the database (a screenshot beside the DOM), a second run opens the console again
# through the edition's launcher, and uninstall.sh leaves no service, process, file or key.
# Expects VORNAT_BUILD (a built tree) and VORNAT_TOP (the sources).
set -euo pipefail
: "${VORNAT_BUILD:?}" "${VORNAT_TOP:?}"
case=$1
bin="$VORNAT_BUILD/bin"
w32="$bin/w32"
work=$(mktemp -d /tmp/e2e-main.XXXXXX)
# The PostgreSQL services run as a host user of their own, which must reach the installation.
chmod 755 "$work"
export W32_PREFIX="$work/machine"
export VORNAT_DB_ACCOUNT="w32e2e$$"
failures=0

# shellcheck source=../../scripts/machine.sh
source "$VORNAT_TOP/scripts/machine.sh"
# shellcheck source=checks.sh
source "$VORNAT_TOP/tests/e2e/checks.sh"

cleanup() {
    remove_machine
    remove_account_and_work
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP

# The console as headless Chromium shows it from inside the machine's own network: its DOM and a
# screenshot.
check_console() {
    local address=$1 database=$2 here
    here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
    check "Chromium opens the console" "$w32" network exec -- bash -c \
        "source '$here/browser.sh'; browse '$address' '$work/browser'"
    check "the login page" has "$work/browser/dom.html" "<h1>Vornat Login</h1>"
    check "connected to $database" grep -q "Database: connected to $database" "$work/browser/dom.html"
    # shellcheck source=browser.sh
    source "$here/browser.sh"
    check "a screenshot of the console" [ "$(png_size "$work/browser/shot.png")" = 1280x800 ]
}

# The machine's processes that still run, with their command lines.
installation_processes() {
    local pid line
    for pid in $(machine_processes); do
        line=$(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline") || continue
        [ -z "$line" ] || echo "$pid $line"
    done
}

no_short_folder() { [ -z "$short" ] || [ ! -e "$short" ]; }

check_nothing_left() {
    local service
    for service in "Vornat Server" "MySQL Server" postmaster ipc-daemon; do
        check "no service \"$service\"" fails "$w32" sc query "$service"
        check "no key of \"$service\"" fails "$w32" reg query "HKLM\\SYSTEM\\CurrentControlSet\\Services\\$service"
    done
    check "no key of the installation" fails "$w32" reg query 'HKLM\SOFTWARE\Ulmanor Software'
    check "drive C: as a fresh machine has it" [ "$(ls "$W32_PREFIX/drive_c")" = windows ]
    check "no short folder of the database" no_short_folder
    sleep 1
    local left
    left=$(installation_processes)
    check "no process of the machine (${left//$'\n'/; })" [ -z "$left" ]
    check "no account left" fails id "$VORNAT_DB_ACCOUNT"
}

options=() database="MariaDB" edition=service
case "$case" in
mysql) ;;
postgresql) options=(--postgresql) database=PostgreSQL ;;
standalone) options=(--standalone) edition=standalone ;;
*) echo "unknown case $case" >&2; exit 2 ;;
esac
command -v chromium >/dev/null || { echo "no chromium"; exit 77; }

run_job install "${options[@]}"
check "run.sh installs (exit code $code)" [ "$code" -eq 0 ]
check "through VornatSetup" has "$work/install-run.txt" "setup ends with exit code 0"
if [ "$edition" = standalone ]; then
    # The wizard's own wait opens the console, once the server has logged; no launcher helps.
    check "the last page waits for the server's log" has "$work/install-run.txt" \
        'serverlog.txt exists'
    check "the wizard's wait opened the console" has "$work/install-run.txt" \
        "The wizard's wait opened the console"
    check "no launcher during the installation" fails has "$work/install-run.txt" \
        "Starting StandaloneLauncher"
fi
address=$(sed -n 's/^Console: *\(https:[^ ]*\).*/\1/p' "$work/install-run.txt")
check "the console's address is shown" [ -n "$address" ]
read_installation
short=$(sed -n 's|^socket=\(/tmp/w32mysql-[0-9a-f]*\)/s\r*$|\1|p' "$install_host/mysql/my.ini" 2>/dev/null || true)
[ -z "$address" ] || check_console "$address" "$database"

before=$(opened_count)
run_job again
check "the second run (exit code $code)" [ "$code" -eq 0 ]
check "it does not install twice" fails has "$work/again-run.txt" "VornatSetup: library"
check "it opens the console again" [ "$(opened_count)" -gt "$before" ]
launcher=ServiceLauncher
[ "$edition" = standalone ] && launcher=StandaloneLauncher
check "through $launcher" has "$work/again-run.txt" "Starting $launcher"

set +e
VORNAT_BUILD=$VORNAT_BUILD bash "$VORNAT_TOP/scripts/uninstall.sh" >"$work/uninstall.txt" 2>&1
code=$?
set -e
check "uninstall.sh (exit code $code)" [ "$code" -eq 0 ]
check_nothing_left
if [ "$failures" -ne 0 ]; then
    for file in "$work"/*-run.txt "$work/uninstall.txt"; do
        echo "----- $file"
        tail -n 30 "$file"
    done
fi
[ "$failures" -eq 0 ]
