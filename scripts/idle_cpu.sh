#!/usr/bin/env bash
# Idle cost of the program: starts it on the demo bench (the bench driver library beside it), lets it
# settle, then measures for a number of seconds how much processor time it uses while it just polls
# the demo units, and how often its threads are woken.
#
#   scripts/idle_cpu.sh [program] [seconds]
#
# program: default build/demo/vantrel (the demo folder holds libftd2xx.so, devices.bench and QDX.DAT);
# seconds: default 20. Runs on the offscreen platform unless IDLE_CPU_XVFB=1 (then under xvfb-run).
# IDLE_CPU_SETTLE=seconds of start-up left out of the measurement (default 3).
#
# Prints the processor time as percent of one core (user + system time from /proc/<pid>/stat) and the
# context switches per second summed over the program's threads. Exit code 1 when the program ends
# before the measurement is over (another instance running, the driver library missing, ...).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
program="${1:-$here/build/demo/vantrel}"
seconds="${2:-20}"
settle="${IDLE_CPU_SETTLE:-3}"

if [ ! -x "$program" ]; then
    echo "idle_cpu: no program at $program (build it first: cmake --build build --target vantrel ftd2xx_bench)" >&2
    exit 1
fi

log="$(mktemp)"
cleanup() {
    if [ -n "${pid:-}" ] && kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -f "$log"
}
trap cleanup EXIT

if [ "${IDLE_CPU_XVFB:-0}" = 1 ]; then
    # xvfb-run's own process is not the program: find the program among its children.
    xvfb-run -a "$program" >"$log" 2>&1 &
    runner=$!
    pid=""
    for _ in $(seq 50); do
        pid="$(pgrep -P "$runner" -f "$program" || true)"
        [ -z "$pid" ] && pid="$(pgrep -f "^$program" | head -n 1 || true)"
        [ -n "$pid" ] && break
        sleep 0.1
    done
    if [ -z "$pid" ]; then
        echo "idle_cpu: the program did not start under xvfb-run" >&2
        cat "$log" >&2
        exit 1
    fi
else
    QT_QPA_PLATFORM=offscreen "$program" >"$log" 2>&1 &
    pid=$!
fi

alive() { kill -0 "$pid" 2>/dev/null && [ -r "/proc/$pid/stat" ]; }

# user + system time of the whole process, in clock ticks (fields 14 and 15 of /proc/<pid>/stat; the
# command name in field 2 may hold spaces, so count from after its closing parenthesis).
ticks() {
    local rest
    rest="$(sed 's/^.*) //' "/proc/$pid/stat")"
    set -- $rest
    echo $(( ${12} + ${13} ))
}

# Voluntary and involuntary context switches of every thread of the process.
switches() {
    local total=0 f n
    for f in /proc/"$pid"/task/*/status; do
        n="$(awk '/^(voluntary|nonvoluntary)_ctxt_switches:/ { s += $2 } END { print s + 0 }' "$f" 2>/dev/null || echo 0)"
        total=$(( total + n ))
    done
    echo "$total"
}

sleep "$settle"
if ! alive; then
    echo "idle_cpu: the program ended during start-up:" >&2
    cat "$log" >&2
    exit 1
fi

hz="$(getconf CLK_TCK)"
t0="$(ticks)"
s0="$(switches)"
start_ns="$(date +%s%N)"
sleep "$seconds"
if ! alive; then
    echo "idle_cpu: the program ended during the measurement:" >&2
    cat "$log" >&2
    exit 1
fi
t1="$(ticks)"
s1="$(switches)"
end_ns="$(date +%s%N)"
threads="$(ls /proc/"$pid"/task | wc -l)"

awk -v t="$(( t1 - t0 ))" -v hz="$hz" -v ns="$(( end_ns - start_ns ))" -v sw="$(( s1 - s0 ))" \
    -v threads="$threads" -v prog="$program" -v settle="$settle" 'BEGIN {
        secs = ns / 1e9
        printf "program:          %s\n", prog
        printf "measured:         %.1f s after %s s of start-up, %d threads\n", secs, settle, threads
        printf "cpu time:         %.2f s (%d ticks of 1/%d s)\n", t / hz, t, hz
        printf "cpu:              %.2f %% of one core\n", 100 * t / hz / secs
        printf "context switches: %.0f per second\n", sw / secs
    }'
