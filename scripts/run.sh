#!/usr/bin/env bash
# The main job: sets up the machine, builds, installs Vornat on an emulated Windows machine
# through the installer host (VornatSetup) and opens the web console.
#
#   bash scripts/run.sh                the service edition with MySQL, installed unattended
#   bash scripts/run.sh --postgresql   the service edition with PostgreSQL, its services under
#                                      an account the script makes (machine and host)
#   bash scripts/run.sh --standalone   the standalone edition with MySQL on Windows 98
#   bash scripts/run.sh --interactive  the wizard's pages, driven by you (README: w32-windows)
#   bash scripts/run.sh --destination 'C:\Apps\Vornat'   another installation folder
#   bash scripts/run.sh --no-build     no setup and no build: the tree is built already
#
# On a machine that is installed already, the console is opened again through the launcher of
# its edition. A failed installation ends with VornatSetup's exit code and its reason; the
# setup has then taken back what it made, so run.sh can simply be run again once the cause is
# removed. The machine is W32_PREFIX (default ~/.w32machine), the build tree VORNAT_BUILD
# (default build). Stop everything with scripts/stop.sh, remove it with scripts/uninstall.sh.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR/..
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

database=mysql edition=service interactive=0 prepare=1 destination=""
while [ $# -gt 0 ]; do
    case "$1" in
    --postgresql) database=postgresql ;;
    --standalone) edition=standalone ;;
    --interactive) interactive=1 ;;
    --destination) [ $# -ge 2 ] || { echo "run.sh: --destination needs a folder" >&2; exit 2; }
        destination=$2; shift ;;
    --no-build) prepare=0 ;;
    -h | --help) sed -n '2,18s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "run.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    esac
    shift
done
if [ "$database" = postgresql ] && [ "$edition" = standalone ]; then
    echo "run.sh: the standalone edition runs MySQL only" >&2
    exit 2
fi

build=${VORNAT_BUILD:-build}
if [ "$prepare" = 1 ]; then
    bash scripts/setup.sh
    bash scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi

bin="$(cd "$build" && pwd)/bin"
export W32_PREFIX=${W32_PREFIX:-$HOME/.w32machine}
source scripts/machine.sh
source scripts/run_steps.sh
# The machine journals the addresses it opens here; an empty journal counts none.
mkdir -p "$W32_PREFIX/logs" && touch "$W32_PREFIX/logs/shell.log"
# The account of the PostgreSQL services, on the machine and on the host.
account=${VORNAT_DB_ACCOUNT:-vornatdb}
account_password=Vornat-Db1

if installed; then
    edition=$(installed_edition)
    say "Vornat is installed on $W32_PREFIX: the console is opened again ($edition edition)"
    read_installation
    open_console_again
else
    prepare_machine
    install
    read_installation
fi
report
