#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer and UBSan in a build folder of their
# own and runs each for a while on its seed corpus.
#   fuzz/run.sh [seconds per target, default 30] [target names, default all]
#   VANTREL_FUZZ_BUILD=dir     build folder (default build-fuzz)
#   VANTREL_FUZZ_RUNS=n        stop each target after n executions instead (seconds then only bound it)
#   VANTREL_FUZZ_JOBS=n        how many targets run at once (default 1; a long run takes one a core)
# New inputs go to <build>/fuzz-corpus/<target>/, anything that breaks a target to
# <build>/fuzz-crashes/<target>/ (reproduce with: <build>/fuzz/fuzz_<target> <file>). Prints
# executions, time and crashes per target, in the order given; fails when any target crashed.
#
# The long run (ten million executions a target, both cores):
#   VANTREL_FUZZ_RUNS=10000000 VANTREL_FUZZ_JOBS=2 fuzz/run.sh 7200
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-fuzz.sh
seconds=${1:-30}
[ $# -gt 0 ] && shift
dir=${VANTREL_FUZZ_BUILD:-build-fuzz}
jobs=${VANTREL_FUZZ_JOBS:-1}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
    -DVANTREL_SANITIZE="address,undefined" -DVANTREL_FUZZ=ON \
    -DVANTREL_BUILD_TESTS=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target fuzz_targets

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for t in fuzz/corpus/*/; do targets+=("$(basename "$t")"); done
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
# The targets write each input to a file for the readers that take a path: in memory when possible.
scratch=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export TMPDIR=$scratch

# Runs one target; its table line goes to $scratch/line-<target>, a failure's report to
# $scratch/fail-<target>.
run_target() {
    local t=$1
    local bin="$dir/fuzz/fuzz_$t"
    local work="$dir/fuzz-corpus/$t" crashes="$dir/fuzz-crashes/$t"
    mkdir -p "$work" "$crashes"
    local log="$dir/fuzz-$t.log"
    local args=(-max_total_time="$seconds" -timeout=10 -print_final_stats=1 -artifact_prefix="$crashes/")
    [ -n "${VANTREL_FUZZ_RUNS:-}" ] && args+=(-runs="$VANTREL_FUZZ_RUNS")
    local stamp="$scratch/stamp-$t"
    touch "$stamp"
    local start rc=0
    start=$(date +%s)
    "$bin" "${args[@]}" "$work" "fuzz/corpus/$t" >"$log" 2>&1 || rc=$?
    local took=$(($(date +%s) - start))
    local execs found
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    found=$(find "$crashes" -type f -newer "$stamp" | wc -l)
    printf '%-16s %14s %9s %8s\n' "$t" "${execs:-?}" "$took" "$found" >"$scratch/line-$t"
    if [ "$rc" -ne 0 ] || [ "$found" -ne 0 ]; then
        {
            echo "fuzz: $t failed (exit $rc); log: $log"
            grep -m1 -A12 -E "ERROR: |check failed|runtime error" "$log" || tail -20 "$log"
        } >"$scratch/fail-$t"
    fi
}

running=0
for t in "${targets[@]}"; do
    if [ "$running" -ge "$jobs" ]; then
        wait -n || true
        running=$((running - 1))
    fi
    run_target "$t" &
    running=$((running + 1))
done
wait

failed=0
printf '%-16s %14s %9s %8s\n' target executions seconds crashes
for t in "${targets[@]}"; do
    cat "$scratch/line-$t" 2>/dev/null || printf '%-16s %14s %9s %8s\n' "$t" '?' '?' '?'
    if [ -e "$scratch/fail-$t" ] || [ ! -e "$scratch/line-$t" ]; then
        failed=1
        cat "$scratch/fail-$t" >&2 2>/dev/null || echo "fuzz: $t did not report" >&2
    fi
done
exit $failed
