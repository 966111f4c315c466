#!/usr/bin/env bash
# The harness of the end-to-end scripts, which run a program and compare what
# it wrote on standard output and standard error, and its exit status, with
# what it must write. A script sources this, defines one function `case_NAME`
# per case, says what a case needs beyond the defaults with `properties`, and
# ends with `run_case "$@"`. Every script so takes the same arguments:
#
#   SCRIPT --list     its cases, one a line, with their properties
#   SCRIPT --tests KIND [TRAIT...]
#                     the CTest tests of its cases that a build of the kind
#                     runs, with their test properties (list_tests; CMake
#                     registers each, see cmake/script_cases.cmake)
#   SCRIPT --build DIR [--static] CASE
#                     runs CASE against the build folder DIR: its programs, in
#                     a cross build each through a script that runs it under
#                     the build's emulator (qemu, or wine for Windows); with
#                     --static, against the statically linked program
#
# This file lists and runs the cases, each in a work folder and home of its
# own; what every case may call is in lib/ beside it and sourced here:
# running commands (runs.sh), the checks of a run (checks.sh) and texts
# (text.sh). What belongs to a subject is in lib/ too, sourced by the
# scripts that use it alone: the program under test (program.sh, with
# reading the files a build makes, built_files.sh), the transcript's writes
# (transcript.sh), rpm (rpm.sh), throwaway keys (signing.sh), the release
# (release.sh), serving it (serving.sh) and its repositories' faults
# (repository.sh). What a case knows of the build, the facts, comes from
# DIR/tests/facts.sh, which tests/CMakeLists.txt writes and where it says
# what each fact is (the release's facts, from cmake/release_targets.cmake,
# say it there).
set -u

# A case's work folder is in the build folder it runs against, from the
# first line (tests/cases/ of it), so that a case killed at its limit leaves
# nothing outside the build; listing the cases needs none.
work=
for ((arg = 1; arg < $#; arg++)); do
  if [ "${!arg}" == --build ]; then
    next=$((arg + 1))
    mkdir -p "${!next}/tests/cases" && work=$(mktemp -d "$(cd "${!next}" && pwd)/tests/cases/case.XXXXXX") ||
      { echo "FAIL: no work folder in ${!next}/tests/cases" >&2; exit 1; }
  fi
done
unset arg next
# What a case has started to be ended as it ends, however it ends: the
# commands it gave at_end, in turn; then the processor time it took, its
# own and its runs', added to the build's tests/cost.tsv (record_cost), and
# its work folder removed, without leaving its filesystem (a root a case
# made may still have one mounted).
ending=()
at_end() { ending+=("$*"); }
end_case() {
  local exit_status=$? command
  for command in "${ending[@]}"; do eval "$command"; done
  record_cost "$exit_status"
  [ -z "$work" ] || rm -rf --one-file-system "$work"
}
trap end_case EXIT

# record_cost STATUS: a line of the build's tests/cost.tsv for the case that
# ran (none for a listing): its name as CTest's test, the seconds of processor time its
# script and every process it waited for took, in user and system mode, and
# its exit status, with tabs between them. (Servers and agents that left
# their case's processes, gpg-agent and wineserver, are not counted.)
case_name=
record_cost() {
  [ -n "$case_name" ] || return 0
  local stat fields
  # (The script's own ticks and its waited-for children's, as the kernel
  # counts them: fields 14 to 17, after the command's name in brackets.)
  read -r stat </proc/$$/stat
  read -r -a fields <<<"${stat##*) }"
  awk -v name="$case_name" -v status="$1" -v hz="$(getconf CLK_TCK)" -v f="${fields[*]:11:4}" '
    BEGIN { split(f, t, " "); printf "%s\t%.2f\t%.2f\t%s\n", name, (t[1] + t[3]) / hz, (t[2] + t[4]) / hz, status }' \
    >>"$build_dir/tests/cost.tsv"
}
# What the tools a case runs leave in their temporary folder goes with it.
[ -z "$work" ] || export TMPDIR=$work
# The script's own standard error, for failures and notes that the runs'
# redirections must not catch.
exec {notes}>&2

lib=$(dirname "${BASH_SOURCE[0]}")/lib
# shellcheck source=tests/lib/text.sh
source "$lib/text.sh"
# shellcheck source=tests/lib/runs.sh
source "$lib/runs.sh"
# shellcheck source=tests/lib/checks.sh
source "$lib/checks.sh"

# What a subject's helper does as a case enters its build (rpm.sh's
# settings, program.sh's commands): commands, run in turn after
# enter_build_home; and as it ends well, before it says so (program.sh's
# emulated runs): `leaving`.
entering=()
leaving=()

# --- Cases --------------------------------------------------------------------

# What a case needs beyond the defaults: `properties NAME WORD...`, in words of
# these kinds, read here alone (for_each_case; CMake registers the tests that
# --tests prints, with the test properties the words make):
#   on=KIND,...       the builds it runs in: host (a Linux build for this
#                     machine), cross (a Linux build for another one), linux
#                     (both) or windows; default linux
#   plain             only in a build without the sanitizers
#   optimised         only in an optimised build (not Debug)
#   uncounted         not in a coverage build: its runs keep from the program
#                     what gcov needs to write its counts as the program ends
#                     (the heap, room in files)
#   timeout=SECONDS   its time limit, if not the test presets' 600 s
#   cores             runs several processes at once (builds, linters): CTest
#                     counts it as taking case_cores's cores (or all its
#                     parallel level, where that is less), and the case's
#                     `jobs` and CMAKE_BUILD_PARALLEL_LEVEL say that many; any
#                     other case has one core, and `jobs` is 1
#   params=A,B,...    a case for each, NAME.A, NAME.B, ..., handed A, B, ...
#   sets=FIXTURE      runs before the cases that need it, and as soon as it
#                     can (CTest's COST: first of the cases that can start)
#   needs=FIXTURE     runs after the case that sets it, and not if it failed
#   lock=RESOURCE     never at the same time as another case locking it, and
#                     before the cases that lock nothing and set no fixture
#                     (so that the cases waiting for the resource wait the
#                     least)
#   static            also run against the statically linked program, as
#                     static_SCRIPT.NAME, on host and cross
# {} in a word stands for the param. In a cross build every other case needs
# the fixture `emulation`.
declare -A case_properties=()
# The cores a `cores` case takes at most: half the machine's, and four at
# most. Its builds and linters gain little from more (a few files at a
# time), and the other cores go to other cases through the case's serial
# parts, which would otherwise hold every core of a small machine idle (on
# two, such cases held both for twice the time they kept one busy).
case_cores() {
  local half=$(($(nproc) / 2))
  echo $((half < 1 ? 1 : half > 4 ? 4 : half))
}
# The COST a case that sets a fixture, and one that takes a lock, is given:
# more than any case's seconds, which CTest takes as the cost of the others.
setting_cost=1000000 locking_cost=100000
properties() {
  local name=$1
  shift
  case_properties[$name]="$*"
}

# The CTest label of the script's cases (lint, install, compiler, scripts and
# windows have their own), and where they run unless their properties say
# otherwise.
suite_label=e2e
default_on=linux

# read_properties FUNCTION: reads the properties of the case FUNCTION into
# `on` and `params` and the others, as they stand, into `words`; fails on a
# property no case can have.
read_properties() {
  local word all=()
  read -r -a all <<<"${case_properties[$1]-}"
  on=$default_on params='' words=()
  for word in ${all[@]+"${all[@]}"}; do
    case $word in
      on=*) on=${word#on=} ;;
      params=*) params=${word#params=} ;;
      plain | optimised | uncounted | cores | static | timeout=* | sets=* | needs=* | lock=*)
        words+=("$word") ;;
      *) fail "$1: no such property: $word" ;;
    esac
  done
}

