#!/usr/bin/env bash
# Unattended runs of VornatSetup on fresh machines: one CTest case per argument.
#
#   install    the files, the filled-in templates, the settings and "Directory" are in place, exit 0
#   order      the library's exports are called in the host's promised order
#   refuse     a library that keeps page 4 makes the run fail naming the page and its message
#   password   a typed password and "<AdminPassword>" never reach the log or standard error
#   start      a library whose EntryPoint1 answers 0 ends the setup before page 4
#   failed     an error message of the library in EntryPoint12, and a failed copy into a folder
#              that was there: exit code 1 naming the failure, the attempt rolled back
#   cancel     Cancel asks: Yes ends the setup with exit code 2, No keeps the page
#   circle     answers that send the wizard back and forth end the run instead of looping
#   library    the built installation library takes the host through to the end
#   uninstall  after an installation by the built library, --uninstall leaves the machine as before
#   interactive  the windows driven from another process, as a user would (w32-windows); a
#              failed attempt is then told in a message box at Finish
#   usage      --help and an unknown option
#
# Expects STANDIN_BIN (the build tree's bin) and SETUP_TEST_LIBRARY (the recording library).
set -euo pipefail
# shellcheck source=processes.sh
source "$(dirname "$0")/processes.sh"
: "${STANDIN_BIN:?}" "${SETUP_TEST_LIBRARY:?}"

