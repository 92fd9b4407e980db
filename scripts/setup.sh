#!/usr/bin/env bash
# Installs with apt-get whatever the build and the tests need and is not there yet.
set -euo pipefail

packages=(cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev openjdk-17-jdk-headless mariadb-server mariadb-client libmariadb-java libpostgresql-jdbc-java curl chromium)
# The PostgreSQL service stand-ins run Debian's server and initdb from /usr/lib/postgresql/<version>/bin.
packages+=(postgresql)
# The Windows build and its tests: mingw-w64, and Wine (32-bit) on a headless X display.
packages+=(mingw-w64 wine wine32:i386 xvfb xauth)
# The NTLM interop test: an independent NTLM client and response code in Python.
packages+=(python3-ntlm-auth)
# The fuzz targets (scripts/fuzz.sh): clang, with its libFuzzer and sanitizer runtimes.
packages+=(clang libclang-rt-14-dev)
# The machine's account database: MD4 for the NT one-way function.
packages+=(nettle-dev)

sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"

# wine32 comes from the i386 architecture, which apt-get only offers once dpkg knows it.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "Adding the i386 architecture"
    $sudo_cmd dpkg --add-architecture i386
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    $sudo_cmd apt-get update -qq
    # No package may stop the run with a question.
    $sudo_cmd env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi
