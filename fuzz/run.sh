#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer and UBSan in a build folder of their
# own and runs each for a while on its seed corpus, one target after the other.
#   fuzz/run.sh [seconds per target, default 30] [target names, default all]
#   VANTREL_FUZZ_BUILD=dir     build folder (default build-fuzz)
#   VANTREL_FUZZ_RUNS=n        stop each target after n executions instead (seconds then only bound it)
# New inputs go to <build>/fuzz-corpus/<target>/, anything that breaks a target to
# <build>/fuzz-crashes/<target>/ (reproduce with: <build>/fuzz/fuzz_<target> <file>). Prints
# executions, time and crashes per target; fails when any target crashed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-fuzz.sh
seconds=${1:-30}
[ $# -gt 0 ] && shift
dir=${VANTREL_FUZZ_BUILD:-build-fuzz}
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
failed=0
printf '%-16s %14s %9s %8s\n' target executions seconds crashes
for t in "${targets[@]}"; do
    bin="$dir/fuzz/fuzz_$t"
    work="$dir/fuzz-corpus/$t" crashes="$dir/fuzz-crashes/$t"
    mkdir -p "$work" "$crashes"
    log="$dir/fuzz-$t.log"
    args=(-max_total_time="$seconds" -timeout=10 -print_final_stats=1 -artifact_prefix="$crashes/")
    [ -n "${VANTREL_FUZZ_RUNS:-}" ] && args+=(-runs="$VANTREL_FUZZ_RUNS")
    stamp="$scratch/stamp-$t"
    touch "$stamp"
    start=$(date +%s)
    rc=0
    "$bin" "${args[@]}" "$work" "fuzz/corpus/$t" >"$log" 2>&1 || rc=$?
    took=$(($(date +%s) - start))
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    found=$(find "$crashes" -type f -newer "$stamp" | wc -l)
    printf '%-16s %14s %9s %8s\n' "$t" "${execs:-?}" "$took" "$found"
    if [ "$rc" -ne 0 ] || [ "$found" -ne 0 ]; then
        failed=1
        echo "fuzz: $t failed (exit $rc); log: $log" >&2
        grep -m1 -A12 -E "ERROR: |check failed|runtime error" "$log" >&2 || tail -20 "$log" >&2
    fi
done
exit $failed