# for_each_case COMMAND: runs COMMAND once for each case of the script (each
# param of a case with params=), with these set: `name`, the case's name
# (NAME, or NAME.PARAM); `kinds`, the builds it runs in (host cross windows);
# `words`, its other properties, {} made the param.
for_each_case() {
  local function item params param on
  for name in "${!case_properties[@]}"; do
    declare -F "case_$name" >/dev/null || fail "properties for no case: $name"
  done
  for function in $(declare -F | sed -n 's/^declare -f case_//p'); do
    read_properties "$function"
    kinds=()
    for item in ${on//,/ }; do
      case $item in
        linux) kinds+=(host cross) ;;
        host | cross | windows) kinds+=("$item") ;;
        *) fail "$function: no such kind of build: $item" ;;
      esac
    done
    local -a instances=("") template=(${words[@]+"${words[@]}"})
    [ -z "$params" ] || read -r -a instances <<<"${params//,/ }"
    for param in "${instances[@]}"; do
      name=$function${param:+.$param}
      words=(${template[@]+"${template[@]//\{\}/$param}"})
      "$1"
    done
  done
}

# Prints every case of the script, NAME and its properties, one a line, with
# the builds it runs in spelled out: "deb.amd64 on=host plain needs=release".
list_cases() {
  local name kinds words
  print_case() {
    local line=("$name" "on=$(IFS=,; echo "${kinds[*]}")" ${words[@]+"${words[@]}"})
    echo "${line[*]}"
  }
  for_each_case print_case
}

