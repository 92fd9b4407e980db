#!/usr/bin/env bash
# The restart road end to end on a fresh machine of its own network: while a running Java
# program holds lib\ext\jaxp.jar of the machine's runtime (C:\Java\jre), VornatSetup installs
# the service edition with MySQL unattended. The move of the jar is left for the restart, the
# service "Vornat Server" is made but not started, and Finish offers the restart, answered OK
# at its box. After the restart the jar lies in the installation's conflicts folder, the holder
# has ended with the machine's programs, ServiceLauncher brings the server up and the console
# answers connected to MariaDB. uninstall.sh and the cleanup leave nothing behind.
# Expects VORNAT_BUILD (a built tree) and VORNAT_TOP (the sources).
set -euo pipefail
: "${VORNAT_BUILD:?}" "${VORNAT_TOP:?}"
bin="$VORNAT_BUILD/bin"
w32="$bin/w32"
windows="$VORNAT_BUILD/platform/user32/w32-windows"
work=$(mktemp -d /tmp/e2e-restart.XXXXXX)
export W32_PREFIX="$work/machine"
failures=0 holder=""
session_manager='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager'
restart_text="Your computer must be rebooted before you can use Vornat. Click Ok to reboot your computer now."

# shellcheck source=../../scripts/machine.sh
source "$VORNAT_TOP/scripts/machine.sh"
# shellcheck source=checks.sh
source "$VORNAT_TOP/tests/e2e/checks.sh"

