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

# The ports free_port chooses from, as "first last" lines: 20000-65535 without the range from
# which the kernel takes the local ports of outgoing connections. A port in that range may be
# taken by some client's socket at any moment, and a connection to it from this host can
# meet itself and look answered while nothing listens.
candidate_ranges() {
    local low=32768 high=60999
    if [ -r /proc/sys/net/ipv4/ip_local_port_range ]; then
        read -r low high </proc/sys/net/ipv4/ip_local_port_range
    fi
    [ "$low" -gt 20000 ] && echo "20000 $((low - 1))"
    [ "$high" -lt 65535 ] && echo "$((high + 1)) 65535"
    [ "$low" -le 20000 ] && [ "$high" -ge 65535 ] && echo "20000 65535"
    return 0
}

# Where the ports handed out are claimed, one file per port holding the prefix of the machine
# that has it: several machines laid out at once must not get the same port before either of
# them listens on it. A claim lasts as long as its machine's prefix.
port_claims=${TMPDIR:-/tmp}/w32-port-claims

# A free port for the machine at prefix $1, claimed for it: nothing listens on it and no
# existing machine holds it.
free_port() {
    local prefix=$1 taken port owner first last i total=0
    local -a firsts=() counts=()
    while read -r first last; do
        firsts+=("$first")
        counts+=($((last - first + 1)))
        total=$((total + last - first + 1))
    done < <(candidate_ranges)
    # Open to every user, and not sticky: a claim that has gone stale is taken over in place.
    mkdir -p "$port_claims"
    chmod 777 "$port_claims" 2>/dev/null || true
    { touch "$port_claims/.lock" && chmod 666 "$port_claims/.lock"; } 2>/dev/null || true
    (
        flock 9
        taken=" $(listening_ports | tr '\n' ' ') "
        while :; do
            port=$((SRANDOM % total))
            for i in "${!counts[@]}"; do
                if [ "$port" -lt "${counts[i]}" ]; then
                    port=$((firsts[i] + port))
                    break
                fi
                port=$((port - counts[i]))
            done
            [[ $taken == *" $port "* ]] && continue
            if [ -f "$port_claims/$port" ]; then
                owner=$(<"$port_claims/$port")
                [ -n "$owner" ] && [ -d "$owner" ] && continue
            fi
            echo "$prefix" >"$port_claims/$port"
            chmod 666 "$port_claims/$port" 2>/dev/null || true
            echo "$port"
            break
        done
    ) 9>>"$port_claims/.lock"
}
