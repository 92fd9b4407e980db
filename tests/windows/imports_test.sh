#!/usr/bin/env bash
# Checks the DLLs a built program imports: imports_test.sh OBJDUMP PROGRAM DLL...
#
# The list is the whole set, in any order and case, each name without ".dll". What a
# program loads by name at run time (the sockets library, SHELL32 in VornatServer, the
# JVM) must not be among them, or the program would not start where that DLL is missing.
set -euo pipefail
objdump=$1
program=$2
shift 2

actual=$("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: \(.*\)\.[dD][lL][lL]$/\1/p' |
    tr '[:lower:]' '[:upper:]' | sort -u | paste -sd ' ')
expected=$(printf '%s\n' "$@" | tr '[:lower:]' '[:upper:]' | sort -u | paste -sd ' ')
if [ "$actual" != "$expected" ]; then
    echo "FAIL: $(basename "$program") imports [$actual], expected [$expected]" >&2
    exit 1
fi
echo "PASS: $(basename "$program") imports $actual"
