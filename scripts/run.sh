#!/usr/bin/env bash
# The updater's main job, for real: builds the program, lays out an installed
# program (version 1) and a new version (version 2) in a scratch folder, runs
# one update with restart under Wine in a private Xvfb, and tells what
# happened. Installs what it needs first (Debian 12, as root).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/install-deps.sh >/dev/null
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target shipping app_v1 app_v2 desktop_keeper >/dev/null

out=$root/build/run
rm -rf "$out" && mkdir -p "$out/Programa" "$out/servidor"
cp build/win32/app_v1.exe "$out/Programa/app.exe"
cp build/win32/app_v2.exe "$out/servidor/app.exe"
# The backup an earlier update left: this update purges it without a word.
cp build/win32/app_v1.exe "$out/Programa/app.exe.2025010112"

source scripts/wine-session.sh
trap wine_session_stop EXIT
wine_session_start 96
wine_session_keep_desktop "$root/build/win32/desktop_keeper.exe"

win() { echo "Z:${1//\//\\}"; }
export FIXTURE_LOG
FIXTURE_LOG=$(win "$out/reiniciado.log")
# The argument text is taken verbatim, and Wine quotes an argument that holds
# blanks: the words go as separate arguments, which Wine joins with blanks.
args=("$(win "$out/servidor/app.exe")/$(win "$out/Programa/app.exe")/-usuario" ana -modo rápido)
echo "updater:      actualizador.exe ${args[*]}"
start=$(date +%s.%N)
wine build/win32/shipping/actualizador.exe "${args[@]}" </dev/null >/dev/null 2>&1 &
updater=$!
# A screenshot mid-update: once the new version is in place, during the final wait.
for _ in $(seq 200); do
    cmp -s "$out/Programa/app.exe" build/win32/app_v2.exe && break
    sleep 0.05
done
sleep 0.4
import -window root "$out/actualizando.png" 2>/dev/null || true
status=0
wait "$updater" || status=$?
end=$(date +%s.%N)

echo "exit status:  $status (0: the new version is in place)"
echo "time:         $(awk "BEGIN { printf \"%.2f\", $end - $start }") s"
echo "backups:      $(cd "$out/Programa" && ls app.exe.* | tr '\n' ' ')"
if cmp -s "$out/Programa/app.exe" build/win32/app_v2.exe; then
    echo "installed:    version 2"
else
    echo "installed:    NOT version 2"
fi
for _ in $(seq 50); do [ -s "$out/reiniciado.log" ] && break; sleep 0.1; done
echo "restarted:    $(cat "$out/reiniciado.log" 2>/dev/null || echo 'nothing was started')"
echo "screenshot:   $out/actualizando.png"
exit "$status"