cleanup() {
    [ -z "$holder" ] || kill -KILL "$holder" 2>/dev/null || true
    remove_machine
    if [ "$failures" -eq 0 ]; then rm -rf "$work"; else echo "kept: $work"; fi
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP

service_state() { "$w32" sc query "$1" 2>/dev/null | sed -n 's/^ *STATE *: *[0-9]* *\([A-Z_]*\).*/\1/p'; }
# Gone, or ended and waiting to be reaped by this shell.
ended() { [ ! -e "/proc/$1" ] || grep -q '^[0-9]* ([^)]*) Z' "/proc/$1/stat" 2>/dev/null; }

# The machine's processes still running after the listing itself has ended.
still_running() {
    local pid line
    for pid in $(machine_processes); do
        line=$(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline") || continue
        [ -z "$line" ] || printf '%s; ' "$pid $line"
    done
}

# A jar whose class Holder creates the file named by its argument, then sleeps: the JVM that
# runs it from the jar holds the jar open.
make_holder_jar() {
    mkdir -p "$work/holder"
    cat >"$work/holder/Holder.java" <<'EOF'
public class Holder {
    public static void main(String[] a) throws Exception {
        new java.io.File(a[0]).createNewFile();
        Thread.sleep(600000);
    }
}
EOF
    (cd "$work/holder" && javac Holder.java && jar cf holder.jar Holder.class)
}

prepare_machine() {
    mkdir -p "$W32_PREFIX/logs"
    touch "$W32_PREFIX/logs/shell.log"
    printf 'network = own\nmessagebox = Vornat = wait\n' >"$W32_PREFIX/machine.conf"
    "$w32" machine start >/dev/null
    "$bin/w32-make-distribution" "$W32_PREFIX/distribution" >/dev/null
    ext="$W32_PREFIX/drive_c/Java/jre/lib/ext"
    mkdir -p "$ext"
    cp "$work/holder/holder.jar" "$ext/jaxp.jar"
}

# The holder runs on the machine (W32_PREFIX in its environment) with the runtime's jar open.
start_holder() {
    java -cp "$ext/jaxp.jar" Holder "$work/holder/ready" &
    holder=$!
    local i
    for ((i = 0; i < 200; i++)); do
        [ -e "$work/holder/ready" ] && return 0
        sleep 0.1
    done
    return 1
}

if ! command -v javac >/dev/null || ! command -v jar >/dev/null; then echo "no JDK"; exit 77; fi
make_holder_jar
prepare_machine
check "the Java program holds the jar" start_holder

printf '[Page 12]\npress = Finish\n' >"$work/answers.ini"
"$bin/VornatSetup" --distribution "$W32_PREFIX/distribution" --answers "$work/answers.ini" \
    --log "$W32_PREFIX/logs/VornatSetup.log" >"$work/setup.txt" 2>&1 &
setup=$!

# Finish shows the restart offer; the box waits while the machine is looked at.
if "$windows" --timeout 240 wait --caption Vornat >/dev/null 2>&1; then
    read_installation
    check "the jar stays in lib\\ext while it is held" [ -f "$ext/jaxp.jar" ]
    check "the move is pending" bash -c "'$w32' reg query '$session_manager' /v PendingFileRenameOperations |
        grep -qiF 'conflicts\\jaxp.jar'"
    check "\"Vornat Server\" is made" "$w32" sc query "Vornat Server"
    check "\"Vornat Server\" is not started ($(service_state "Vornat Server"))" \
        [ "$(service_state "Vornat Server")" = STOPPED ]
    # A person reads the offer for a moment: the database's first start, which makes its data
    # folder, is over by then. The machine's restart kills its servers rather than shutting their
    # services down, and a MariaDB killed while it makes its system tables comes back without them.
    for ((i = 0; i < 240; i++)); do
        [ "$(service_state "MySQL Server")" != RUNNING ] || break
        sleep 0.5
    done
    check "\"MySQL Server\" runs before the restart" [ "$(service_state "MySQL Server")" = RUNNING ]
    # The restart ends every program but the setup, this press among them.
    "$windows" press --caption Vornat 1 >/dev/null 2>&1 || true
else
    check "the restart is offered" false
fi
set +e
timeout 120 tail --pid="$setup" -f /dev/null
wait "$setup"
code=$?
set -e
check "the setup ends with exit code 0 (exit code $code)" [ "$code" -eq 0 ]
check "the restart offer's record" has "$W32_PREFIX/logs/messagebox.log" "text: $restart_text"
check "answered OK" has "$W32_PREFIX/logs/messagebox.log" "answer: IDOK"

# After the restart.
read_installation
check "the holder ended with the machine's programs" ended "$holder"
wait "$holder" 2>/dev/null || true
holder=""
check "the jar has left lib\\ext" [ ! -e "$ext/jaxp.jar" ]
check "the jar is in the conflicts folder" cmp -s "$work/holder/holder.jar" "$install_host/conflicts/jaxp.jar"
check "no move is pending" fails bash -c "'$w32' reg query '$session_manager' /v PendingFileRenameOperations |
    grep -qiF 'conflicts\\jaxp.jar'"
echo "after the restart \"Vornat Server\" is $(service_state "Vornat Server")"

# The first start after the restart (a fresh database) may outlast the launcher's wait: as a
# user would, the launcher is run again once the service runs.
launch() { (cd "$install_host/bin" && setsid --wait ./ServiceLauncher) >>"$work/launcher.txt" 2>&1 || true; }
before=$(opened_count)
launch
if [ "$(opened_count)" -le "$before" ]; then
    for ((i = 0; i < 240; i++)); do
        [ "$(service_state "Vornat Server")" = RUNNING ] && break
        sleep 0.5
    done
    launch
fi
check "ServiceLauncher opens the console" [ "$(opened_count)" -gt "$before" ]
check "\"Vornat Server\" runs" [ "$(service_state "Vornat Server")" = RUNNING ]
address=$(last_opened)
page=""
for ((i = 0; i < 240; i++)); do
    page=$("$w32" network exec -- curl -sk "$address" 2>/dev/null || true)
    [[ $page == *"Database: connected to MariaDB"* ]] && break
    sleep 0.5
done
check "the console at $address answers connected to MariaDB ($(grep -o 'Database:[^<]*' <<<"$page" || echo "${page:0:200}"))" \
    grep -q "Database: connected to MariaDB" <<<"$page"

set +e
VORNAT_BUILD=$VORNAT_BUILD bash "$VORNAT_TOP/scripts/uninstall.sh" >"$work/uninstall.txt" 2>&1
code=$?
set -e
check "uninstall.sh (exit code $code)" [ "$code" -eq 0 ]
check "no service \"Vornat Server\"" fails "$w32" sc query "Vornat Server"
check "no key of the installation" fails "$w32" reg query 'HKLM\SOFTWARE\Ulmanor Software'
check "drive C: as a fresh machine has it ($(ls "$W32_PREFIX/drive_c" | tr '\n' ' '))" \
    [ "$(ls "$W32_PREFIX/drive_c")" = windows ]
sleep 1
left=$(still_running)
check "no process of the machine ($left)" [ -z "$left" ]
if [ "$failures" -ne 0 ]; then
    for file in "$work/setup.txt" "$work/launcher.txt" "$work/uninstall.txt"; do
        echo "----- $file"
        tail -n 30 "$file"
    done
fi
[ "$failures" -eq 0 ]
