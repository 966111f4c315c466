#!/usr/bin/env bash
# Where the suite's processor time goes, after scripts/test: for each build,
# the seconds of processor time its build took (NAME.build-cost beside its
# folder, which scripts/test writes) and its cases took (tests/cost.tsv in
# its folder, which the harness adds a line to as each case ends:
# tests/lib.sh), user and system mode together; then the N costliest cases
# of every build. Seconds of processor time, not of the clock: the cores a
# suite needs are their sum over its time. Counts only what the runs waited
# for, so not the servers and agents that leave a case's processes
# (gpg-agent, wineserver), and a case's time only from its last run.
#
# usage: bench/suite_cost.sh [N]   (default 25)
set -euo pipefail
cd "$(dirname "$0")/.."
top=${1:-25}
# The builds scripts/test tests, and their folders (scripts/build-folder).
mapfile -t builds < <(scripts/test --builds)
declare -A folder=()
for name in "${builds[@]}"; do folder[$name]=$(scripts/build-folder "$name"); done
# cases_of NAME: the build's cases' times, or nothing where it has none yet.
cases_of() { cat "${folder[$1]}/tests/cost.tsv" 2>/dev/null || true; }

printf '%-16s %9s %9s\n' build build cases
for name in "${builds[@]}"; do
  cost=${folder[$name]}.build-cost
  [ -f "$cost" ] || continue
  # (The last line of each case: a rerun replaces the time of the one before.)
  cases_of "$name" | awk -v name="$name" -v built="$(cat "$cost")" '
    { last[$1] = $2 + $3 }
    END { split(built, b, " "); for (c in last) total += last[c]; printf "%-16s %9.1f %9.1f\n", name, b[1] + b[2], total }'
done | sort -k 3 -rn | awk '{ print; built += $2; cases += $3 } END { printf "%-16s %9.1f %9.1f\n", "all", built, cases }'
echo
echo "the $top costliest cases:"
for name in "${builds[@]}"; do
  cases_of "$name" | awk -v build="$name" '{ last[$1] = $2 + $3 } END { for (c in last) printf "%9.1f  %s %s\n", last[c], build, c }'
done | sort -rn | head -n "$top"