work=$(mktemp -d /tmp/setup-test.XXXXXX)
# The services the library started (the database server, VornatService with its JVM) outlive the
# machine's manager; every process that works inside this test's folders is ended, again until
# none is left, since a service's program may still be starting its own children.
machine_processes() {
    local entry folder
    for entry in /proc/[0-9]*; do
        folder=$(readlink "$entry/cwd" 2>/dev/null) || continue
        if [[ $folder == "$work"/* ]]; then
            echo "${entry#/proc/}"
        fi
    done
}

cleanup() {
    # The short folder of a MySQL server that the library started lies outside the machine.
    local ini short
    for ini in "$W32_PREFIX"/drive_c/*/*/mysql/my.ini; do
        [ -f "$ini" ] || continue
        short=$(sed -n 's|^socket=\(/tmp/w32mysql-[0-9a-f]*\)/s\r*$|\1|p' "$ini")
        [ -z "$short" ] || rm -rf "$short"
    done
    if [ -d "$W32_PREFIX" ]; then
        "$w32" sc stop "Vornat Server" >/dev/null 2>&1 || true
        "$w32" sc stop "MySQL Server" >/dev/null 2>&1 || true
        "$w32" machine stop >/dev/null 2>&1 || true
        kill_until_quiet machine_processes
        "$w32" network remove >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP
export W32_PREFIX="$work/machine"
export SETUP_TEST_RECORD="$work/record.txt"
setup="$STANDIN_BIN/VornatSetup"
w32="$STANDIN_BIN/w32"
failures=0

check() {
    local what=$1
    shift
    if ! "$@"; then
        failures=$((failures + 1))
        echo "FAILED: $what"
    fi
}

has() { grep -qF -- "$2" "$1"; }
lacks() { ! grep -qF -- "$2" "$1"; }
fails() { ! "$@" >/dev/null 2>&1; }

# line_of FILE TEXT: the number of the first line holding the text (0 when none).
line_of() {
    local n
    n=$(grep -nF -m1 -- "$2" "$1" | cut -d: -f1)
    echo "${n:-0}"
}

# before FILE A B: both lines are there and A comes first.
before() {
    local a b
    a=$(line_of "$1" "$2")
    b=$(line_of "$1" "$3")
    [ "$a" -gt 0 ] && [ "$b" -gt 0 ] && [ "$a" -lt "$b" ]
}

setting() {
    "$w32" reg query "$1" /v "$2" 2>/dev/null | sed -n "s/^ *$2 *REG_SZ *//p"
}

make_distribution() {
    "$STANDIN_BIN/w32-make-distribution" "$work/dist" >"$work/dist.txt" || {
        cat "$work/dist.txt"
        exit 1
    }
}

# run_setup LIBRARY [environment...]: an unattended run with $work/answers.ini; its exit code.
run_setup() {
    local library=$1
    shift
    set +e
    env "$@" timeout 120 "$setup" --library "$library" --distribution "$work/dist" \
        --answers "$work/answers.ini" --log "$work/setup.log" >"$work/out.txt" 2>"$work/err.txt"
    code=$?
    set -e
}

show() {
    local file
    for file in "$@"; do
        echo "----- $file"
        cat "$file" 2>/dev/null || echo "(missing)"
    done
}

write_answers() {
    cat >"$work/answers.ini" <<'EOF_ANSWERS'
[Page 4]
text 71 = 9443
text 64 = S3cret-Pw
text 65 = S3cret-Pw
[Page 7]
text 10 = C:\Apps\Vornat
[Page 12]
check 55 = 0
press = Finish
EOF_ANSWERS
}

drive_c() { echo "$W32_PREFIX/drive_c"; }

case_install() {
    make_distribution
    write_answers
    run_setup "$SETUP_TEST_LIBRARY"
    check "exit code 0 (got $code)" [ "$code" -eq 0 ]
    local dir key server
    dir="$(drive_c)/Apps/Vornat"
    for file in bin/VornatServer bin/VornatService bin/StandaloneLauncher server/lib/vornat-standin.jar \
        server/conf/console.p12 mysql/bin/mysqld; do
        check "installed $file" [ -f "$dir/$file" ]
    done
    check "programs stay runnable" [ -x "$dir/bin/VornatServer" ]
    check "the runtime home's java.security" [ -s "$(drive_c)/Java/jre/lib/security/java.security" ]
    check "the runtime home's lib\\ext" [ -d "$(drive_c)/Java/jre/lib/ext" ]
    check "vornat.conf has the HTTPS port of page 4" has "$dir/bin/vornat.conf" "https port=9443"
    check "vornat.conf has the database" has "$dir/bin/vornat.conf" "database kind=mysql"
    check "vornat.conf has no reference left" lacks "$dir/bin/vornat.conf" "<"
    check "my.ini has no reference left" lacks "$dir/mysql/my.ini" "<"
    check "my.ini has the short folder" grep -qE '^socket=/tmp/w32mysql-[0-9a-f]{12}/s' "$dir/mysql/my.ini"
    key='HKLM\SOFTWARE\Ulmanor Software\Vornat'
    server="$key\\Server"
    check "Directory" [ "$(setting "$key" Directory)" = 'C:\Apps\Vornat' ]
    check "LogFile" [ "$(setting "$server" LogFile)" = 'C:\Apps\Vornat\bin\stdout.txt' ]
    check "ErrorFile" [ "$(setting "$server" ErrorFile)" = 'C:\Apps\Vornat\bin\serviceerror.txt' ]
    check "ServiceName" [ "$(setting "$server" ServiceName)" = 'Vornat Server' ]
    check "JVMDLL names the real libjvm" [ -f "$(setting "$server" JVMDLL)" ]
    check "ClassPath is the jar as the JVM sees it" [ "$(setting "$server" ClassPath)" = "$dir/server/lib/vornat-standin.jar" ]
    check "ClassName" [ "$(setting "$server" ClassName)" = 'org/jboss/Main' ]
    check "Home" [ "$(setting "$server" Home)" = 'C:\Apps\Vornat\bin' ]
    check "MySQLBin" [ "$(setting "$server" MySQLBin)" = 'C:\Apps\Vornat\mysql\bin\' ]
    check "RMIServer exists" "$w32" reg query "$server" /v RMIServer
    check "Option5 exists" "$w32" reg query "$server" /v Option5
    check "no PostgreSQLBin" fails "$w32" reg query "$server" /v PostgreSQLBin
    [ "$failures" -eq 0 ] || show "$work/err.txt" "$work/setup.log"
}

case_order() {
    make_distribution
    write_answers
    run_setup "$SETUP_TEST_LIBRARY"
    local r=$SETUP_TEST_RECORD
    check "exit code 0 (got $code)" [ "$code" -eq 0 ]
    check "AdvancedEntry first" [ "$(head -n1 "$r")" = AdvancedEntry ]
    check "EntryPoint1 after page 3's Next" before "$r" "OnMessage 3 WM_COMMAND 1 0" EntryPoint1
    check "EntryPoint1 before page 4" before "$r" EntryPoint1 "OnMessage 4 WM_INITDIALOG"
    check "EntryPoint1 once" [ "$(grep -c '^EntryPoint1$' "$r")" -eq 1 ]
    check "the library's buffer was copied" has "$r" "both texts: first value, second value"
    local page
    for page in 1 2 3 4 5 6 7 8 9 10 11 12; do
        check "page $page entered once" [ "$(grep -c "^OnMessage $page WM_INITDIALOG$" "$r")" -eq 1 ]
    done
    for page in 1 2 3 4 5 6 7 8 12; do
        check "page $page's own Next reached the library" has "$r" "OnMessage $page WM_COMMAND 1 0"
    done
    # Pages 9 and 10 moved on by the commands the library posted to them.
    check "page 9's posted Next" before "$r" "OnMessage 9 WM_COMMAND 1 0" "OnMessage 10 WM_INITDIALOG"
    check "page 10's posted Next" before "$r" "OnMessage 10 WM_COMMAND 1 0" "OnMessage 11 WM_INITDIALOG"
    # The library sees a Next before the host keeps the page's fields.
    check "page 4's Next before the host kept the port" has "$r" "page 4 Next: HttpsPort 8443, field 71 9443"
    check "page 7's Next before the host kept the folder" has "$r" "page 7 Next: InstallDir C:\\Vornat, field 10 C:\\Apps\\Vornat"
    check "EntryPoint12 after the copy, with the chosen folder" has "$r" "EntryPoint12: InstallDir C:\\Apps\\Vornat, files present"
    check "EntryPoint12 after page 4 was accepted" before "$r" "page 4 Next:" "EntryPoint12"
    check "EntryPoint12 before page 12" before "$r" "EntryPoint12" "OnMessage 12 WM_INITDIALOG"
    check "the check box's click reached the library" before "$r" "OnMessage 12 WM_COMMAND 55 0" "OnMessage 12 WM_COMMAND 1 0"
    check "Finish is the last call" [ "$(tail -n1 "$r")" = "OnMessage 12 WM_COMMAND 1 0" ]
    [ "$failures" -eq 0 ] || show "$r" "$work/setup.log"
}

case_refuse() {
    make_distribution
    write_answers
    run_setup "$SETUP_TEST_LIBRARY" SETUP_TEST_REFUSE_PAGE=4
    check "exit code 3 (got $code)" [ "$code" -eq 3 ]
    check "stderr names the page and the message" has "$work/err.txt" \
        "VornatSetup: page 4 (Database and Ports) refused Next: Vornat installation: The HTTPS port is already in use."
    check "the log says so too" has "$work/setup.log" "page 4 (Database and Ports) refused Next"
    check "page 5 never entered" lacks "$SETUP_TEST_RECORD" "OnMessage 5 WM_INITDIALOG"
    check "nothing copied" [ ! -e "$(drive_c)/Apps" ]
    check "no settings" fails "$w32" reg query 'HKLM\SOFTWARE\Ulmanor Software\Vornat' /v Directory
    [ "$failures" -eq 0 ] || show "$work/err.txt" "$work/setup.log"
}

case_password() {
    make_distribution
    write_answers
    run_setup "$SETUP_TEST_LIBRARY"
    check "exit code 0 (got $code)" [ "$code" -eq 0 ]
    check "the library stored the password" has "$work/setup.log" "variable <AdminPassword> = (hidden)"
    check "the typed field is hidden" has "$work/setup.log" "page 4: text 64 = (hidden)"
    check "no password in the log" lacks "$work/setup.log" "S3cret-Pw"
    check "no password on stderr" lacks "$work/err.txt" "S3cret-Pw"
    check "no password on stdout" lacks "$work/out.txt" "S3cret-Pw"
    [ "$failures" -eq 0 ] || show "$work/setup.log"
}

case_start() {
    make_distribution
    write_answers
    run_setup "$SETUP_TEST_LIBRARY" SETUP_TEST_REFUSE_START=1
    check "exit code 4 (got $code)" [ "$code" -eq 4 ]
    check "page 4 never entered" lacks "$SETUP_TEST_RECORD" "OnMessage 4 WM_INITDIALOG"
    check "the library's message was shown" has "$W32_PREFIX/logs/messagebox.log" "This installation cannot proceed."
    check "stderr says why" has "$work/err.txt" "does not let the installation start"
}

# Drive C:'s files but the system's folder, which the machine makes at its first use.
installed_files() {
    find "$(drive_c)" -path "$(drive_c)/windows" -prune -o -print | sort
}

# The keys of the installation, as a list that is empty without them.
installation_keys() {
    "$w32" reg query 'HKLM\SOFTWARE\Ulmanor Software' /s 2>/dev/null || true
}

case_failed() {
    make_distribution
    write_answers
    mkdir -p "$(drive_c)"
    local kept="$work/setup-serverlog.txt" before
    before=$(installed_files)
    run_setup "$SETUP_TEST_LIBRARY" SETUP_TEST_FAIL_SERVICES=1
    grep '^VornatSetup: the installation failed' "$work/err.txt" >"$work/failure.txt" || true
    check "exit code 1 (got $code)" [ "$code" -eq 1 ]
    check "the error message named, with the logs" has "$work/failure.txt" \
        "VornatSetup: the installation failed: Severe: Couldn't start MySQL server; its logs: $work/setup.log, $kept"
    check "a question is no failure" lacks "$work/failure.txt" "Restart now?"
    check "nor a notice" lacks "$work/failure.txt" "Almost done."
    check "rolled back" has "$work/err.txt" "VornatSetup: the attempt is rolled back"
    check "the server's log is kept" [ "$(cat "$kept" 2>/dev/null)" = "the server's first line" ]
    check "the folders it made are gone" diff <(echo "$before") <(installed_files)
    check "no key" [ -z "$(installation_keys)" ]
    check "the log says so too" has "$work/setup.log" "setup ends with exit code 1"

    # A copy that fails in a folder that was there: what the attempt added goes, the rest stays.
    mkdir -p "$(drive_c)/Apps/Vornat"
    echo "in the way" >"$(drive_c)/Apps/Vornat/server"
    echo "the user's" >"$(drive_c)/Apps/Vornat/mine.txt"
    : >"$SETUP_TEST_RECORD"
    run_setup "$SETUP_TEST_LIBRARY"
    check "a failed copy: exit code 1 (got $code)" [ "$code" -eq 1 ]
    check "the copy's failure named" has "$work/err.txt" \
        'VornatSetup: the installation failed: cannot create the folder C:\Apps\Vornat\server'
    check "the library's steps never ran" lacks "$SETUP_TEST_RECORD" "EntryPoint12"
    check "the folder holds what it held" [ "$(ls "$(drive_c)/Apps/Vornat" | tr '\n' ' ')" = "mine.txt server " ]
    check "the runtime's folder it made is gone" [ ! -e "$(drive_c)/Java" ]
    check "no key after the copy" [ -z "$(installation_keys)" ]
    [ "$failures" -eq 0 ] || show "$work/err.txt" "$work/setup.log"
}

case_cancel() {
    make_distribution
    printf '[Page 2]\npress = Cancel\n' >"$work/answers.ini"
    run_setup "$SETUP_TEST_LIBRARY"
    check "exit code 2 (got $code)" [ "$code" -eq 2 ]
    check "the question was asked" has "$W32_PREFIX/logs/messagebox.log" "Do you want to stop the installation of Vornat?"
    check "Cancel reached the library first" has "$SETUP_TEST_RECORD" "OnMessage 2 WM_COMMAND 2 0"
    # Answered No, the page stays; unattended, nothing else can move it.
    mkdir -p "$W32_PREFIX"
    echo "messagebox = IDNO" >"$W32_PREFIX/machine.conf"
    printf '[Page 3]\npress = Cancel\n' >"$work/answers.ini"
    : >"$SETUP_TEST_RECORD"
    run_setup "$SETUP_TEST_LIBRARY"
    check "a page left in place fails the run (got $code)" [ "$code" -eq 3 ]
    check "and is named" has "$work/err.txt" "page 3 (Installation Type) stayed after Cancel"
    check "No keeps the page: page 3 never left" lacks "$SETUP_TEST_RECORD" "OnMessage 4 WM_INITDIALOG"
    [ "$failures" -eq 0 ] || show "$work/err.txt" "$work/setup.log"
}

case_circle() {
    make_distribution
    printf '[Page 5]\npress = Back\n' >"$work/answers.ini"
    run_setup "$SETUP_TEST_LIBRARY"
    check "exit code 3 (got $code)" [ "$code" -eq 3 ]
    check "the loop is named" has "$work/err.txt" "the answers went round the pages more than 100 times"
    check "Back went to page 4 each time" [ "$(grep -c "^OnMessage 4 WM_INITDIALOG$" "$SETUP_TEST_RECORD")" -gt 40 ]
    check "EntryPoint1 still once" [ "$(grep -c '^EntryPoint1$' "$SETUP_TEST_RECORD")" -eq 1 ]
}

# install_with_library: an unattended run of the built library on a machine of its own network,
# with free ports for page 4 and a fast clock for the library's fixed waits; sets code and taken.
install_with_library() {
    make_distribution
    mkdir -p "$W32_PREFIX"
    printf 'clock = 100\nnetwork = own\n' >"$W32_PREFIX/machine.conf"
    # shellcheck source=/dev/null
    source "$STANDIN_BIN/../share/vornat-standins/layout/paths.sh"
    write_answers
    printf '[Page 4]\ntext 70 = %s\ntext 71 = %s\n' "$(free_port "$W32_PREFIX")" \
        "$(free_port "$W32_PREFIX")" >>"$work/answers.ini"
    # The machine's own ports, or this host's where the machine may not have a network of its own.
    taken=$("$w32" network exec -- bash -c "source '$STANDIN_BIN/../share/vornat-standins/layout/paths.sh'; listening_ports" | tr '\n' ' ')
    # The library checks that services can be installed: the machine's manager must run.
    "$w32" machine status >/dev/null 2>&1 || "$w32" machine start >/dev/null
    run_setup "$STANDIN_BIN/VornatInstallation.dll"
}

case_library() {
    install_with_library
    check "the library's AdvancedEntry answered 1" has "$work/setup.log" "AdvancedEntry answered 1"
    check "the library set its variable" has "$work/setup.log" "variable <MySQLServiceExe> = \"<InstallDir>\\mysql\\bin\\mysqld"
    # The library refuses MySQL beside a database server that already holds its port; the run
    # must then stop at page 4 with the library's own words.
    if [[ " $taken " == *" 3306 "* ]]; then
        echo "port 3306 is taken on this host: the run stops at page 4"
        check "exit code 3 (got $code)" [ "$code" -eq 3 ]
        check "page 4 named with the library's message" has "$work/err.txt" \
            "page 4 (Database and Ports) refused Next: Vornat installation: MySQL port is already reserved."
        check "nothing installed" [ ! -e "$(drive_c)/Apps" ]
    else
        check "exit code 0 (got $code)" [ "$code" -eq 0 ]
        check "Directory" [ "$(setting 'HKLM\SOFTWARE\Ulmanor Software\Vornat' Directory)" = 'C:\Apps\Vornat' ]
        check "page 12 reached" has "$work/setup.log" "page 12 (Completed)"
    fi
    [ "$failures" -eq 0 ] || show "$work/err.txt" "$work/setup.log"
}

# What an installation may leave on the machine: drive C:'s files, the keys below the software
# and services keys (those two are the system's own, made at its first use).
machine_state() {
    (cd "$(drive_c)" && find . | sort)
    {
        "$w32" reg query 'HKLM\SOFTWARE' /s 2>/dev/null || true
        "$w32" reg query 'HKLM\SYSTEM\CurrentControlSet\Services' /s 2>/dev/null || true
    } | grep -vxE 'HKEY_LOCAL_MACHINE\\(SOFTWARE|SYSTEM\\CurrentControlSet\\Services)|' || true
}

# Host processes that work with this machine's installation files: its own programs, the JVM,
# MariaDB. Other tests' machines running beside this one have installations of their own.
installation_processes() {
    local entry apps
    apps="$(drive_c)/Apps"
    for entry in /proc/[0-9]*; do
        if readlink "$entry/cwd" 2>/dev/null | grep -qF "$apps" ||
            tr '\0' ' ' 2>/dev/null <"$entry/cmdline" | grep -qF -e "$apps" -e "/tmp/w32mysql-$1"; then
            echo "${entry#/proc/} $(tr '\0' ' ' 2>/dev/null <"$entry/cmdline")"
        fi
    done
}

case_uninstall() {
    mkdir -p "$(drive_c)"
    printf 'clock = 100\nnetwork = own\n' >"$W32_PREFIX/machine.conf"
    "$w32" machine start >/dev/null
    machine_state >"$work/before.txt"
    install_with_library
    [[ " $taken " != *" 3306 "* ]] || { echo "port 3306 is taken on this host"; exit 77; }
    check "installed (exit code $code)" [ "$code" -eq 0 ]
    local key short
    key=$(sed -n 's|^socket=/tmp/w32mysql-\([0-9a-f]*\)/s\r*$|\1|p' "$(drive_c)/Apps/Vornat/mysql/my.ini")
    short="/tmp/w32mysql-$key"
    check "the database service was created" "$w32" sc query "MySQL Server"
    check "the database runs" [ -n "$(installation_processes "$key")" ]
    set +e
    timeout 150 "$setup" --uninstall --distribution "$work/dist" --log "$work/uninstall.log" \
        >"$work/out.txt" 2>"$work/err.txt"
    code=$?
    set -e
    check "uninstall exit code 0 (got $code)" [ "$code" -eq 0 ]
    check "progress on standard output" has "$work/out.txt" "VornatSetup: uninstall: stopping and deleting the services"
    local service
    for service in "Vornat Server" "MySQL Server" postmaster ipc-daemon; do
        check "no service \"$service\"" fails "$w32" sc query "$service"
    done
    # A program killed by the uninstall may take a moment to be gone from /proc.
    local i
    for ((i = 0; i < 50; i++)); do
        [ -z "$(installation_processes "$key")" ] && break
        sleep 0.1
    done
    check "no process of the installation" [ -z "$(installation_processes "$key")" ]
    # The database's short folder lies outside the machine and holds a host link, which the
    # machine's file calls cannot delete: the host's uninstall script removes it.
    rm -rf "$short"
    machine_state >"$work/after.txt"
    check "files and keys as before the installation" diff "$work/before.txt" "$work/after.txt"
    # A second uninstall finds nothing and says so.
    check "a second uninstall succeeds" "$setup" --uninstall --distribution "$work/dist" --log "$work/again.log"
    [ "$failures" -eq 0 ] || show "$work/out.txt" "$work/err.txt" "$work/uninstall.log"
}

# drive COMMAND CAPTION ARGS...: one w32-windows command on the page with that title.
drive() {
    "$W32_WINDOWS" --timeout 20 "$1" --caption "Vornat Setup - $2" "${@:3}" >>"$work/drive.txt" 2>&1
}

# drive_wizard: the pages of an interactive run pressed through as a user would, with another
# HTTPS port and folder typed in, the console box unticked at Finish.
drive_wizard() {
    check "welcome" drive press Welcome 1
    check "licence" drive press "Licence Agreement" 1
    check "type" drive press "Installation Type" 1
    check "the HTTPS field shows the default" drive wait "Database and Ports" 71 8443
    check "type the HTTPS port" drive type "Database and Ports" 71 7443
    check "database page" drive press "Database and Ports" 1
    check "back from the runtime page" drive press "Java Runtime" 3
    check "the kept port is shown again" drive wait "Database and Ports" 71 7443
    check "database page again" drive press "Database and Ports" 1
    check "runtime" drive press "Java Runtime" 1
    check "mail" drive press "E-mail Settings" 1
    check "type the folder" drive type "Destination Folder" 10 'C:\Inter'
    check "destination" drive press "Destination Folder" 1
    check "ready" drive press "Ready to Install" 1
    check "untick the console" drive check Completed 55 off
    check "finish" drive press Completed 1
}

# run_interactive [environment...]: the setup without answers, driven through; sets code.
run_interactive() {
    timeout 120 env "$@" "$setup" --library "$SETUP_TEST_LIBRARY" --distribution "$work/dist" \
        --log "$work/setup.log" >"$work/out.txt" 2>"$work/err.txt" &
    local pid=$!
    drive_wizard
    code=0
    wait "$pid" || code=$?
}

case_interactive() {
    : "${W32_WINDOWS:?}"
    if [[ "$("$W32_WINDOWS" --help 2>&1)" != *" press "* ]]; then
        echo "w32-windows cannot press buttons here"
        exit 77
    fi
    make_distribution
    run_interactive
    check "exit code 0 (got $code)" [ "$code" -eq 0 ]
    check "Directory" [ "$(setting 'HKLM\SOFTWARE\Ulmanor Software\Vornat' Directory)" = 'C:\Inter' ]
    check "vornat.conf has the typed port" has "$(drive_c)/Inter/bin/vornat.conf" "https port=7443"
    check "page 4 entered twice" [ "$(grep -c "^OnMessage 4 WM_INITDIALOG$" "$SETUP_TEST_RECORD")" -eq 2 ]
    # A failed attempt on a machine without the installation: the user is told at Finish.
    rm -rf "$(drive_c)/Inter" "$(drive_c)/Java"
    "$w32" reg delete 'HKLM\SOFTWARE\Ulmanor Software' /f >/dev/null
    run_interactive SETUP_TEST_FAIL_SERVICES=1
    check "a failed attempt: exit code 1 (got $code)" [ "$code" -eq 1 ]
    check "told in the setup's own box" grep -qF \
        "text: The installation failed: Severe: Couldn't start MySQL server\\r\\n\\r\\nIts logs: $work/setup.log" \
        "$W32_PREFIX/logs/messagebox.log"
    check "rolled back" [ ! -e "$(drive_c)/Inter" ]
    [ "$failures" -eq 0 ] || show "$work/drive.txt" "$work/err.txt" "$work/setup.log"
}

case_usage() {
    set +e
    "$setup" --help >"$work/out.txt" 2>&1
    local help=$?
    "$setup" --unknown >"$work/err.txt" 2>&1
    local unknown=$?
    set -e
    check "--help exits 0" [ "$help" -eq 0 ]
    check "--help lists the options" has "$work/out.txt" "--answers FILE"
    check "an unknown option fails" [ "$unknown" -eq 1 ]
    check "and is named" has "$work/err.txt" "unknown option --unknown"
}

"case_$1"
[ "$failures" -eq 0 ]
