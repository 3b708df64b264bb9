#!/usr/bin/env bash
# The benchmark command: measures the real updater under Wine in a private
# Xvfb, side by side with what a user would use instead, and prints one
# table with every goal marked met or missed. Medians of several runs.
#   bench/run.sh            (about 10 minutes; installs what it needs)
#   BENCH_ONLY=exiting,folder bench/run.sh   only these groups of rows, of:
#       size downtime exiting held folder cpu startup signed closing soak
#   BENCH_RUNS=1 bench/run.sh                at most this many runs a figure
#       (fewer than the medians below are taken of: for trying the bench
#       out; the soak's 50 updates stay 50)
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
fusermount -u "$work/fat" 2>/dev/null || true  # left mounted by a run that was killed
rm -rf "$work" && mkdir -p "$work"
source scripts/wine-session.sh
fat=$work/fat
stop() {
    fusermount -u "$fat" 2>/dev/null || true
    wine_session_stop
}
trap stop EXIT
wine_session_start 96 "$WINE_BUILD" || exit 1
wine_session_keep_desktop "$b/desktop_keeper.exe"
export UPDATER_EXE=$exe APP_V1=$b/app_v1.exe APP_V2=$b/app_v2.exe
win() { echo "Z:${1//\//\\}"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print NR ? v[int((NR + 1) / 2)] : "n/a" }'; }
driver() { (cd "$work" && wine "$b/bench_driver.exe" "$@" </dev/null 2>>"$work/driver.log") | tr -d '\r'; }
want() { [ -z "${BENCH_ONLY:-}" ] || [[ ",$BENCH_ONLY," == *",$1,"* ]]; }
runs() { echo $(( ${BENCH_RUNS:-$1} < $1 ? ${BENCH_RUNS:-$1} : $1 )); }
rows=()
row() { rows+=("$(printf '| %-52s | %-36s | %-34s | %-6s |' "$1" "$2" "$3" "$4")"); }
verdict() { [[ $1 == *n/a* ]] && echo "n/a" || awk "BEGIN { print ($1) ? \"met\" : \"MISSED\" }"; }

