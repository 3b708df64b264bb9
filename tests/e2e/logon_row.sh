#!/bin/bash
# The program whole again at the next logon, with nobody acting, under Wine:
# the driver kills the real updater in the instant the program's name is
# gone, and an update of a program that is a folder once its exe is gone
# (the first halves), then a new logon as Wine plays it (every process of
# the prefix ended, then wineboot, which runs the user's Run key), and the
# driver's second halves find each program whole (the folder finished by its
# journal) and the values gone. Each half lists the program's folder with
# sizes and SHA-256.
#   tests/e2e/logon_row.sh [x86|x64]   the Wine tests' build of that kind
#                                      (build/win32 or build/win64), built
# In a Wine session of its own, with a fresh prefix; exits non-zero when a
# half fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
source scripts/wine-session.sh
build=${1:-}
if [ -z "$build" ]; then
    wine_arch_pick
    build=$WINE_BUILD
fi
preset=$(wine_build_preset "$build")
dir=$root/build/$preset
[ -x "$dir/e2e_driver.exe" ] || { echo "error: $dir/e2e_driver.exe is missing: build the preset $preset first" >&2; exit 1; }
export UPDATER_EXE=$dir/shipping/$(wine_build_exe "$build") APP_V1=$dir/app_v1.exe APP_V2=$dir/app_v2.exe

trap wine_session_stop EXIT
wine_session_start 96 "$build"

# Each half runs its own test of LogonRow, and only that one.
half() {
    LOGON_ROW=$1 wine "$dir/e2e_driver.exe" --gtest_filter="LogonRow.$2" </dev/null
}

echo "== the update, killed with the program's name gone"
wine_session_keep_desktop "$dir/desktop_keeper.exe"
half before KilledInTheInstantTheProgramsNameIsGone
echo "== the update of a program that is a folder, killed with its exe gone"
half folder-before AFolderKilledWithItsExeGone
echo "== a new logon: every process of the prefix ended, then wineboot"
wineserver -k
wineserver -w
wine wineboot >/dev/null 2>&1 </dev/null
wineserver -w  # the Run key's programs, the repair among them, have ended
echo "== after the logon, nobody having acted"
half after WholeAfterTheNextLogonWithNobodyActing
half folder-after AFolderWholeAfterTheNextLogon
