#!/usr/bin/env bash
# Two builds of one commit in two folders give the same bytes. Exports the
# committed state of HEAD (git archive: changes not yet committed are not in
# it) into two temporary folders whose paths differ in length, builds both
# shipping exes in each, and compares each pair with cmp. Prints one line
# per exe with its SHA-256; exits 1 when a pair differs, naming where.
#   scripts/check-reproducible.sh
set -euo pipefail
cd "$(dirname "$0")/.."
start=$(date +%s)

commit=$(git rev-parse HEAD)
git diff --quiet HEAD ||
    echo "note: the working tree has changes not committed; this checks $commit as committed"

work=$(mktemp -d /tmp/reproducible.XXXXXX)
trap 'rm -rf "$work"' EXIT
folders=("$work/a" "$work/a-folder-with-a-longer-name/source")
exes=(shipping/actualizador.exe shipping-x64/actualizador-x64.exe)

for folder in "${folders[@]}"; do
    mkdir -p "$folder"
    git archive HEAD | tar -x -C "$folder"
    for preset in shipping shipping-x64; do
        if ! (cd "$folder" && cmake --preset $preset && cmake --build --preset $preset) \
                >"$work/build.log" 2>&1; then
            cat "$work/build.log" >&2
            echo "error: the $preset build of $commit failed in $folder" >&2
            exit 1
        fi
    done
done

status=0
for exe in "${exes[@]}"; do
    one=${folders[0]}/build/$exe two=${folders[1]}/build/$exe
    name=$(basename "$exe")
    if cmp -s "$one" "$two"; then
        echo "$name: the same bytes in both folders, sha256 $(sha256sum "$one" | cut -d' ' -f1)"
    else
        echo "error: $name differs between the two folders:" >&2
        echo "  sha256 $(sha256sum "$one" | cut -d' ' -f1) in ${folders[0]}" >&2
        echo "  sha256 $(sha256sum "$two" | cut -d' ' -f1) in ${folders[1]}" >&2
        echo "  first differing bytes (offset from 1, then each file's byte in octal):" >&2
        cmp -l "$one" "$two" 2>&1 | head >&2 || true
        status=1
    fi
done
echo "reproducible builds of $commit checked in $(( $(date +%s) - start )) s"
exit $status
