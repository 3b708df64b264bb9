#!/usr/bin/env bash
# The benchmark command: measures the real updater under Wine in a private
# Xvfb, side by side with what a user would use instead, and prints one
# table with every goal marked met or missed. Medians of several runs.
#   bench/run.sh            (about 5 minutes; installs what it needs)
# It measures the build this machine runs: the 32-bit exe where it runs
# 32-bit programs, the 64-bit exe where it does not; the table says which.
set -euo pipefail
trap 'echo "bench/run.sh: line $LINENO failed: $BASH_COMMAND" >&2' ERR  # never end unexplained
cd "$(dirname "$0")/.."
root=$PWD
scripts/install-deps.sh >/dev/null
source scripts/wine-arch.sh
wine_arch_pick
preset=$(wine_build_preset "$WINE_BUILD")
exe_name=$(wine_build_exe "$WINE_BUILD")
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target shipping app_v1 app_v2 desktop_keeper bench_driver \
    minimal_window signed_fixtures >/dev/null
b=$root/build/$preset
exe=$b/shipping/$exe_name
work=$root/build/bench
rm -rf "$work" && mkdir -p "$work"
# The same exe before whole-file copies (written in place, no flush), built
# from that commit's sources into a folder of its own, for the comparison.
before=${BENCH_BEFORE:-1650e8f}
before_dir=$root/build/bench-before/$before
before_preset=$(wine_build_shipping_preset "$WINE_BUILD")
before_exe=$before_dir/build/$before_preset/$exe_name
if [ ! -x "$before_exe" ]; then
    rm -rf "$before_dir" && mkdir -p "$before_dir"
    git archive "$before" | tar -x -C "$before_dir"
    (cd "$before_dir" && cmake --preset "$before_preset" >/dev/null && cmake --build --preset "$before_preset" >/dev/null)
fi

