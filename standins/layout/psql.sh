# The PostgreSQL service programs of an installation: psql\bin with ipc-daemon, cygrunsrv and postmaster (sourced by the layout command).
# shellcheck shell=bash
# shellcheck disable=SC2154 # install_host and share come from the layout command

dbservice_programs=(ipc-daemon cygrunsrv postmaster)

# psql\ is the root of the services' Cygwin layer: the services run as the PostgreSQL account,
# which writes its data folder and logs there, so every user may write in it, as a Windows
# administrator account may below the installation.
lay_out_psql() {
    local dir="$install_host/psql" name
    mkdir -p "$dir/bin"
    chmod 1777 "$dir"
    for name in "${dbservice_programs[@]}"; do
        copy_database_service "$name" "$dir/bin"
    done
}

# copy_database_service NAME DIR: a built service program into DIR, as the host form of
# NAME.exe (postmaster has no .exe).
copy_database_service() {
    local from="$share/dbservices/$1"
    if [ -x "$from" ]; then
        cp "$from" "$2/$1"
    else
        report skipped "$1 (not built in $share/dbservices)"
    fi
}
