# Windows paths of the emulated machine as host paths, and free TCP ports of this host (sourced by the layout command).
# shellcheck shell=bash

# The host path of a Windows path "X:\a\b" below the machine prefix: <prefix>/drive_x/a/b.
# Each component takes the letter case of an entry that exists already, as Windows matches names.
windows_to_host() {
    local windows=$1 prefix=$2
    if [[ ! $windows =~ ^([A-Za-z]):([\\/].*)?$ ]]; then
        echo "not an absolute Windows path: $windows" >&2
        return 1
    fi
    local letter=${BASH_REMATCH[1],,} rest=${BASH_REMATCH[2]}
    local host="$prefix/drive_$letter" part entry name
    # Both slashes of a Windows path separate its components.
    # shellcheck disable=SC2141
    local IFS=$'\\/'
    for part in $rest; do
        [ -z "$part" ] && continue
        if [ ! -e "$host/$part" ] && [ -d "$host" ]; then
            for entry in "$host"/*; do
                name=${entry##*/}
                if [ "${name,,}" = "${part,,}" ]; then
                    part=$name
                    break
                fi
            done
        fi
        host="$host/$part"
    done
    echo "$host"
}

# A Windows path without trailing backslashes (but "C:\" stays).
trim_windows_path() {
    local path=${1//\//\\}
    while [[ $path == *\\ && ${#path} -gt 3 ]]; do
        path=${path%\\}
    done
    echo "$path"
}

# Ports that something listens on now, from the kernel's socket tables.
listening_ports() {
    local file slot address remote state rest
    for file in /proc/net/tcp /proc/net/tcp6; do
        [ -r "$file" ] || continue
        while read -r slot address remote state rest; do
            if [ "$state" = 0A ]; then
                echo $((16#${address##*:}))
            fi
        done <"$file"
    done
}

# A port in 20000-60999 that nothing listens on and that is not among the ports given.
free_port() {
    local taken port
    taken=" $(listening_ports | tr '\n' ' ') $* "
    while :; do
        port=$((20000 + SRANDOM % 41000))
        [[ $taken == *" $port "* ]] || break
    done
    echo "$port"
}
