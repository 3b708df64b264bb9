#!/usr/bin/env bash
# The release: both shipping exes built afresh from the commit checked out,
# put in dist/ with their SHA-256 sums:
#   dist/actualizador.exe  dist/actualizador-x64.exe  dist/SHA256SUMS
# The build runs in a clean folder holding that commit's files only (git
# archive), so that a rebuild of the same commit with the same Debian 12
# packages gives the same bytes (scripts/check-reproducible.sh checks it).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

fail() { echo "error: $1" >&2; echo "  what to do: $2" >&2; exit 1; }

git diff --quiet HEAD ||
    fail "the working tree has changes not committed" \
        "commit them first: a release is built from a commit, so that anyone can rebuild it"
commit=$(git rev-parse HEAD)

work=$(mktemp -d /tmp/release.XXXXXX)
trap 'rm -rf "$work"' EXIT
git archive HEAD | tar -x -C "$work"
for preset in shipping shipping-x64; do
    if ! (cd "$work" && cmake --preset $preset && cmake --build --preset $preset) >"$work/build.log" 2>&1; then
        cat "$work/build.log" >&2
        fail "the $preset build failed" "see the build's output above"
    fi
done
exes=("$work/build/shipping/actualizador.exe" "$work/build/shipping-x64/actualizador-x64.exe")
for exe in "${exes[@]}"; do
    scripts/check-exe.sh "$exe" >/dev/null || fail "$(basename "$exe") may not ship" "see the message above"
done

rm -rf dist && mkdir dist
cp "${exes[@]}" dist/
(cd dist && sha256sum actualizador.exe actualizador-x64.exe >SHA256SUMS)

echo "release of $commit in $root/dist:"
for exe in actualizador.exe actualizador-x64.exe; do
    printf '  %-21s %7d bytes  sha256 %s\n' "$exe" "$(stat -c %s "dist/$exe")" \
        "$(sha256sum "dist/$exe" | cut -d' ' -f1)"
done
echo "  SHA256SUMS            the two sums (sha256sum -c SHA256SUMS)"
echo "built with (a rebuild needs the same versions):"
dpkg-query -W -f='  ${Package} ${Version}\n' \
    g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-win32 \
    binutils-mingw-w64-i686 binutils-mingw-w64-x86-64 \
    mingw-w64-i686-dev mingw-w64-x86-64-dev
