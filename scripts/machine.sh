# What run.sh and stop.sh read from the emulated machine of W32_PREFIX (sourced; needs $bin).
# shellcheck shell=bash
: "${bin:?the bin folder of the build tree}"

installation_key='HKLM\SOFTWARE\Ulmanor Software\Vornat'

# install_dir (Windows form) and install_host of the installation the registry names.
read_installation() {
    install_dir=$("$bin/w32" reg query "$installation_key" /v Directory 2>/dev/null |
        sed -n 's/^ *Directory *REG_SZ *//p' | tr -d '\r')
    install_dir=${install_dir:-C:\\Vornat}
    local letter=${install_dir:0:1} rest=${install_dir:2}
    install_host="$W32_PREFIX/drive_${letter,,}${rest//\\//}"
}

database_answers() {
    "$install_host/mysql/bin/mysqladmin" ping >/dev/null 2>&1
}

# The processes of this machine: those that carry its prefix in their environment, except
# this shell.
machine_processes() {
    local environ pid
    # shellcheck disable=SC2013 # the names of /proc files have no spaces
    for environ in $(grep -slzxF "W32_PREFIX=$W32_PREFIX" /proc/[0-9]*/environ); do
        pid=${environ#/proc/}
        pid=${pid%/environ}
        [ "$pid" = $$ ] || [ "$pid" = "$BASHPID" ] || echo "$pid"
    done
}

# True while VornatServer or VornatService runs on this machine.
server_runs() {
    local pid program
    for pid in $(machine_processes); do
        program=$(tr '\0' '\n' 2>/dev/null <"/proc/$pid/cmdline" | head -n 1)
        case "$program" in
        *\\VornatServer.exe | *\\VornatService.exe) return 0 ;;
        esac
    done
    return 1
}

# The web addresses the machine's shell was asked to open, oldest first.
opened_addresses() {
    sed -n 's/^verb=open\tfile=\(https:[^\t]*\)\t.*/\1/p' "$W32_PREFIX/logs/shell.log" 2>/dev/null
}

opened_count() { opened_addresses | wc -l; }
last_opened() { opened_addresses | tail -n 1; }