# ---- size ----
if want size; then
    size=$(stat -c %s "$exe")
    checked=$(scripts/check-exe.sh "$exe" 2>"$work/check-exe.log") || true
    imports=${checked##*imports: }
    own=1
    grep -q "not one of Windows' own DLLs" "$work/check-exe.log" && own=0
    row "exe size, stripped" "$(( size / 1024 )) KiB" "<= 256 KiB" "$(verdict "$size <= 256 * 1024")"
    row "imported DLLs" "$imports" "Windows' own only" "$(verdict "$own == 1")"
fi

# The test CA of the signed fixture programs (build/.../signed), trusted in
# this prefix for the measures of signed programs.
signed=$b/signed
driver trust "$(win "$signed/ca.der")" || { echo "could not trust the test CA" >&2; exit 1; }

# ---- downtime: the updater against a batch file and a crash-safe update by hand ----
# Each run lays out version 1 as the installed program and version 2 as the
# new one, and the bench driver starts one update and times it from outside:
# from the start until the restarted program has run (it writes
# FIXTURE_LOG, "v2|X" for version 2), and for the updater the phases in
# between (its window drawn, the new version's staging begun and its copy at
# full size, the backup started and done, the program deleted, the new
# version in place), read from its window and the folder's files. The three
# ways run in turn, so that whatever else loads the machine loads them
# alike.
#  - the plain batch file: today's actualizar.bat (copy, del, copy, start)
#    under Wine's cmd;
#  - crash-safe by hand: the same steps with the updater's guarantees on the
#    disk, done by the bench driver's "safe-update" with the same Win32 calls
#    the updater's copies come down to (each copy by CopyFileW under a
#    temporary name, FlushFileBuffers, a rename; the delete, tried again
#    every 50 ms while the program holds its file; the start). A cmd batch
#    file cannot flush under Wine, and a Linux script would copy with
#    Linux's cp and start the program with a new Wine process, neither of
#    which the updater does: run in the same Wine, it is the fair rival.
mkdir -p "$work/prog" "$work/share"
export FIXTURE_LOG
FIXTURE_LOG=$(win "$work/reiniciado.log")
cat >"$work/actualizar.bat" <<'BAT'
@echo off
copy /y "%~1" "%~1.bak" >nul
del "%~1"
copy /y "%~2" "%~1" >nul
start "" "%~1" %3
BAT
# NAME SIZE [signed]: NAME-v1.exe and NAME-v2.exe, the fixture programs
# with SIZE random bytes after them, signed by one publisher if asked.
make_versions() {
    [ -e "$work/$1-v2.exe" ] && return
    head -c "$2" /dev/urandom >"$work/payload"
    for v in 1 2; do
        cat "$b/app_v$v.exe" "$work/payload" >"$work/$1-v$v.exe"
        if [ "${3:-}" = signed ]; then
            osslsigncode sign -certs "$signed/uno.chain" -key "$signed/uno.key" -h sha256 \
                -in "$work/$1-v$v.exe" -out "$work/$1-v$v.signed" >/dev/null
            mv "$work/$1-v$v.signed" "$work/$1-v$v.exe"
        fi
    done
    rm "$work/payload"
}
# KIND FOLDER NAME HOLD: one update by KIND (updater, batch, safe) of
# FOLDER/app.exe from NAME-v1.exe to NAME-v2.exe, the program holding its
# file for HOLD ms from the start (0: not at all); prints the driver's line
# of figures (see bench_driver.cpp's Race) and 1 or 0 after it: whether
# version 2 is installed. An update that does not install and start
# version 2 ends the bench, but for the batch file's while the program
# holds its file (it cannot wait: its failure is the figure).
race() {
    local dir=$2 out ok=0
    rm -f "$dir"/app.exe*
    cp "$work/$3-v1.exe" "$dir/app.exe"
    cp "$work/$3-v2.exe" "$work/share/app.exe"
    touch "$dir/app.exe.2000010100"  # an earlier backup: the purge is quiet
    sync
    out=$(driver race "$1" "$(win "$dir/app.exe")" "$(win "$work/share/app.exe")" "$(win "$work/actualizar.bat")" "$4") ||
        { echo "the $1 update of $3 in $dir failed (build/bench/driver.log)" >&2; exit 1; }
    cmp -s "$dir/app.exe" "$work/$3-v2.exe" && ok=1
    if [ "$1" != batch -o "$4" = 0 ] && [ "${out%% *}" != 2 -o $ok = 0 ]; then
        echo "the $1 update of $3 did not install and start version 2: $out" >&2
        exit 1
    fi
    rm -f "$dir"/app.exe.* "$work/reiniciado.log"
    echo "$out $ok"
}
# The driver's line: 1 version started, 2 let-go, 3 shown, 4 staging begun,
# 5 staged copy at full size, 6 backup begun, 7 backed up, 8 deleted,
# 9 in place, 10 restarted, then 11 version 2 installed.
# Medians over such lines: column N (phase), or a difference of two columns.
phase() { printf '%s\n' "$2" | awk -v c="$1" '$c >= 0 { print $c }' | median; }
span() { printf '%s\n' "$3" | awk -v a="$1" -v z="$2" '$a >= 0 && $z >= 0 { print $z - $a }' | median; }
declare -A lines
# NAME SIZE RUNS FOLDER HOLD KINDS...: the runs of each kind at one size, in turn.
measure() {
    local name=$1 size=$2 runs=$3 dir=$4 hold=$5 i kind out
    shift 5
    for (( i = 1; i <= runs; i++ )); do
        for kind in "$@"; do
            out=$(race "$kind" "$dir" "$size" "$hold")
            echo "$name $kind $out" >>"$work/races.txt"  # every run's figures, kept
            lines[$name-$kind]+="$out"$'\n'
        done
    done
}
down() { phase 10 "${lines[$1]}"; }
ms() { awk "BEGIN { printf \"%.0f\", $1 }"; }

if want downtime || want exiting; then
    echo "making programs of 1, 64 and 256 MiB, unsigned and signed..." >&2
    make_versions 1m $(( 1 << 20 ))
    make_versions 256m $(( 256 << 20 ))
fi
if want downtime; then
    make_versions 256s $(( 256 << 20 )) signed
    measure 1m 1m "$(runs 5)" "$work/prog" 0 updater batch safe
    measure 256m 256m "$(runs 3)" "$work/prog" 0 updater batch safe
    # A signed program: the publisher rule reads the whole new version once
    # more for its digest.
    measure 256s 256s "$(runs 3)" "$work/prog" 0 updater

    # The same updates on a volume where hard links fail: a FAT32 image mounted
    # through FUSE (fusefat; this container's kernel mounts no vfat). Its copies
    # are FUSE's, far slower than a disk's: the figures tell what a copy costs
    # there, not what FAT costs on a real disk.
    fat_why=""
    if ! { truncate -s 64M "$work/fat.img" && mkfs.fat -F 32 "$work/fat.img" >/dev/null 2>&1 &&
           mkdir -p "$fat" && fusefat -o rw+ "$work/fat.img" "$fat" >/dev/null 2>&1; }; then
        fat_why="no FAT volume could be mounted through FUSE (fusefat, /dev/fuse)"
    elif touch "$fat/link-test" && ln "$fat/link-test" "$fat/link-test2" 2>/dev/null; then
        fat_why="the FAT volume took a hard link"
    else
        rm -f "$fat/link-test"
        measure fat1m 1m "$(runs 5)" "$fat" 0 updater  # 256 MiB there: over 30 s a run
    fi
    fusermount -u "$fat" 2>/dev/null || true
    rm -f "$work/fat.img"

    for size in 1m 256m; do
        label=$([ $size = 1m ] && echo "1 MiB" || echo "256 MiB")
        u=$(down $size-updater) bt=$(down $size-batch) sf=$(down $size-safe)
        if [ $size = 256m ]; then
            row "downtime, program gone, $label: the updater" "${u} ms" \
                "<= 0.8 x crash-safe: $(ms "0.8 * $sf") ms" "$(verdict "$u <= 0.8 * $sf")"
            row "  the same, against the plain batch file" "${u} ms" \
                "<= 1.35 x batch: $(ms "1.35 * $bt") ms" "$(verdict "$u <= 1.35 * $bt")"
            sd=$(down 256s-updater)
            row "  the updater, a signed program" "${sd} ms" "$(awk "BEGIN { printf \"%+.0f\", $sd - $u }") ms for the check" ""
        else
            row "downtime, program gone, $label: the updater" "${u} ms" "" ""
        fi
        row "  plain batch file (copy, del, copy, start)" "${bt} ms" "" ""
        row "  crash-safe by hand (+ flush, rename)" "${sf} ms" "" ""
    done
    gap=$(span 3 4 "${lines[1m-updater]}")
    row "window drawn until the staging begins, 1 MiB" "${gap} ms" "<= 10 ms" "$(verdict "$gap <= 10")"
    b1=$(span 6 7 "${lines[1m-updater]}")
    b256=$(span 6 7 "${lines[256m-updater]}")
    row "backup step, ext4 (links work), 1 / 256 MiB" "${b1} / ${b256} ms" "<= 5 ms whatever the size" \
        "$(verdict "$b1 <= 5 && $b256 <= 5")"
    if [ -z "$fat_why" ]; then
        row "backup step, FAT32 by FUSE (no links), 1 MiB" "$(span 6 7 "${lines[fat1m-updater]}") ms" \
            "(a copy, at FUSE's speed)" ""
    else
        row "backup step where links fail" "not measured" "($fat_why)" ""
    fi
fi

# ---- the program still exiting ----
# In real use the program starts the updater and then quits, and quitting
# takes a moment: here the driver holds the program's file (open without
# delete sharing, as a running exe is) for 700 ms from the update's start,
# then lets go. Measured: from the let-go until the new version has run.
# The plain batch file cannot wait: its del fails, its copy over the held
# file fails, and it starts the old version; that is told as its failure.
# The crash-safe way tries the delete every 50 ms and copies after it.
hold=700
if want exiting; then
    make_versions 64m $(( 64 << 20 ))
    for (( i = 1; i <= $(runs 3); i++ )); do
        for size in 1m 64m 256m; do
            measure x$size $size 1 "$work/prog" $hold updater batch safe
        done
    done
    # The let-go until the restart, and what the batch file did.
    after() { printf '%s\n' "$1" | awk '$2 >= 0 && $10 >= 0 { print $10 - $2 }' | median; }
    batch_outcome() {
        printf '%s\n' "$1" | awk 'NF { n++; if ($1 == 2 && $11 == 1) ok++; else if ($1 == 0) none++; else old++ }
            END { if (ok == n) print "-"
                  else if (old) printf "fails %d of %d: restarts v1, no v2\n", n - ok, n
                  else printf "fails %d of %d: nothing started\n", n - ok, n }'
    }
    for size in 1m 64m 256m; do
        label=$(case $size in 1m) echo "1 MiB" ;; 64m) echo "64 MiB" ;; *) echo "256 MiB" ;; esac)
        u=$(after "${lines[x$size-updater]}") sf=$(after "${lines[x$size-safe]}")
        bo=$(batch_outcome "${lines[x$size-batch]}")
        [ "$bo" = - ] && bo="$(after "${lines[x$size-batch]}") ms"
        staged=$(phase 6 "${lines[x$size-updater]}")
        if [ $size = 256m ]; then
            row "program still exiting ($hold ms), $label: the updater" "${u} ms after the let-go" \
                "<= 0.5 x careful: $(ms "0.5 * $sf") ms" "$(verdict "$u <= 0.5 * $sf")"
            # After the staging: from the staging's end (the backup begun: the
            # copy compared and flushed), or the let-go if later, to the restart.
            st=$(printf '%s\n' "${lines[x$size-updater]}" |
                 awk '$2 >= 0 && $6 >= 0 && $10 >= 0 { print $10 - ($6 > $2 ? $6 : $2) }' | median)
            full=$(phase 5 "${lines[x$size-updater]}")
            row "  the same, after the staging is done" "${st} ms (staged at ${staged} ms)" \
                "<= 250 ms" "$(verdict "$st <= 250")"
            row "  (the staged copy at full size)" "at ${full} ms from the start" "" ""
        else
            row "program still exiting ($hold ms), $label: the updater" "${u} ms (staged at ${staged} ms)" \
                "<= 250 ms" "$(verdict "$u <= 250")"
        fi
        row "  plain batch file (copy, del, copy, start)" "$bo" "" ""
        row "  careful script (delete tried every 50 ms)" "${sf} ms" "" ""
    done
