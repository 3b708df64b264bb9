#!/usr/bin/env bash
# Checks one shipping exe: within 256 KiB, and importing only Windows' own
# DLLs. Prints one line; exits 1 when a check fails.
#   scripts/check-exe.sh EXE
set -euo pipefail
exe=$1
if x86_64-w64-mingw32-objdump -f "$exe" 2>/dev/null | grep -q 'pei-x86-64'; then
    objdump=x86_64-w64-mingw32-objdump bits=64
else
    objdump=i686-w64-mingw32-objdump bits=32
fi
size=$(stat -c %s "$exe")
imports=$($objdump -p "$exe" | awk '/DLL Name/ { print $3 }' | tr '\n' ' ')
status=0
for dll in $imports; do
    case "${dll,,}" in
        kernel32.dll|user32.dll|gdi32.dll|shell32.dll|msvcrt.dll|advapi32.dll|comctl32.dll) ;;
        *) echo "error: $(basename "$exe") imports $dll, which is not one of Windows' own DLLs" >&2; status=1 ;;
    esac
done
if [ "$size" -gt $(( 256 * 1024 )) ]; then
    echo "error: $(basename "$exe") is $size bytes, over 256 KiB" >&2
    status=1
fi
echo "$(basename "$exe") ($bits-bit): $size bytes ($(( size / 1024 )) KiB); imports: $imports"
exit $status
