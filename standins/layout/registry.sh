# The registry settings of an installation, written with the machine tool "w32 reg add" (sourced by the layout command).
# shellcheck shell=bash

installation_key='HKLM\SOFTWARE\Ulmanor Software\Vornat'
server_key='HKLM\SOFTWARE\Ulmanor Software\Vornat\Server'

reg_add() {
    local key=$1 name=$2 type=$3 data=$4
    "$w32" reg add "$key" /v "$name" /t "$type" /d "$data" /f >/dev/null ||
        fail "w32 reg add \"$key\" /v $name failed"
}

# Removes a value when it is there.
reg_delete() {
    "$w32" reg delete "$1" /v "$2" /f >/dev/null 2>&1 || true
}

write_registry() {
    reg_add "$installation_key" Directory REG_SZ "$install_dir"
    if [ -n "$database_port" ]; then
        reg_add "$installation_key" SQLServerPort REG_DWORD "$database_port"
    fi
    reg_add "$server_key" LogFile REG_SZ "$log_file"
    reg_add "$server_key" ErrorFile REG_SZ "$error_file"
    reg_add "$server_key" ServiceName REG_SZ "$service_name"
    reg_add "$server_key" JVMDLL REG_SZ "$jvm_library"
    reg_add "$server_key" ClassPath REG_SZ "$install_host/server/lib/vornat-standin.jar"
    reg_add "$server_key" ClassName REG_SZ "$class_name"
    reg_add "$server_key" Home REG_SZ "$install_dir\\bin"
    reg_add "$server_key" RMIServer REG_SZ "$rmi_server"
    # An earlier layout's database must not stay: MySQLBin wins over PostgreSQLBin.
    reg_delete "$server_key" MySQLBin
    reg_delete "$server_key" PostgreSQLBin
    case "$database" in
    mysql) reg_add "$server_key" MySQLBin REG_SZ "$install_dir\\mysql\\bin\\" ;;
    postgresql) reg_add "$server_key" PostgreSQLBin REG_SZ "$install_dir\\pgsql\\bin\\" ;;
    esac
    local n
    for n in 1 2 3 4 5; do
        reg_add "$server_key" "Option$n" REG_SZ "${options[$n]}"
    done
}
