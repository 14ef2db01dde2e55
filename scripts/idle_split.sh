#!/usr/bin/env bash
# Where the idle program's processor work goes: runs it on the demo bench under callgrind, leaves the
# start-up out, counts the instructions of a stretch of idle polling, and prints each object's share
# (the bench driver library beside the program, which emulates the units' pins, against the program
# and the toolkit). Needs valgrind; the program runs about fifty times slower under it, so the stretch
# holds fewer polling cycles than the same wall time would, but the shares are those of a cycle.
#
#   scripts/idle_split.sh [program] [seconds]
#
# program: default build/demo/vantrel; seconds: default 40 of idle polling after 25 of start-up.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
program="$(realpath "${1:-$here/build/demo/vantrel}")"
seconds="${2:-40}"
command -v valgrind >/dev/null || { echo "idle_split: valgrind is not installed" >&2; exit 1; }
[ -x "$program" ] || { echo "idle_split: no program at $program" >&2; exit 1; }

work="$(mktemp -d)"
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/home"
HOME="$work/home" QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" \
    valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$work/out" "$program" \
    >"$work/log" 2>&1 &
pid=$!
sleep 25
callgrind_control -i on "$pid" >/dev/null 2>&1
sleep "$seconds"
callgrind_control -d "$pid" >/dev/null 2>&1
for _ in $(seq 50); do
    dump="$(ls "$work"/out.* 2>/dev/null | head -1 || true)"
    [ -n "$dump" ] && [ -s "$dump" ] && break
    sleep 0.2
done
[ -n "$dump" ] || { echo "idle_split: callgrind wrote no profile (see $work/log)" >&2; cat "$work/log" >&2; exit 1; }
python3 - "$dump" <<'PY'
import collections, re, sys
path = sys.argv[1]
names = {}
with open(path) as f:
    for line in f:
        m = re.match(r'^c?ob=\((\d+)\) (.+)$', line.rstrip('\n'))
        if m:
            names[m.group(1)] = m.group(2)
totals = collections.Counter()
current = None
skip = False
with open(path) as f:
    for line in f:
        line = line.rstrip('\n')
        m = re.match(r'^ob=\((\d+)\)', line)
        if m:
            current = names.get(m.group(1), m.group(1))
            continue
        if line.startswith('calls='):
            skip = True  # the next cost line is a call's inclusive cost, not this function's own
            continue
        if line and (line[0].isdigit() or line[0] in '+-*'):
            if skip:
                skip = False
                continue
            parts = line.split()
            if len(parts) >= 2 and parts[1].isdigit():
                totals[current] += int(parts[1])
whole = sum(totals.values()) or 1
for name, count in totals.most_common(8):
    print(f"{count / whole * 100:6.2f} %  {name}")
PY
