#!/usr/bin/env bash
# Runs every test: Form1 on the fake platform (Linux), then the platform
# contract and the end-to-end tests of the real 32-bit exe under Wine in a
# private Xvfb. Installs what it needs first (Debian 12, as root).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
start=$(date +%s)

scripts/install-deps.sh

echo "== native: Form1 and the platform contract on the fake"
cmake --preset native >/dev/null
cmake --build --preset native
ctest --preset native --output-junit "$root/build/native/results.xml"

echo "== fuzzing: each target for a short while"
scripts/fuzz.sh 15

echo "== win32: the program and its tests"
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target all contract_win32 e2e_driver desktop_keeper
exe=build/win32/shipping/actualizador.exe
echo "actualizador.exe: $(stat -c %s "$exe") bytes; imports: $(i686-w64-mingw32-objdump -p "$exe" | awk '/DLL Name/ {print $3}' | tr '\n' ' ')"

artifacts=$root/build/artifacts
rm -rf build/win32/results
rm -rf "$artifacts" && mkdir -p "$artifacts"
source scripts/wine-session.sh
trap wine_session_stop EXIT
wine_session_start 96
wine_session_keep_desktop "$root/build/win32/desktop_keeper.exe"
export E2E_ARTIFACTS=$artifacts

echo "== under Wine at 96 DPI"
ctest --preset win32

echo "== under Wine at 120 DPI: the window's layout"
wine_session_set_dpi 120
export UPDATER_EXE=$root/build/win32/shipping/actualizador.exe
log=$artifacts/layout-120dpi.log
results=$root/build/win32/results
if ! (cd build/win32 && wine ./e2e_driver.exe --gtest_filter='Layout.*' \
        --gtest_output="xml:Z:$results/layout-120dpi.xml" >"$log" 2>&1 </dev/null); then
    cat "$log"
    exit 1
fi
tail -n 3 "$log"

for bmp in "$artifacts"/*.bmp; do
    [ -e "$bmp" ] && convert "$bmp" "${bmp%.bmp}.png" && rm "$bmp"
done
echo "screenshots: $(ls "$artifacts" | tr '\n' ' ')"
echo "all tests passed in $(( $(date +%s) - start )) s"
# One closing line over every layer: the test cases of each result file.
python3 - build/native/results.xml build/win32/results/*.xml <<'PY'
import sys, xml.etree.ElementTree as ET
passed = failed = skipped = 0
for path in sys.argv[1:]:
    for case in ET.parse(path).getroot().iter("testcase"):
        if case.find("failure") is not None or case.find("error") is not None:
            failed += 1
        elif case.find("skipped") is not None or case.get("status") == "notrun":
            skipped += 1
        else:
            passed += 1
print(f"{passed} passed, {failed} failed, {skipped} skipped")
PY
