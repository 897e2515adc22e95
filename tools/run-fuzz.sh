#!/bin/sh
# Builds the fuzz preset and runs every fuzz target for SECONDS (60 unless
# given), all at the same time, each from a copy of its seeds in
# fuzz/corpus/NAME/. Fails on any finding; each target's log, and the input
# of anything it found, are kept in build/fuzz/runs/NAME/.
# JOBS limits the build's parallel jobs.
set -eu
cd "$(dirname "$0")/.."
seconds="${1:-60}"

cmake --preset fuzz
# shellcheck disable=SC2086
cmake --build --preset fuzz ${JOBS:+-j "$JOBS"}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT INT TERM
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# One target: its status goes to $work/NAME.status when it ends.
fuzz_one() {
    program="$1"
    name="$(basename "$program" _fuzz)"
    corpus="$work/$name"
    mkdir -p "$corpus"
    if [ -d "fuzz/corpus/$name" ]; then
        cp -R "fuzz/corpus/$name/." "$corpus/"
    fi
    findings="build/fuzz/runs/$name"
    rm -rf "$findings"
    mkdir -p "$findings"
    set -- -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$findings/"
    if [ -f "fuzz/$name.dict" ]; then
        set -- "$@" -dict="fuzz/$name.dict"
    fi
    status=0
    "$program" "$@" "$corpus" >"$findings/log.txt" 2>&1 || status=$?
    echo "$status" >"$work/$name.status"
}

targets=""
for program in build/fuzz/fuzz/*_fuzz; do
    [ -f "$program" ] && [ -x "$program" ] || continue
    targets="$targets $(basename "$program" _fuzz)"
    fuzz_one "$program" &
done
wait

if [ -z "$targets" ]; then
    echo "no fuzz targets in build/fuzz/fuzz" >&2
    exit 1
fi
passed=0
failed=0
for name in $targets; do
    findings="build/fuzz/runs/$name"
    log="$findings/log.txt"
    if [ "$(cat "$work/$name.status" 2>/dev/null || echo missing)" = 0 ]; then
        passed=$((passed + 1))
        runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
        echo "$name: ${runs:-?} inputs in ${seconds} s, no findings"
    else
        failed=$((failed + 1))
        tail -n 40 "$log"
        echo "$name: FINDING, see $findings/" >&2
    fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
