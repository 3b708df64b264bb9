#!/usr/bin/env bash
# Fuzzes the command-line split, the purge's name match, the backup path and
# the reading of a published version's SHA256SUMS with libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer (clang).
#   scripts/fuzz.sh [SECONDS [TARGET...]]   each target (default: all four:
#   command_line, purge, backup_path, manifest) for SECONDS (default 600)
# A crash stops the run with the failing input saved under build/fuzz/;
# keep such an input as a regular test case.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
scripts/install-deps.sh >/dev/null
cmake --preset fuzz >/dev/null
targets=(command_line purge backup_path manifest)
cmake --build build/fuzz --target "${targets[@]/#/fuzz_}" >/dev/null
[ $# -gt 0 ] && targets=("$@")
for t in "${targets[@]}"; do
    corpus=build/fuzz/corpus/$t
    mkdir -p "$corpus"
    cp -n tests/fuzz/corpus/$t/* "$corpus"/
    log=build/fuzz/fuzz_$t.log
    if ! (cd build/fuzz && ./fuzz_$t -max_total_time="$seconds" -artifact_prefix="crash_$t-" \
            "corpus/$t" >"fuzz_$t.log" 2>&1); then
        tail -n 30 "$log"
        echo "fuzz_$t found a fault"
        exit 1
    fi
    echo "fuzz_$t: $(grep -Eo 'Done [0-9]+ runs in [0-9]+ second' "$log" | tail -n 1), no fault"
done
