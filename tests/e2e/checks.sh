# Shared by the end-to-end scripts: counted checks and the removal of a test's machine.
# Expects failures (a counter), w32 (the machine tool), VORNAT_BUILD and VORNAT_TOP, and
# machine_processes from scripts/machine.sh.

# check WHAT COMMAND...: counts a failure, named WHAT, when the command fails.
check() {
    local what=$1
    shift
    if ! "$@"; then
        failures=$((failures + 1))
        echo "FAILED: $what"
    fi
}
has() { grep -qF -- "$2" "$1"; }
fails() { ! "$@" >/dev/null 2>&1; }

# Uninstalls, ends what is still running on the machine and removes its network.
remove_machine() {
    local pids
    VORNAT_BUILD=$VORNAT_BUILD bash "$VORNAT_TOP/scripts/uninstall.sh" >/dev/null 2>&1 || true
    mapfile -t pids < <(machine_processes)
    [ ${#pids[@]} -eq 0 ] || kill -KILL "${pids[@]}" 2>/dev/null || true
    "$w32" network remove >/dev/null 2>&1 || true
}

# console_shows ADDRESS TEXT: the page at the address, fetched inside the machine's network,
# holds the text.
console_shows() {
    "$w32" network exec -- curl -sk --max-time 20 "$1" 2>/dev/null | grep -qF -- "$2"
}

# run_job LABEL [OPTIONS]: run.sh on the built tree, its output in $work/LABEL-run.txt; sets code.
run_job() {
    local label=$1
    shift
    set +e
    VORNAT_BUILD=$VORNAT_BUILD timeout 300 bash "$VORNAT_TOP/scripts/run.sh" --no-build "$@" \
        >"$work/$label-run.txt" 2>&1
    code=$?
    set -e
}

# Removes the test's database account on the host, and its work folder unless a check failed.
remove_account_and_work() {
    if id "$VORNAT_DB_ACCOUNT" >/dev/null 2>&1; then userdel "$VORNAT_DB_ACCOUNT" 2>/dev/null || true; fi
    if [ "$failures" -eq 0 ]; then rm -rf "$work"; else echo "kept: $work"; fi
}
