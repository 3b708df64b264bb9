#!/usr/bin/env bash
# The updater's main job, for real: builds the program, lays out an installed
# program (version 1) and a new version (version 2) in a scratch folder, runs
# one update with restart under Wine in a private Xvfb, and tells what
# happened. Installs what it needs first (Debian 12, as root).
# It runs the 32-bit exe where this machine runs 32-bit programs, and the
# 64-bit exe where it does not, and says which.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

fail() { echo "error: $1" >&2; echo "  what to do: $2" >&2; exit 1; }

scripts/install-deps.sh >/dev/null || fail "could not install the packages it needs" \
    "run this as root on Debian 12 with the Debian archive reachable"
source scripts/wine-arch.sh
wine_arch_pick
preset=$(wine_build_preset "$WINE_BUILD")
exe=$(wine_build_exe "$WINE_BUILD")
b=$root/build/$preset
echo "build:        $exe, the $(wine_build_bits "$WINE_BUILD")-bit build ($WINE_BUILD_WHY)"
log=$root/build/run-build.log
mkdir -p build
{ cmake --preset "$preset" && cmake --build --preset "$preset" --target shipping app_v1 app_v2 desktop_keeper; } \
    >"$log" 2>&1 || { tail -n 20 "$log" >&2; fail "the build failed (whole log: $log)" "run scripts/install-deps.sh as root, then this again"; }

out=$root/build/run
rm -rf "$out" && mkdir -p "$out/Programa" "$out/servidor"
cp "$b/app_v1.exe" "$out/Programa/app.exe"
cp "$b/app_v2.exe" "$out/servidor/app.exe"
# The backup an earlier update left: this update purges it without a word.
cp "$b/app_v1.exe" "$out/Programa/app.exe.2025010112"

source scripts/wine-session.sh
trap wine_session_stop EXIT
wine_session_start 96 "$WINE_BUILD" || exit 1
wine_session_keep_desktop "$b/desktop_keeper.exe"

win() { echo "Z:${1//\//\\}"; }
export FIXTURE_LOG
FIXTURE_LOG=$(win "$out/reiniciado.log")
# The argument text is taken verbatim, and Wine quotes an argument that holds
# blanks: the words go as separate arguments, which Wine joins with blanks.
args=("$(win "$out/servidor/app.exe")/$(win "$out/Programa/app.exe")/-usuario" ana -modo rápido)
echo "updater:      $exe ${args[*]}"
start=$(date +%s.%N)
wine "$b/shipping/$exe" "${args[@]}" </dev/null >/dev/null 2>&1 &
updater=$!
# A screenshot mid-update: once the new version is in place, during the final wait.
for _ in $(seq 200); do
    cmp -s "$out/Programa/app.exe" "$b/app_v2.exe" && break
    sleep 0.05
done
sleep 0.4
import -window root "$out/actualizando.png" 2>/dev/null || true
status=0
wait "$updater" || status=$?
end=$(date +%s.%N)

echo "exit status:  $status (0: the new version is in place)"
echo "time:         $(awk "BEGIN { printf \"%.2f\", $end - $start }") s"
echo "backups:      $(cd "$out/Programa" && ls app.exe.* 2>/dev/null | tr '\n' ' ')"
installed=0
if cmp -s "$out/Programa/app.exe" "$b/app_v2.exe"; then
    echo "installed:    version 2"
    installed=1
else
    echo "installed:    NOT version 2"
fi
for _ in $(seq 50); do [ -s "$out/reiniciado.log" ] && break; sleep 0.1; done
echo "restarted:    $(cat "$out/reiniciado.log" 2>/dev/null || echo 'nothing was started')"
echo "screenshot:   $out/actualizando.png"
[ "$status" = 0 ] || fail "the updater exited with $status" "see the exit table in README.md"
[ $installed = 1 ] || fail "version 2 is not installed" "look at $out/Programa"
