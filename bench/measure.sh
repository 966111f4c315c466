#!/usr/bin/env bash
# Counts the instructions of a whole run of queue-selftest and of the minimal C
# reference program (valgrind's callgrind: the same count on every run, however
# busy the machine), each linked as the release links it: dynamically, and
# statically. Fails when a program costs more than its budget times the
# reference linked the same way. Both run with an empty environment: the
# loader's start-up grows by about 500 instructions with every variable.
#
# Where the instructions go. Most of a dynamic run is the loader, which binds
# eight more C library symbols for the program than for the reference (the
# case hardening.c_library_names holds the program to its list), at about
# 600 each. The program's own work is about 9,500: the two removals
# walking the list (3,000), integers formatted into their field (2,400), the 70
# writes through the funnel, the appends, the heap calls and the two ignored
# signals. Link-time optimisation saves about 4,400. A static run has no loader
# but relocates itself, which grows with the code linked in (stdio's streams
# for setvbuf, signal, exit). Nothing of the C++ runtime is linked: throwing
# C++ exceptions cost 1.24 times the reference, and 14.4 with the runtime
# loaded as shared libraries; and one call that may throw, left in the code
# though never taken (string_view's substr), links the runtime's exception
# machinery into the static program, whose every start then relocates it too
# (1,740 relocations rather than 1,332): 58,251 instructions rather than
# 52,590.
#
# usage: bench/measure.sh [BUILD_DIR]    (default: the default build's folder,
#                                         scripts/build-folder default, built first)
set -euo pipefail
# The most each program may cost, as a multiple of its reference.
budget=1.120
budget_static=1.180
cd "$(dirname "$0")/.."
build=${1:-$(scripts/build-folder default)}
if [ $# -eq 0 ]; then
  cmake --preset default >/dev/null
  cmake --build --preset default --target queue-selftest queue-selftest-static \
    bench_reference bench_reference_static >/dev/null
fi
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

instructions() {
  env -i "$(command -v valgrind)" --tool=callgrind --callgrind-out-file="$work/out" "$1" \
    >/dev/null 2>"$work/log" || { cat "$work/log" >&2; exit 2; }
  sed -n 's/^summary: //p' "$work/out"
}

# Measures the program $1 against the reference $2 within the budget $3, and
# says so under the heading $4.
measure() {
  local program reference ratio
  program=$(instructions "$build/$1")
  reference=$(instructions "$build/bench/$2")
  ratio=$(awk -v p="$program" -v r="$reference" 'BEGIN { printf "%.3f", p / r }')
  echo "$4:"
  printf '  queue-selftest   %9d instructions\n' "$program"
  printf '  reference (C)    %9d instructions\n' "$reference"
  printf '  ratio            %9s (budget %s)\n' "$ratio" "$3"
  awk -v p="$program" -v r="$reference" -v b="$3" 'BEGIN { exit !(p <= b * r) }' ||
    { echo "$1 costs more than $3 times the reference" >&2; exit 1; }
}

measure queue-selftest bench_reference "$budget" "linked dynamically"
measure queue-selftest-static bench_reference_static "$budget_static" "linked statically"