# Prints a line for each CTest test that a build of the kind $1 (host, cross
# or windows) runs, whose traits follow (sanitized, debug, coverage, static:
# it has a statically linked program): the test's name, the arguments that
# run its case after --build DIR, and its test properties as PROPERTY=VALUE,
# a list's items separated by commas. A case CASE of NAME_test.sh is the test
# NAME.CASE; with `static`, where the build has a static program, also
# static_NAME.CASE against it (--static). In a cross build every case but
# the one that sets the fixture `emulation` needs it.
list_tests() {
  local kind=$1 suite name kinds words
  shift
  suite=$(basename "$0" _test.sh)
  local -A trait=()
  local item
  for item in "$@"; do trait[$item]=1; done
  test_lines() {
    [[ " ${kinds[*]} " == *" $kind "* ]] || return 0
    local word setup='' required='' programs=(dynamic) properties=("LABELS=$suite_label") cost=0
    for word in ${words[@]+"${words[@]}"}; do
      case $word in
        plain) [ -z "${trait[sanitized]-}" ] || return 0 ;;
        optimised) [ -z "${trait[debug]-}" ] || return 0 ;;
        uncounted) [ -z "${trait[coverage]-}" ] || return 0 ;;
        static) [ -z "${trait[static]-}" ] || programs+=(static) ;;
        # (CTest gives a test asking more slots than its parallel level all of them.)
        cores) properties+=("PROCESSORS=$(case_cores)") ;;
        timeout=*) properties+=("TIMEOUT=${word#*=}") ;;
        sets=*) setup=${word#*=}; properties+=("FIXTURES_SETUP=$setup") cost=$setting_cost ;;
        needs=*) required=${word#*=} ;;
        lock=*) properties+=("RESOURCE_LOCK=${word#*=}") cost=$((cost > locking_cost ? cost : locking_cost)) ;;
      esac
    done
    if [ "$kind" != host ] && [[ ",$setup," != *,emulation,* ]]; then required+=${required:+,}emulation; fi
    [ -z "$required" ] || properties+=("FIXTURES_REQUIRED=$required")
    [ "$cost" -eq 0 ] || properties+=("COST=$cost")
    local program
    for program in "${programs[@]}"; do
      if [ "$program" == static ]; then
        echo "static_$suite.$name --static $name ${properties[*]}"
      else
        echo "$suite.$name $name ${properties[*]}"
      fi
    done
  }
  for_each_case test_lines
}

# Reads the facts of the build folder $1.
read_facts() {
  [ -f "$1/tests/facts.sh" ] ||
    fail "$1/tests/facts.sh is missing: not a configured build folder with tests"
  # shellcheck source=tests/facts.sh  # in the build folder (lint: shellcheck -P)
  source "$1/tests/facts.sh"
}

# Every tool a case runs keeps what it keeps in its home (lintian's spelling
# dictionary, rpm's settings) in the case's own, in its work folder, never in
# the user's nor another case's; then what the subjects' helpers need of it
# (`entering`).
enter_build_home() {
  export HOME=$work/home
  unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME XDG_RUNTIME_DIR
  mkdir -p "$HOME"
  local command
  for command in ${entering[@]+"${entering[@]}"}; do "$command"; done
}

# Sets `jobs`, the processes the case $1 may run at once: the cores CTest
# counts it as taking (see `properties`), and so the builds it starts.
set_jobs() {
  local on params words
  read_properties "$1"
  jobs=1
  if [[ " ${words[*]} " == *" cores "* ]]; then
    local most
    jobs=$(ctest_jobs) most=$(case_cores)
    [ "$jobs" -le "$most" ] || jobs=$most
  fi
  export CMAKE_BUILD_PARALLEL_LEVEL=$jobs
}

# The tests CTest runs at once, and so the cores it gives a case that asks
# for all of them: its -j N (--parallel N), else CTEST_PARALLEL_LEVEL, as
# CTest reads them, where CTest runs the case; else every core (one test at a
# time, or no CTest at all).
ctest_jobs() {
  local arguments=() i level=${CTEST_PARALLEL_LEVEL-}
  mapfile -d '' -t arguments 2>/dev/null <"/proc/$PPID/cmdline"
  if [ ${#arguments[@]} -gt 0 ] && [ "${arguments[0]##*/}" == ctest ]; then
    for ((i = 1; i < ${#arguments[@]}; i++)); do
      case ${arguments[i]} in
        -j | --parallel) level=${arguments[i + 1]-} ;;
        -j[0-9]*) level=${arguments[i]#-j} ;;
        --parallel=*) level=${arguments[i]#*=} ;;
      esac
    done
  fi
  [[ $level =~ ^[1-9][0-9]*$ ]] || level=$(nproc)
  echo "$level"
}

# usage: run_case --list | run_case --tests KIND [TRAIT...] |
#        run_case --build DIR [--static] CASE
run_case() {
  local build_folder=''
  # (Whether the case runs against the statically linked program: read by
  # the subjects' helpers as it enters its build.)
  static=
  while [ $# -gt 0 ]; do
    case $1 in
      --list) list_cases; exit 0 ;;
      --tests) shift; list_tests "$@"; exit 0 ;;
      --build) build_folder=${2-}; shift 2 || break ;;
      --static) static=1; shift ;;
      *) break ;;
    esac
  done
  [ $# -eq 1 ] && [ -n "$build_folder" ] ||
    fail "usage: $0 --list | $0 --build DIR [--static] CASE"
  local name=$1 function=${1%%.*} param=
  case_name=${static:+static_}$(basename "$0" _test.sh).$name
  [[ $name != *.* ]] || param=${name#*.}
  declare -F "case_$function" >/dev/null || fail "no such case: $function"
  read_facts "$build_folder"
  enter_build_home
  set_jobs "$function"
  "case_$function" ${param:+"$param"}
  local command
  for command in ${leaving[@]+"${leaving[@]}"}; do "$command"; done
  echo "ok: $name"
}