fi

# ---- held by others ----
# The program starts its own update and quits 700 ms later (the stand-in
# program does it when FIXTURE_CALLS_UPDATER names the update): the updater
# waits for that process. Measured: from the caller's exit to the new
# version's start, as both programs log them (FIXTURE_TIMES).
# Then the program held for good by another holder that allows a rename
# (another session's running copy, a scanner: read and delete shared): its
# copy steps aside and the update goes on at once. Measured: the start to the
# restart, against the same update with no holder, the two in turn.
if want held; then
    make_versions 1m $(( 1 << 20 ))
    callers=()
    for (( i = 1; i <= $(runs 5); i++ )); do
        rm -f "$work/prog"/app.exe*
        cp "$work/1m-v1.exe" "$work/prog/app.exe"
        cp "$work/1m-v2.exe" "$work/share/app.exe"
        touch "$work/prog/app.exe.2000010100"  # an earlier backup: the purge is quiet
        sync
        out=$(driver caller "$(win "$work/prog/app.exe")" "$(win "$work/share/app.exe")" "$(win "$work/tiempos.log")") ||
            { echo "the caller's update failed (build/bench/driver.log)" >&2; exit 1; }
        cmp -s "$work/prog/app.exe" "$work/1m-v2.exe" && [ "${out##* }" = 2 ] ||
            { echo "the caller's update did not install and start version 2: $out" >&2; exit 1; }
        echo "caller $out" >>"$work/races.txt"
        callers+=("${out%% *}")
    done
    rm -f "$work/prog"/app.exe.* "$work/reiniciado.log"
    cx=$(printf '%s\n' "${callers[@]}" | median)
    row "the caller exits 700 ms after starting it, 1 MiB" "${cx} ms from its exit to v2 started" "<= 100 ms" \
        "$(verdict "$cx <= 100")"
    for (( i = 1; i <= $(runs 5); i++ )); do
        measure h1m 1m 1 "$work/prog" -1 updater
        measure n1m 1m 1 "$work/prog" 0 updater
    done
    hu=$(phase 10 "${lines[h1m-updater]}") nu=$(phase 10 "${lines[n1m-updater]}")
    row "held for good by another (read, delete shared), 1 MiB" "${hu} ms start to restart" \
        "<= 1.2 x no holder: $(ms "1.2 * $nu") ms" "$(verdict "$hu <= 1.2 * $nu")"
    row "  the same update, no holder" "${nu} ms" "" ""
