# The built programs of the product, copied into the installation's bin folder (sourced by the layout command).
# shellcheck shell=bash

product_programs=(VornatServer VornatService ServiceLauncher StandaloneLauncher StartServer)

# Each program goes in under the host form of its .exe name (bin/VornatServer for
# bin\VornatServer.exe), which the machine runs when the .exe itself is not there.
copy_programs() {
    local from=$1 name found
    for name in "${product_programs[@]}"; do
        found=""
        [ -d "$from" ] &&
            found=$(find "$from" -maxdepth 3 -type f -perm -u+x \( -name "$name" -o -name "$name.exe" \) -print -quit)
        if [ -n "$found" ]; then
            cp "$found" "$install_host/bin/$name"
            report program "$name from $found"
        else
            report skipped "$name (not built in $from)"
        fi
    done
}