source scripts/wine-session.sh
trap wine_session_stop EXIT
wine_session_start 96 "$WINE_BUILD" || exit 1
wine_session_keep_desktop "$b/desktop_keeper.exe"
export UPDATER_EXE=$exe APP_V1=$b/app_v1.exe APP_V2=$b/app_v2.exe
win() { echo "Z:${1//\//\\}"; }
ms() { date +%s%N | awk '{ printf "%.1f", $1 / 1e6 }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
driver() { (cd "$work" && wine "$b/bench_driver.exe" "$@" </dev/null 2>>"$work/driver.log") | tr -d '\r'; }
rows=()
row() { rows+=("$(printf '| %-44s | %-28s | %-22s | %-6s |' "$1" "$2" "$3" "$4")"); }
verdict() { awk "BEGIN { print ($1) ? \"met\" : \"MISSED\" }"; }

# ---- size ----
size=$(stat -c %s "$exe")
checked=$(scripts/check-exe.sh "$exe" 2>"$work/check-exe.log") || true
imports=${checked##*imports: }
own=1
grep -q "not one of Windows' own DLLs" "$work/check-exe.log" && own=0
row "exe size, stripped" "$(( size / 1024 )) KiB" "<= 150 KiB" "$(verdict "$size <= 150 * 1024")"
row "imported DLLs" "$imports" "Windows' own only" "$(verdict "$own == 1")"

# The test CA of the signed fixture programs (build/.../signed), trusted in
# this prefix for the measures of signed programs.
signed=$b/signed
driver trust "$(win "$signed/ca.der")" || { echo "could not trust the test CA" >&2; exit 1; }

# ---- a 256 MiB program: update vs two copies vs a batch file ----
echo "making a 256 MiB program in two versions, unsigned and signed..." >&2
head -c 268435456 /dev/urandom >"$work/payload"
cat "$b/app_v1.exe" "$work/payload" >"$work/v1.exe"
cat "$b/app_v2.exe" "$work/payload" >"$work/v2.exe"
rm "$work/payload"
for v in 1 2; do
    osslsigncode sign -certs "$signed/uno.chain" -key "$signed/uno.key" -h sha256 \
        -in "$work/v$v.exe" -out "$work/v${v}s.exe" >/dev/null
done
mkdir -p "$work/prog" "$work/share" "$work/floor"
export FIXTURE_LOG
FIXTURE_LOG=$(win "$work/reiniciado.log")
cat >"$work/actualizar.bat" <<'BAT'
@echo off
copy /y "%~1" "%~1.bak" >nul
del "%~1"
copy /y "%~2" "%~1" >nul
start "" "%~1" %3
BAT
# One update of version 3 - $1 to version $1 by the exe $2, of the programs
# v1$3.exe and v2$3.exe ($3 "s": the signed ones): its time less the waits.
timed_update() {
    local v=$1 t0 t1
    cp "$work/v$(( 3 - v ))${3:-}.exe" "$work/prog/app.exe"
    cp "$work/v$v${3:-}.exe" "$work/share/app.exe"
    touch "$work/prog/app.exe.2000010100"  # an earlier backup: the purge is quiet
    sync
    t0=$(ms)
    wine "$2" "$(win "$work/share/app.exe")/$(win "$work/prog/app.exe")/X" </dev/null >/dev/null 2>&1
    t1=$(ms)
    cmp -s "$work/prog/app.exe" "$work/v$v${3:-}.exe" || { echo "the update by $2 did not install version $v${3:-}" >&2; exit 1; }
    rm -f "$work"/prog/app.exe.*
    awk "BEGIN { print $t1 - $t0 - 2100 }"
}
updater_runs=() before_runs=() signed_runs=() batch_runs=() cp_runs=() cp_sync_runs=()
for i in 1 2 3; do
    v=$(( i % 2 + 1 ))
    updater_runs+=("$(timed_update $v "$exe")")
    before_runs+=("$(timed_update $v "$before_exe")")

    # The same update of a signed program: the publisher rule reads the
    # whole new version once more for its digest.
    signed_runs+=("$(timed_update $v "$exe" s)")
    cp "$work/v$v.exe" "$work/share/app.exe"

    cp "$work/v$(( 3 - v )).exe" "$work/prog/app.exe"
    sync
    t0=$(ms)
    # cmd's own status says nothing of the copy (the started program's, at
    # times): the files tell whether the batch file installed the version.
    wine cmd /c "$(win "$work/actualizar.bat")" "$(win "$work/prog/app.exe")" "$(win "$work/share/app.exe")" X \
        </dev/null >/dev/null 2>&1 || true
    t1=$(ms)
    cmp -s "$work/prog/app.exe" "$work/v$v.exe" || { echo "the batch file did not install version $v" >&2; exit 1; }
    batch_runs+=("$(awk "BEGIN { print $t1 - $t0 }")")
    rm -f "$work"/prog/app.exe.*

    sync
    t0=$(ms)
    cp "$work/prog/app.exe" "$work/floor/backup.exe"
    cp "$work/share/app.exe" "$work/floor/app.exe"
    t1=$(ms)
    cp_runs+=("$(awk "BEGIN { print $t1 - $t0 }")")
    rm -f "$work"/floor/*

    sync
    t0=$(ms)  # each copy written through to the disk, as the updater now does
    cp "$work/prog/app.exe" "$work/floor/backup.exe" && sync "$work/floor/backup.exe"
    cp "$work/share/app.exe" "$work/floor/app.exe" && sync "$work/floor/app.exe"
    t1=$(ms)
    cp_sync_runs+=("$(awk "BEGIN { print $t1 - $t0 }")")
    rm -f "$work"/floor/*
done
upd=$(printf '%s\n' "${updater_runs[@]}" | median)
bat=$(printf '%s\n' "${batch_runs[@]}" | median)
flo=$(printf '%s\n' "${cp_runs[@]}" | median)
bef=$(printf '%s\n' "${before_runs[@]}" | median)
fls=$(printf '%s\n' "${cp_sync_runs[@]}" | median)
rm -f "$work"/v1.exe "$work"/v2.exe "$work"/v1s.exe "$work"/v2s.exe "$work"/prog/* "$work"/share/*
row "256 MiB update, less the 2100 ms of waits" "${upd} ms" "<= 1.15 x cp: $(awk "BEGIN { printf \"%.0f\", 1.15 * $flo }") ms" \
    "$(verdict "$upd <= 1.15 * $flo")"
sig=$(printf '%s\n' "${signed_runs[@]}" | median)
row "  the same, signed (publisher rule)" "${sig} ms" "+$(awk "BEGIN { printf \"%.0f\", $sig - $upd }") ms for the check" ""
row "  two plain copies (cp)" "${flo} ms" "(the floor)" ""
row "  two copies, each synced (cp + sync FILE)" "${fls} ms" "(the floor, on the disk)" ""
# Flushing costs what writing the bytes to the disk costs: the update may
# add to its figure before whole-file copies what sync adds to the two cp.
row "  the update before whole-file copies ($before)" "${bef} ms" \
    "+ at most $(awk "BEGIN { printf \"%.0f\", $fls - $flo }") ms (sync's cost)" \
    "$(verdict "$upd - $bef <= $fls - $flo")"
row "  batch file under the same Wine" "${bat} ms" "updater no slower" "$(verdict "$upd <= $bat")"

# ---- CPU while the installed file is held open for 20 s ----
# Read from Linux (/proc), where Wine runs the updater as a plain process.
cp "$b/app_v1.exe" "$work/prog/app.exe"
cp "$b/app_v2.exe" "$work/share/app.exe"
touch "$work/prog/app.exe.2000010100"
driver hold "$(win "$work/prog/app.exe")" 26 &
holder=$!
sleep 1
wine "$exe" "$(win "$work/share/app.exe")/$(win "$work/prog/app.exe")/X" </dev/null >/dev/null 2>&1 &
updater=$!
sleep 3  # past the start and the first refused delete
ticks() { awk '{ print $14 + $15 }' "/proc/$updater/stat"; }
c0=$(ticks)
sleep 20
c1=$(ticks)
wait "$holder" "$updater" || true
hz=$(getconf CLK_TCK)
cpu=$(awk "BEGIN { printf \"%.2f\", 100 * ($c1 - $c0) / $hz / 20 }")
cpums=$(awk "BEGIN { printf \"%.0f\", 1000 * ($c1 - $c0) / $hz }")
cmp -s "$work/prog/app.exe" "$b/app_v2.exe" || { echo "the held-file update did not finish" >&2; exit 1; }
rm -f "$work"/prog/app.exe.*
row "CPU while the file is in use for 20 s" "${cpu} % (${cpums} ms)" "<= 1 % of a core" "$(verdict "$cpu <= 1")"

# ---- start until the window is drawn ----
starts=() minimal=()
for i in 1 2 3 4 5; do
    starts+=("$(driver startup "$(win "$exe")" BrelosanActualizador 5)")
    minimal+=("$(driver startup "$(win "$b/minimal_window.exe")" MinimalWindow 5)")
done
st=$(printf '%s\n' "${starts[@]}" | median)
mi=$(printf '%s\n' "${minimal[@]}" | median)
row "start until the window is drawn" "${st} ms" "<= 1.2 x minimal: $(awk "BEGIN { printf \"%.0f\", 1.2 * $mi }") ms" \
    "$(verdict "$st <= 1.2 * $mi")"
row "  a minimal Win32 window program" "${mi} ms" "(the yardstick)" ""

# ---- the publisher rule: a signed program against an unsigned one ----
# The same small programs, once signed by one publisher (build/.../signed,
# its test CA trusted in this prefix) and once unsigned, alternating.
lay_out() {  # KIND: the installed program and the new version, and an earlier backup
    rm -f "$work"/prog/app.exe*
    if [ "$1" = signed ]; then
        cp "$signed/v1_uno.exe" "$work/prog/app.exe"
        cp "$signed/v2_uno.exe" "$work/share/app.exe"
    else
        cp "$b/app_v1.exe" "$work/prog/app.exe"
        cp "$b/app_v2.exe" "$work/share/app.exe"
    fi
    touch "$work/prog/app.exe.2000010100"
}
job="$(win "$work/share/app.exe")/$(win "$work/prog/app.exe")/X"
declare -A win_runs upd_runs
for i in 1 2 3 4 5; do
    for kind in signed unsigned; do
        lay_out $kind
        win_runs[$kind]+="$(driver startup "$(win "$exe")" BrelosanActualizador 1 "$job") "
        lay_out $kind
        read -r t code < <(driver update "$job")
        [ "$code" = 0 ] || { echo "the $kind update ended with $code" >&2; exit 1; }
        cmp -s "$work/prog/app.exe" "$work/share/app.exe" || { echo "the $kind update did not install" >&2; exit 1; }
        upd_runs[$kind]+="$t "
    done
done
rm -f "$work"/prog/app.exe* "$work"/share/*
sw=$(printf '%s\n' ${win_runs[signed]} | median)
uw=$(printf '%s\n' ${win_runs[unsigned]} | median)
su=$(printf '%s\n' ${upd_runs[signed]} | median)
uu=$(printf '%s\n' ${upd_runs[unsigned]} | median)
row "signed program: start until the window" "${sw} ms (unsigned ${uw} ms)" \
    "+$(awk "BEGIN { printf \"%.0f\", $sw - $uw }") ms for the check" ""
row "signed program: whole update with restart" "${su} ms (unsigned ${uu} ms)" \
    "+$(awk "BEGIN { printf \"%.0f\", $su - $uu }") ms for the check" ""

# ---- the closing animation ----
fps_runs=() frame_ms=()
for i in 1 2 3; do
    cp "$b/app_v1.exe" "$work/prog/app.exe"
    cp "$b/app_v2.exe" "$work/share/app.exe"
    touch "$work/prog/app.exe.2000010100"
    read -r fps frames per < <(driver closing "$(win "$work/share/app.exe")/$(win "$work/prog/app.exe")/X")
    fps_runs+=("$fps")
    frame_ms+=("$per")
    rm -f "$work"/prog/app.exe.*
done
row "closing animation ($frames frames)" "$(printf '%s\n' "${fps_runs[@]}" | median) frames/s" \
    "$(printf '%s\n' "${frame_ms[@]}" | median) ms a frame" ""

# ---- soak: 50 updates in a row, alternating two versions ----
mkdir -p "$work/soak"
if read -r runs first lo hi < <(driver soak "$(win "$work/soak")\\" 50); then
    row "soak: $runs updates in a row" "all right" "1 backup, right bytes, params" "met"
    row "  peak working set, first / min / max" "$first / $lo / $hi KiB" "flat (max <= 1.1 x min)" \
        "$(verdict "$hi <= 1.1 * $lo")"
else
    row "soak: 50 updates in a row" "FAILED (build/bench/driver.log)" "1 backup, right bytes, params" "MISSED"
fi

echo "build measured: $exe_name ($WINE_BUILD_WHY)"
printf '| %-44s | %-28s | %-22s | %-6s |\n' "measure" "figure" "goal" "result"
printf '|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..46})" "$(printf -- '-%.0s' {1..30})" \
    "$(printf -- '-%.0s' {1..24})" "$(printf -- '-%.0s' {1..8})"
printf '%s\n' "${rows[@]}"
