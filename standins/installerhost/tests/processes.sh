# Shared by the setup tests: ends every process a lister names until two looks in a row find none,
# since an installation's services and their servers may still be starting children as they go.
#
# kill_until_quiet LISTER: LISTER is a shell function that prints one pid a line.
kill_until_quiet() {
    local lister=$1 round quiet=0
    local -a pids
    for ((round = 0; round < 40 && quiet < 2; round++)); do
        mapfile -t pids < <("$lister")
        if [ ${#pids[@]} -eq 0 ]; then
            quiet=$((quiet + 1))
        else
            quiet=0
            kill -KILL "${pids[@]}" 2>/dev/null || true
        fi
        sleep 0.25
    done
}
