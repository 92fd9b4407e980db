#!/usr/bin/env bash
# Removes the installation that scripts/run.sh made on the machine of W32_PREFIX (default
# ~/.w32machine) through VornatSetup --uninstall: its services, programs, files and keys. Then
# what run.sh made: MariaDB's short folder outside the machine, the PostgreSQL services'
# account, the distribution, the machine's network; the service control manager is stopped.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR/..
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VORNAT_BUILD:-build}
[[ $build == /* ]] || build="$top/$build"
bin="$build/bin"
export W32_PREFIX=${W32_PREFIX:-$HOME/.w32machine}
source "$top/scripts/machine.sh"

if [ ! -x "$bin/VornatSetup" ]; then
    echo "uninstall.sh: nothing is built in $bin; run scripts/run.sh first" >&2
    exit 1
fi
read_installation || true # no installation: the defaults
# The short folder (socket, pid file, a link to the MySQL folder) holds a host link that the
# machine's file calls cannot delete.
short=$(sed -n 's|^socket=\(/tmp/w32mysql-[0-9a-f]*\)/s\r*$|\1|p' "$install_host/mysql/my.ini" 2>/dev/null || true)
code=0
# The services are deleted through the machine's manager (none on the Windows 95 family).
if ! grep -qiE '^[[:space:]]*version[[:space:]]*=[[:space:]]*(98|95|me)[[:space:]]*$' "$W32_PREFIX/machine.conf" 2>/dev/null; then
    "$bin/w32" machine status >/dev/null 2>&1 || "$bin/w32" machine start >/dev/null
fi
"$bin/VornatSetup" --uninstall --log "$W32_PREFIX/logs/VornatSetup-uninstall.log" || code=$?
[ -z "$short" ] || rm -rf "$short"
if [ -f "$W32_PREFIX/machine-account" ]; then
    "$bin/w32" net user "$(cat "$W32_PREFIX/machine-account")" /delete >/dev/null || true
    rm -f "$W32_PREFIX/machine-account"
fi
if [ -f "$W32_PREFIX/host-account" ]; then
    sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd=sudo
    $sudo_cmd userdel "$(cat "$W32_PREFIX/host-account")" || true
    rm -f "$W32_PREFIX/host-account"
fi
rm -rf "$W32_PREFIX/distribution"
"$bin/w32" machine stop >/dev/null 2>&1 || true
"$bin/w32" network remove >/dev/null 2>&1 || true
[ "$code" -eq 0 ] && echo "Vornat is removed from $W32_PREFIX." || echo "See $W32_PREFIX/logs/VornatSetup-uninstall.log" >&2
exit "$code"
