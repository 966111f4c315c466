#!/usr/bin/env bash
# Where the suite's processor time goes, after scripts/test: for each build,
# the seconds of processor time its build took (build/NAME.build-cost, which
# scripts/test writes) and its cases took (BUILD/tests/cost.tsv, which the
# harness adds a line to as each case ends: tests/lib.sh), user and system
# mode together; then the N costliest cases of every build. Seconds of
# processor time, not of the clock: the cores a suite needs are their sum
# over its time. Counts only what the runs waited for, so not the servers
# and agents that leave a case's processes (gpg-agent, wineserver), and a
# case's time only from its last run.
#
# usage: bench/suite_cost.sh [N]   (default 25)
set -euo pipefail
cd "$(dirname "$0")/.."
top=${1:-25}
printf '%-16s %9s %9s\n' build build cases
shopt -s nullglob
for cost in build/*.build-cost; do
  name=$(basename "$cost" .build-cost)
  cases=build/$name/tests/cost.tsv
  [ -f "$cases" ] || cases=/dev/null
  # (The last line of each case: a rerun replaces the time of the one before.)
  awk -v name="$name" -v built="$(cat "$cost")" '
    { last[$1] = $2 + $3 }
    END { split(built, b, " "); for (c in last) total += last[c]; printf "%-16s %9.1f %9.1f\n", name, b[1] + b[2], total }' "$cases"
done | sort -k 3 -rn | awk '{ print; built += $2; cases += $3 } END { printf "%-16s %9.1f %9.1f\n", "all", built, cases }'
echo
echo "the $top costliest cases:"
for cases in build/*/tests/cost.tsv; do
  awk -v build="$(basename "$(dirname "$(dirname "$cases")")")" '{ last[$1] = $2 + $3 } END { for (c in last) printf "%9.1f  %s %s\n", last[c], build, c }' "$cases"
done | sort -rn | head -n "$top"