fi
rm -f "$work"/*.exe "$work"/share/*

# ---- a program that is a folder ----
# 500 files, 200 MiB in all: the exe at the top (8 MiB), 4 libraries of
# 16 MiB and 20 of 4 MiB in lib\, 75 data files of 512 KiB in data\, and
# 400 small files (1 to 50 KiB, the last the rest) in the top folder,
# res\img\ and lang\es\.
# Every file changed: version 1 is installed by a plain copy; version 2 is
# published in a folder with SHA256SUMS (sha256sum's format, written last),
# every file's bytes new. Three ways, in turn:
#  - the updater, NUEVO the published folder (ending in "\");
#  - the plain batch way: xcopy /Y /E of the published folder over the
#    program's folder, then start;
#  - a careful script: the same files, each copied under a temporary name,
#    flushed and renamed over its place, the exe last (the driver's
#    "safe-folder-update", in the same Wine, as the crash-safe way above);
#    it keeps no backup, checks no digest and copies every file it is given.
# Measured: the total (start until the restarted program has run), the
# time the program's folder is neither the old nor the new version (for the
# updater from outside: from its exe's delete, the first change to the
# program's files, until the exe is back by the last rename, a span that
# holds every replacement; for the batch file from the start to the end of
# its xcopy, for the careful script from its first to after its last rename,
# marked by files they make in the work folder), and the updater's backup
# step.
# Only a few files changed: version 3 is version 2 with new bytes in the
# exe, lib\mod01.dll and lib\mod02.dll (8 + 4 + 4 MiB), the other 497 files
# the same. The updater's runs start from version 2 installed by the
# updater itself (over a plain copy of version 1, untimed, and put back by
# it after each run: an update of three files again), so that
# its list of what is installed holds every file's record as after an
# earlier update; the backups of those untimed updates are removed. In turn
# with them the careful script as above (every listed file: 500 files,
# 200 MiB) updates a plain copy of version 2 to version 3. A separate pass,
# untimed, runs the updater under strace and counts the bytes it read from
# the share.
folder_files=500
# NAME: the files of one version under $work/NAME, from the list of paths and sizes.
make_folder() {
    local dir=$work/$1 v=$2 path size
    rm -rf "$dir" && mkdir -p "$dir"
    cp "$b/app_v$v.exe" "$dir/app.exe"
    head -c $(( (8 << 20) - $(stat -c %s "$b/app_v$v.exe") )) /dev/urandom >>"$dir/app.exe"
    while read -r path size; do
        mkdir -p "$dir/$(dirname "$path")"
        head -c "$size" /dev/urandom >"$dir/$path"
    done <"$work/folder-files.txt"
}
# NAME: publishes the version in $work/NAME: its SHA256SUMS, written last.
publish_folder() {
    (cd "$work/$1" && find . -type f ! -path ./SHA256SUMS -printf '%P\n' | LC_ALL=C sort |
        xargs -d '\n' sha256sum >"$work/SHA256SUMS.tmp")
    mv "$work/SHA256SUMS.tmp" "$work/$1/SHA256SUMS"  # last: the version is whole
}
# OLD NEW: the paths (with "\") whose bytes differ between two published
# versions, in NEW's list's order, the exe first, each with its size.
changed_files() {
    awk 'NR == FNR { old[$2] = $1; next } old[$2] != $1 { print $2 }' \
        "$work/$1/SHA256SUMS" "$work/$2/SHA256SUMS" | awk '$1 == "app.exe" { print; next } { rest[++n] = $1 }
        END { for (i = 1; i <= n; i++) print rest[i] }' |
    while read -r path; do echo "${path//\//\\} $(stat -c %s "$work/$2/$path")"; done
}
# KIND FOLDER NEW FIRST: one timed update of $work/FOLDER to the published
# folder $work/NEW; prints the driver's line; ends the bench unless version 2
# (the exe's own word) started and every file is NEW's.
folder_race() {
    local out
    out=$(driver folder-race "$1" "$(win "$work/$2/app.exe")" "$(win "$work/$3")\\" \
          "$(win "$work/actualizar-carpeta.bat")" "$4") ||
        { echo "the $1 update of the folder to $3 failed (build/bench/driver.log)" >&2; exit 1; }
    (cd "$work/$2" && sha256sum -c --quiet --status "$work/$3/SHA256SUMS") && [ "${out%% *}" = 2 ] ||
        { echo "the $1 update of the folder to $3 did not install and start version 2: $out" >&2; exit 1; }
    rm -f "$work/reiniciado.log"
    echo "$out"
}
# NEW: $work/fprog updated by the updater to the published folder $work/NEW,
# untimed (with a restart: copying only, the updater leaves its window for
# the user to close); its backup removed and an earlier backup's name taken
# (the purge is quiet).
update_by_updater() {
    local t code
    read -r t code < <(driver update "$(win "$work/$1")\\/$(win "$work/fprog/app.exe")/X")
    rm -f "$work/reiniciado.log"
    [ "$code" = 0 ] && (cd "$work/fprog" && sha256sum -c --quiet --status "$work/$1/SHA256SUMS") ||
        { echo "the updater did not install $1 (exit ${code:-none})" >&2; exit 1; }
    # Its list of what is installed, with a record (size, last write, identity) for every file.
    awk '/^# / && NF == 4 { n++ } END { exit n != '$folder_files' }' "$work/fprog/actualizador-instalado.sha256" ||
        { echo "the updater's list of what is installed lacks its records" >&2; exit 1; }
    rm -rf "$work"/fprog/app.exe.2*
    touch "$work/fprog/app.exe.2000010100"
    sync
}
# FOLDER OUTPUT...: the bytes read from files under FOLDER in strace's
# outputs (strace -y: each descriptor with its file's path), by read,
# pread64, readv, preadv, or a copy between descriptors (sendfile,
# copy_file_range, splice); then the bytes mapped from such files (mmap).
share_reads() {
    local dir=$1
    shift
    cat "$@" | awk -v dir="$dir/" '
        function under(text,   at, rest) {
            while ((at = index(text, "<")) > 0) {
                rest = substr(text, at + 1)
                if (index(rest, dir) == 1) return 1
                text = rest
            }
            return 0
        }
        / = [0-9]+$|= 0x[0-9a-f]+$/ {
            call = substr($0, 1, index($0, "(") - 1)
            result = $NF
            if (call ~ /^(read|pread64|readv|preadv|preadv2)$/) {
                fd = substr($0, index($0, "(") + 1)
                fd = substr(fd, 1, index(fd, ">"))
                if (under(fd)) read += result
            } else if (call ~ /^(sendfile|sendfile64|copy_file_range|splice)$/) {
                if (under($0)) read += result
            } else if (call == "mmap") {
                split(substr($0, index($0, "(") + 1), arg, ", ")
                if (under(arg[5])) mapped += arg[2]
            }
        }
        END { printf "%d %d\n", read, mapped }'
}
traced() {  # OUTPUT COMMAND...: the command under strace, every process and thread, one output each
    strace -f -ff -qq -y -s 0 -o "$1" \
        -e trace=read,pread64,readv,preadv,preadv2,sendfile,copy_file_range,splice,mmap "${@:2}"
}
if want folder; then
    echo "making three versions of a program of $folder_files files, 200 MiB..." >&2
    awk 'BEGIN {
        for (i = 1; i <= 4; i++) printf "lib/core%d.dll %d\n", i, 16 * 1048576
        for (i = 1; i <= 20; i++) printf "lib/mod%02d.dll %d\n", i, 4 * 1048576
        for (i = 1; i <= 75; i++) printf "data/pack%02d.dat %d\n", i, 524288
        rest = 200 * 1048576 - 8 * 1048576 - 64 * 1048576 - 80 * 1048576 - 75 * 524288
        for (i = 1; i <= 400; i++) {
            dir = i <= 100 ? "" : i <= 300 ? "res/img/" : "lang/es/"
            size = i < 400 ? (1 + (i * 37) % 50) * 1024 : rest
            rest -= size
            printf "%sf%03d.%s %d\n", dir, i, i <= 100 ? "txt" : i <= 300 ? "png" : "po", size
        }
    }' >"$work/folder-files.txt"
    # Every size between 1 byte and 16 MiB (head -c takes a negative size as "all but").
    awk '$2 < 1 || $2 > 16 * 1048576 { bad = 1 } END { exit bad }' "$work/folder-files.txt" ||
        { echo "the folder's list of sizes is wrong: $work/folder-files.txt" >&2; exit 1; }
    make_folder folder-v1 1
    make_folder folder-v2 2
    publish_folder folder-v2
    count=$(find "$work/folder-v2" -type f ! -name SHA256SUMS | wc -l)
    bytes=$(find "$work/folder-v2" -type f ! -name SHA256SUMS -printf '%s\n' | awk '{ s += $1 } END { print s }')
    [ "$count" = $folder_files ] && [ "$bytes" = $(( 200 << 20 )) ] ||
        { echo "the folder versions came out as $count files, $bytes bytes" >&2; exit 1; }
    rm -rf "$work/folder-v3" && cp -r "$work/folder-v2" "$work/folder-v3" && rm "$work/folder-v3/SHA256SUMS"
    cp "$b/app_v2.exe" "$work/folder-v3/app.exe"
    head -c $(( (8 << 20) - $(stat -c %s "$b/app_v2.exe") )) /dev/urandom >>"$work/folder-v3/app.exe"
    head -c $(( 4 << 20 )) /dev/urandom >"$work/folder-v3/lib/mod01.dll"
    head -c $(( 4 << 20 )) /dev/urandom >"$work/folder-v3/lib/mod02.dll"
    publish_folder folder-v3
    changed_files folder-v2 folder-v3 >"$work/folder-changed.txt"
    changed=$(awk '{ s += $2 } END { print s }' "$work/folder-changed.txt")
    [ "$(cut -d' ' -f1 "$work/folder-changed.txt" | tr '\n' ' ')" = 'app.exe lib\mod01.dll lib\mod02.dll ' ] &&
        [ "$changed" = $(( 16 << 20 )) ] ||
        { echo "version 3 of the folder differs from version 2 otherwise: $work/folder-changed.txt" >&2; exit 1; }
    # The first file the updater swaps: its list's first entry other than the
    # exe among the files that change (every file from version 1 to 2).
    first=$(awk '$2 != "app.exe" { print $2; exit }' "$work/folder-v2/SHA256SUMS")
    first=${first//\//\\}
    first_changed=$(awk 'NR == 2 { print $1 }' "$work/folder-changed.txt")
    cat >"$work/actualizar-carpeta.bat" <<'BAT'
@echo off
echo.>"%~dp0mezcla-desde.mark"
xcopy "%~2" "%~dp1" /Y /E /I /Q >nul
echo.>"%~dp0mezcla-hasta.mark"
start "" "%~1" %3
BAT
    declare -A folder_lines
    for (( i = 1; i <= $(runs 3); i++ )); do
        for kind in updater batch safe; do
            rm -rf "$work/fprog" && cp -r "$work/folder-v1" "$work/fprog"
            touch "$work/fprog/app.exe.2000010100"  # an earlier backup: the purge is quiet
            sync
            out=$(folder_race $kind fprog folder-v2 "$first")
            echo "folder $kind $out" >>"$work/races.txt"
            folder_lines[$kind]+="$out"$'\n'
        done
    done
    # Version 2 installed by the updater over a plain copy of version 1; after
    # each timed update to version 3 the updater puts version 2 back (three
    # files again), so the list's records are the updater's own throughout.
    # The careful script updates a plain copy of version 2 beside it.
    rm -rf "$work/fprog" && cp -r "$work/folder-v1" "$work/fprog"
    touch "$work/fprog/app.exe.2000010100"
    update_by_updater folder-v2
    for (( i = 1; i <= $(runs 3); i++ )); do
        out=$(folder_race updater fprog folder-v3 "$first_changed")
        echo "folder-3-changed updater $out" >>"$work/races.txt"
        folder_lines[changed-updater]+="$out"$'\n'
        update_by_updater folder-v2
        rm -rf "$work/fcareful" && cp -r "$work/folder-v2" "$work/fcareful" && rm "$work/fcareful/SHA256SUMS"
        sync
        out=$(folder_race safe fcareful folder-v3 "$first_changed")
        echo "folder-3-changed safe $out" >>"$work/races.txt"
        folder_lines[changed-safe]+="$out"$'\n'
    done
    rm -rf "$work/fcareful"
    # What the updater reads from the share: one more update to version 3,
    # untimed, under strace. The counter checked first on a copy of a
    # known size: Wine's cmd copies one changed library out of the share.
    rm -rf "$work/strace" && mkdir -p "$work/strace"
    traced "$work/strace/copy" wine cmd /c copy /y "$(win "$work/folder-v3/lib/mod01.dll")" \
        "$(win "$work/copia-de-prueba.dll")" </dev/null >/dev/null 2>&1 ||
        { echo "the counted copy failed" >&2; exit 1; }
    cmp -s "$work/folder-v3/lib/mod01.dll" "$work/copia-de-prueba.dll" ||
        { echo "the counted copy is not the library" >&2; exit 1; }
    rm -f "$work/copia-de-prueba.dll"
    read -r copy_read copy_mapped < <(share_reads "$work/folder-v3" "$work"/strace/copy.*)
    traced "$work/strace/updater" wine "$exe" "$(win "$work/folder-v3")\\/$(win "$work/fprog/app.exe")/X" \
        </dev/null >/dev/null 2>&1 || true  # Wine's exit status says nothing (the files do)
    (cd "$work/fprog" && sha256sum -c --quiet --status "$work/folder-v3/SHA256SUMS") ||
        { echo "the updater under strace did not install version 3 of the folder" >&2; exit 1; }
    read -r share_read share_mapped < <(share_reads "$work/folder-v3" "$work"/strace/updater.*)
    read -r local_read local_mapped < <(share_reads "$work/fprog" "$work"/strace/updater.*)
    rm -f "$work/reiniciado.log"
    rm -rf "$work/fprog" "$work/strace"
    # The driver's line: 1 version, 2 restarted, 3-4 the folder mixed from/to,
    # 5 shown, 6 staging, 7 copied, 8 backup begun, 9 backed up, 10 journal,
    # 11 exe gone, 12 first file swapped, 13 exe back, 14 journal gone,
    # 15 the check of the exe (the last file checked) begun.
    tu=$(phase 2 "${folder_lines[updater]}") tb=$(phase 2 "${folder_lines[batch]}") ts=$(phase 2 "${folder_lines[safe]}")
    row "program folder ($folder_files files, 200 MiB), all changed" "${tu} ms total, the updater" \
        "<= 1.2 x careful: $(ms "1.2 * $ts") ms" "$(verdict "$tu <= 1.2 * $ts")"
    row "  plain batch (xcopy /Y /E, start)" "${tb} ms" "" ""
    row "  careful script (each: temporary, flush, rename)" "${ts} ms" "" ""
    mu=$(span 3 4 "${folder_lines[updater]}") mb=$(span 3 4 "${folder_lines[batch]}")
    msf=$(span 3 4 "${folder_lines[safe]}")
    ju=$(span 11 14 "${folder_lines[updater]}")
    row "  folder mixed or exe missing: the updater" "${mu} ms (exe gone until back)" \
        "<= 500 ms (first change to last)" "$(verdict "$mu <= 500")"
    row "    the same until its journal is gone" "${ju} ms (its list replaced)" "" ""
    row "    plain batch (its xcopy)" "${mb} ms" "" ""
    row "    careful script (first to last rename)" "${msf} ms" "" ""
    bf=$(span 8 9 "${folder_lines[updater]}")
    row "  backup step, ext4 (links work)" "${bf} ms" "<= 1 ms a file: $folder_files ms" \
        "$(verdict "$bf <= $folder_files")"
    tcu=$(phase 2 "${folder_lines[changed-updater]}") tcs=$(phase 2 "${folder_lines[changed-safe]}")
    mcu=$(span 3 4 "${folder_lines[changed-updater]}")
    row "program folder, only exe + lib\\mod01, mod02 changed" "${tcu} ms total, the updater (16 MiB)" \
        "<= 0.3 x careful: $(ms "0.3 * $tcs") ms" "$(verdict "$tcu <= 0.3 * $tcs")"
    row "  careful script (copies all 500 files, 200 MiB)" "${tcs} ms" "" ""
    row "  folder mixed or exe missing: the updater" "${mcu} ms (exe gone until back)" "" ""
    if [ "$copy_read" = $(( 4 << 20 )) ] && [ "$copy_mapped" = 0 ]; then
        row "  read from the share by the updater (strace)" \
            "$share_read B ($(awk "BEGIN { printf \"%.3f\", $share_read / $changed }") x changed)" \
            "<= 1.1 x changed: $(ms "1.1 * $changed") B" \
            "$(verdict "$share_read <= 1.1 * $changed && $share_mapped == 0")"
        [ "$share_mapped" = 0 ] || row "    mapped from the share besides" "$share_mapped B" "" ""
    else
        row "  read from the share by the updater (strace)" "n/a: counter off" \
            "a 4 MiB copy counted $copy_read B read, $copy_mapped mapped" "n/a"
    fi
    row "    read from the program's folder, the same pass" "$local_read B (mapped $local_mapped B)" "" ""
    row "    the counter checked: a 4 MiB copy by cmd" "$copy_read B read" "= 4194304 B" \
        "$(verdict "$copy_read == 4194304 && $copy_mapped == 0")"
fi
rm -rf "$work"/folder-v1 "$work"/folder-v2 "$work"/folder-v3

# ---- CPU while the installed file is held open for 20 s ----
# Read from Linux (/proc), where Wine runs the updater as a plain process.
if want cpu; then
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
fi

# ---- start until the window is drawn ----
if want startup; then
    starts=() minimal=()
    for (( i = 1; i <= $(runs 5); i++ )); do
        starts+=("$(driver startup "$(win "$exe")" BrelosanActualizador 5)")
        minimal+=("$(driver startup "$(win "$b/minimal_window.exe")" MinimalWindow 5)")
    done
    st=$(printf '%s\n' "${starts[@]}" | median)
    mi=$(printf '%s\n' "${minimal[@]}" | median)
    row "start until the window is drawn" "${st} ms" "<= 1.2 x minimal: $(awk "BEGIN { printf \"%.0f\", 1.2 * $mi }") ms" \
        "$(verdict "$st <= 1.2 * $mi")"
    row "  a minimal Win32 window program" "${mi} ms" "(the yardstick)" ""
fi

# ---- the publisher rule: a signed program against an unsigned one ----
# The same small programs, once signed by one publisher (build/.../signed,
# its test CA trusted in this prefix) and once unsigned, alternating.
if want signed; then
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
    for (( i = 1; i <= $(runs 5); i++ )); do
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
        "$(awk "BEGIN { printf \"%+.0f\", $sw - $uw }") ms for the check" ""
    row "signed program: whole update with restart" "${su} ms (unsigned ${uu} ms)" \
        "$(awk "BEGIN { printf \"%+.0f\", $su - $uu }") ms for the check" ""
fi

# ---- the closing animation ----
if want closing; then
    fps_runs=() frame_ms=()
    for (( i = 1; i <= $(runs 3); i++ )); do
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
fi

# ---- soak: 50 updates in a row, alternating two versions ----
if want soak; then
    mkdir -p "$work/soak"
    if read -r runs first lo hi < <(driver soak "$(win "$work/soak")\\" 50); then
        row "soak: $runs updates in a row" "all right" "1 backup, right bytes, params" "met"
        row "  peak working set, first / min / max" "$first / $lo / $hi KiB" "flat (max <= 1.1 x min)" \
            "$(verdict "$hi <= 1.1 * $lo")"
    else
        row "soak: 50 updates in a row" "FAILED (build/bench/driver.log)" "1 backup, right bytes, params" "MISSED"
    fi
fi

echo "build measured: $exe_name ($WINE_BUILD_WHY)"
printf '| %-52s | %-36s | %-34s | %-6s |\n' "measure" "figure" "goal" "result"
printf '|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..54})" "$(printf -- '-%.0s' {1..38})" \
    "$(printf -- '-%.0s' {1..36})" "$(printf -- '-%.0s' {1..8})"
printf '%s\n' "${rows[@]}"

# The updater's phases, ms from its start, each the median of its own over
# the runs of its column.
declare -A heading=([1m]="1M, gone" [256m]="256M, gone" [fat1m]="1M FAT, gone"
                    [x1m]="1M, exiting" [x64m]="64M, exiting" [x256m]="256M, exiting")
columns=()
for c in 1m 256m fat1m x1m x64m x256m; do [ -n "${lines[$c-updater]:-}" ] && columns+=("$c"); done
if [ ${#columns[@]} -gt 0 ]; then
    echo
    echo "the updater's phases, ms from its start, each the median of its own (\"gone\": the program had let go"
    echo "of its file before the start; \"exiting\": it held it for $hold ms from the start)"
    printf '| %-32s |' "phase"
    for c in "${columns[@]}"; do printf ' %-14s |' "${heading[$c]}"; done
    echo
    printf '|%s|' "$(printf -- '-%.0s' {1..34})"
    for c in "${columns[@]}"; do printf '%s|' "$(printf -- '-%.0s' {1..16})"; done
    echo
    names=("" "program let go of its file" "window drawn whole" "staging begun" "staged copy at full size"
           "backup begun (staging done)" "backup done (step 0)" "program deleted" "new version in place"
           "restarted")
    for n in 2 3 4 5 6 7 8 9 10; do
        printf '| %-32s |' "${names[n - 1]}"
        for c in "${columns[@]}"; do printf ' %14s |' "$(phase $n "${lines[$c-updater]}")"; done
        echo
    done
    printf '| %-32s |' "runs"
    for c in "${columns[@]}"; do printf ' %14s |' "$(printf '%s' "${lines[$c-updater]}" | grep -c .)"; done
    echo
fi
if want folder; then
    echo
    echo "the updater's phases in a folder update, ms from its start, each the median of its own over"
    echo "$(printf '%s' "${folder_lines[updater]}" | grep -c .) runs (every file changed) and $(printf '%s' "${folder_lines[changed-updater]}" | grep -c .) runs (the exe and two libraries changed)"
    printf '| %-44s | %-11s | %-11s |\n' "phase" "all changed" "3 changed"
    printf '|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..46})" "$(printf -- '-%.0s' {1..13})" "$(printf -- '-%.0s' {1..13})"
    names=("" "restarted" "" "" "window drawn whole" "staging begun (the copy of what changes)"
           "copy done, check against the list begun" "backup begun (staging done)" "backup done (step 0)"
           "journal on the disk" "exe deleted" "first file swapped" "exe back (the last rename)" "journal gone"
           "check of the exe begun (the last; then flushes)")
    for n in 5 6 7 15 8 9 10 11 12 13 14 2; do
        printf '| %-44s | %11s | %11s |\n' "${names[n - 1]}" "$(phase $n "${folder_lines[updater]}")" \
            "$(phase $n "${folder_lines[changed-updater]}")"
    done
fi
