#!/usr/bin/env bash
# The main job: sets up the machine, builds, and shows what the project does so far.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

bash scripts/setup.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo

echo
echo "The programs (VornatServer, VornatService, the launchers) do not exist yet."
echo "What exists is the Win32 platform layer and the support library; running their tests:"
ctest --test-dir build -j "$(nproc)"
