#!/usr/bin/env bash
# Counts the instructions of a whole run of queue-selftest and of the minimal C
# reference program (valgrind's callgrind: the same count on every run, however
# busy the machine) and fails when the program costs more than `budget` times
# the reference.
#
# usage: bench/measure.sh [BUILD_DIR]    (default: build/default, built first)
set -euo pipefail
# The most the program may cost, as a multiple of the reference.
budget=1.120
cd "$(dirname "$0")/.."
build=${1:-build/default}
if [ $# -eq 0 ]; then
  cmake --preset default >/dev/null
  cmake --build --preset default --target queue-selftest bench_reference >/dev/null
fi
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

instructions() {
  env -i "$(command -v valgrind)" --tool=callgrind --callgrind-out-file="$work/out" "$1" \
    >/dev/null 2>"$work/log" || { cat "$work/log" >&2; exit 2; }
  sed -n 's/^summary: //p' "$work/out"
}

program=$(instructions "$build/queue-selftest")
reference=$(instructions "$build/bench/bench_reference")
ratio=$(awk -v p="$program" -v r="$reference" 'BEGIN { printf "%.3f", p / r }')
printf 'queue-selftest   %9d instructions\n' "$program"
printf 'reference (C)    %9d instructions\n' "$reference"
printf 'ratio            %9s (budget %s)\n' "$ratio" "$budget"
awk -v p="$program" -v r="$reference" -v b="$budget" 'BEGIN { exit !(p <= b * r) }' ||
  { echo "queue-selftest costs more than $budget times the reference" >&2; exit 1; }
