#!/usr/bin/env bash
# Runs every test: Form1 on the fake platform (Linux), then the platform
# contract and the end-to-end tests of the real exe under Wine in a private
# Xvfb. Installs what it needs first (Debian 12, as root).
#
# Which exe the Wine layers test depends on the machine: where it runs 32-bit
# programs, the 32-bit exe (what ships), and the 64-bit exe once more end to
# end; where it does not, the 64-bit exe. Both exes are built and checked
# (size, imports) on every machine.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
start=$(date +%s)

fail() { echo "error: $1" >&2; echo "  what to do: $2" >&2; exit 1; }

scripts/install-deps.sh || fail "could not install the packages the tests need" \
    "run this as root on Debian 12 with the Debian archive reachable"
source scripts/wine-arch.sh
wine_arch_pick
if [ "$WINE_BUILD" = x64 ]; then
    tested="$WINE_BUILD_WHY: tested the 64-bit build"
else
    tested="$WINE_BUILD_WHY: tested the 32-bit build, and the 64-bit build end to end"
fi
echo "== $tested"

echo "== the layout of src/"
scripts/check-includes.sh

echo "== native: Form1 and the platform contract on the fake"
cmake --preset native >/dev/null
cmake --build --preset native
ctest --preset native --no-tests=error --output-junit "$root/build/native/results.xml"

echo "== fuzzing: each target for a short while"
scripts/fuzz.sh 15

echo "== the shipping exes, 32- and 64-bit: size and imports"
for preset in shipping shipping-x64; do
    cmake --preset $preset >/dev/null
    cmake --build --preset $preset >/dev/null
done
scripts/check-exe.sh build/shipping/actualizador.exe
scripts/check-exe.sh build/shipping-x64/actualizador-x64.exe

echo "== the shipping exes: the same bytes when built in two folders"
scripts/check-reproducible.sh

artifacts=$root/build/artifacts
rm -rf build/win32/results build/win64/results
rm -rf "$artifacts" && mkdir -p "$artifacts"
export E2E_ARTIFACTS=$artifacts
source scripts/wine-session.sh
trap wine_session_stop EXIT

# Builds the Wine tests of one build (x86 or x64) and starts its session.
wine_layer() {
    local build=$1 dpi=$2; shift 2
    local preset
    preset=$(wine_build_preset "$build")
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" --target "$@"
    wine_session_start "$dpi" "$build"
    wine_session_keep_desktop "$root/build/$preset/desktop_keeper.exe"
}

preset=$(wine_build_preset "$WINE_BUILD")
exe=build/$preset/shipping/$(wine_build_exe "$WINE_BUILD")
echo "== $preset: the program and its tests"
wine_layer "$WINE_BUILD" 96 all contract_win32 e2e_driver desktop_keeper

echo "== under Wine at 96 DPI: $exe"
ctest --preset "$preset" --no-tests=error

echo "== under Wine at 120 DPI: the window's layout"
wine_session_set_dpi 120
export UPDATER_EXE=$root/$exe
log=$artifacts/layout-120dpi.log
results=$root/build/$preset/results
if ! (cd "build/$preset" && wine ./e2e_driver.exe --gtest_filter='Layout.*' \
        --gtest_output="xml:Z:$results/layout-120dpi.xml" >"$log" 2>&1 </dev/null); then
    cat "$log"
    exit 1
fi
tail -n 3 "$log"
wine_session_stop

if [ "$WINE_BUILD" = x86 ]; then
    echo "== win64: the 64-bit exe end to end under 64-bit Wine"
    wine_layer x64 96 e2e_driver desktop_keeper
    ctest --preset win64 --no-tests=error -R '^e2e$'
    wine_session_stop
fi

for bmp in "$artifacts"/*.bmp; do
    [ -e "$bmp" ] && convert "$bmp" "${bmp%.bmp}.png" && rm "$bmp"
done
echo "screenshots: $(ls "$artifacts" | tr '\n' ' ')"
echo "all tests passed in $(( $(date +%s) - start )) s"
echo "$tested"
# One closing line over every layer: the test cases of each result file.
python3 - build/native/results.xml build/win*/results/*.xml <<'PY'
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
