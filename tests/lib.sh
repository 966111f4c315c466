#!/usr/bin/env bash
# Helpers for the end-to-end scripts, which run a program and compare what it
# wrote on standard output and standard error, and its exit status, with what
# it must write. A script sources this, defines one function `case_NAME` per
# case, says what a case needs beyond the defaults with `properties`, and ends
# with `run_case "$@"`. Every script so takes the same arguments:
#
#   SCRIPT --list     its cases, one a line, with their properties (CMake
#                     registers a test for each, see cmake/script_cases.cmake)
#   SCRIPT --build DIR [--static] CASE
#                     runs CASE against the build folder DIR: its programs, in
#                     a cross build each through a script that runs it under
#                     the build's emulator (qemu, or wine for Windows); with
#                     --static, against the statically linked program
#
# What a case needs of the build (its programs, the transcript, the folders)
# comes from DIR/tests/facts.sh, which tests/CMakeLists.txt writes.
set -u

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# What the tools a case runs leave in their temporary folder goes with it.
export TMPDIR=$work
out=$work/stdout
err=$work/stderr
status=0
# Set once a case has run a command through run_status: a failure then shows
# that run's status and standard error.
ran=
# The script's own standard error, for failures and notes that the runs'
# redirections must not catch.
exec {notes}>&2

# What a case is doing when it checks, set by cases that check the same things
# in many runs; every failure names it.
context=

# The text $1 with every control character written as an escape (\r, \n, \t,
# \\, \xNN), so that a CR is as visible as any letter.
escaped() {
  local text=${1//\\/\\\\} character code
  text=${text//$'\r'/\\r}
  text=${text//$'\n'/\\n}
  text=${text//$'\t'/\\t}
  while [[ $text =~ [[:cntrl:]] ]]; do
    character=${BASH_REMATCH[0]}
    printf -v code '\\x%02x' "'$character"
    text=${text//"$character"/$code}
  done
  printf '%s' "$text"
}

# Where the text $2 first differs from the expected $1, escaped: "at offset N
# of M bytes: expected '...', got '...'", a few bytes before it included.
first_difference() {
  local expected=$1 actual=$2 at=0 from
  while [ "$at" -lt "${#expected}" ] && [ "${expected:at:1}" == "${actual:at:1}" ]; do
    at=$((at + 1))
  done
  from=$((at < 10 ? 0 : at - 10))
  printf "at offset %d of %d bytes: expected '%s', got '%s'" "$at" "${#actual}" \
    "$(escaped "${expected:from:40}")" "$(escaped "${actual:from:40}")"
}

# Fails the case with the message: on the script's own standard error, even
# from inside a run whose streams go elsewhere.
fail() {
  echo "FAIL: ${context:+$context: }$*" >&"$notes"
  if [ -n "$ran" ]; then
    local text
    read_whole text "$err"
    echo "  the last run: exit status $status, stderr '$(escaped "${text:0:400}")'" >&"$notes"
  fi
  exit 1
}

# Skips the case with the reason (CTest counts status 77 as skipped), or fails
# it where nothing may be skipped (QUEUE_SELFTEST_NO_SKIPS=1, as in CI).
skip() {
  [ "${QUEUE_SELFTEST_NO_SKIPS:-0}" != 1 ] || fail "cannot run: $*"
  echo "SKIP: $*"
  exit 77
}

# Skips the case unless `tool` is on PATH.
require_tool() {
  command -v "$1" >/dev/null || skip "$1 is not installed"
}

# --- Running ------------------------------------------------------------------

# Runs the command (arguments after the first) under strace, writing the trace
# of its write calls to the file $1; then as capture.
capture_writes() {
  local tracer
  traced "$1"
  shift
  capture "${tracer[@]}" "$@"
}

# Sets `tracer` to the command that runs the command after it under strace,
# writing the trace of its write calls to the file $1. LeakSanitizer cannot
# work under a tracer, so it is off: a sanitizer build leaves its leak check
# to the untraced runs.
traced() {
  tracer=(env ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" strace -qq -e trace=write -o "$1")
}

# Prints, from the strace file $1, each write to standard output as the count
# of bytes it was given and what it returned, all on one line: "46 46 11 -1".
stdout_writes() {
  local writes
  mapfile -t writes < <(sed -n 's/^write(1, .*, \([0-9]*\)) *= \(-\{0,1\}[0-9]*\).*/\1 \2/p' "$1")
  echo "${writes[*]}"
}

# The build's programs that the case ran under the emulator, which run_case
# shows when the case ends.
declare -A emulated_ran=()

# Every run has a time limit of its own, of run_limit seconds, so that a
# program that spins fails its case by name, and not at the end of the case's
# own limit. The limit is for a hang: a run takes a few seconds at most, even
# emulated and traced on a machine whose every core is busy. A run that needs longer says so: `run_limit=300 capture ...`.
run_limit=120

# Runs the command and keeps its status; the caller redirects its streams.
# Every run of a case goes through here, which notes the build's emulation
# scripts among its words, and fails the case when the run is not over within
# run_limit seconds.
run_status() {
  local word
  for word in "$@"; do
    if [ -n "$word" ] && [ -n "${program_file[$word]-}" ]; then emulated_ran[$word]=1; fi
  done
  ran=1
  limited_run "$@"
}

# Runs the command for run_limit seconds at most, and keeps its status. Past
# that, timeout(1) ends it and everything it started (with SIGTERM, and SIGKILL
# 5 s later), and the case fails.
limited_run() {
  local started=$SECONDS
  status=0
  timeout -k 5 "$run_limit" "$@" {notes}>&- || status=$?
  if { [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; } && [ $((SECONDS - started)) -ge $((run_limit - 1)) ]; then
    fail "the run did not end within $run_limit s: $*"
  fi
}

# Runs the command with standard output and standard error into $out and $err
# (unless the command redirects them itself) and keeps its status.
capture() {
  run_status "$@" >"$out" 2>"$err"
}

# Sets the variable named $1 to the whole content of the file $2 (empty if
# there is none), final line ends included, without a process of its own.
read_whole() {
  local whole_text=
  [ ! -e "$2" ] || IFS= read -r -d '' whole_text <"$2" || true
  printf -v "$1" '%s' "$whole_text"
}

# --- Checking -----------------------------------------------------------------

expect_status() {
  [ "$status" -eq "$1" ] || fail "exit status $status, expected $1"
}

expect_stdout() {
  local text
  read_whole text "$out"
  [ "$text" == "$1" ] || fail "stdout differs $(first_difference "$1" "$text")"
}

expect_stderr() {
  local text
  read_whole text "$err"
  [ "$text" == "$1" ] || fail "stderr differs $(first_difference "$1" "$text")"
}

# A clean run of the program: the transcript on standard output, nothing on
# standard error, status 0.
expect_transcript() {
  expect_status 0
  expect_stdout "$expected_transcript"
  expect_stderr ""
}

# The report of a refused write to standard output; its message names the
# place in the console module's source that saw the refusal. Its line ends are
# the target's ($eol), or $1.
expect_device_error_report() {
  local line_end=${1-$eol} text
  local pattern="^${line_end}raised CONSOLE\\.DEVICE_ERROR : console\\.cpp:[1-9][0-9]*${line_end}\$"
  read_whole text "$err"
  [[ "$text" =~ $pattern ]] || fail "stderr is '$(escaped "$text")', expected a device error report"
}

# Fails unless the ELF file $1, whose headers readelf shows as $2 (program
# headers and dynamic section), names no loader and no library: a statically
# linked program.
expect_self_contained() {
  ! grep -q '^ *INTERP ' <<<"$2" || fail "$1 names a loader"
  ! grep -q '(NEEDED)' <<<"$2" || fail "$1 needs a library: $(grep '(NEEDED)' <<<"$2")"
}

# What an install and the Debian package hold, under their prefix.
# shellcheck disable=SC2034  # for install_test.sh and release_test.sh
installed_files=(bin/queue-selftest share/doc/queue-selftest/changelog.gz
                 share/doc/queue-selftest/copyright share/man/man1/queue-selftest.1.gz)

# The machine the built file $1 is for, as its reader names it: readelf for an
# ELF file ("IBM S/390"), objdump for a Windows one ("i386:x86-64").
machine_of() {
  if [ "$system" == Windows ]; then
    objdump -f "$1" | sed -n 's/^architecture: \([^,]*\),.*/\1/p'
  else
    readelf -h "$1" | sed -n 's/^ *Machine: *//p'
  fi
}

# Fails unless the Windows program $1, read with the cross objdump of the
# mingw-w64 triple $2, imports DLLs of the system's alone: KERNEL32.dll,
# msvcrt.dll and ADVAPI32.dll (for the stack protector's random canary).
expect_system_dlls_only() {
  local dll
  for dll in $("$2-objdump" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p'); do
    case ${dll,,} in
      kernel32.dll | msvcrt.dll | advapi32.dll) ;;
      *) fail "$1 needs $dll" ;;
    esac
  done
}

# Reads `nm` output on standard input and prints the lines that name a part of
# the C++ runtime's exception support: the unwinder, the ABI's exception and
# personality routines, type information. Any number of leading underscores,
# as each target's symbols carry them. glibc's weak __cxa_finalize, which the C
# start files refer to, is the C library's and not among them.
exception_runtime_symbols() {
  grep -E ' _*(Unwind_|cxa_|gxx_personality|ZTI|ZTS)' | grep -v ' w __cxa_finalize@GLIBC_'
}

# The setting that has the dynamic loader of the program under test load the
# library $1 first. Under the emulation it is given to the target's loader
# alone (QEMU_SET_ENV): the host's programs on the way would refuse it.
preload() {
  if [ -n "$machine" ]; then
    echo "QEMU_SET_ENV=LD_PRELOAD=$1"
  else
    echo "LD_PRELOAD=$1"
  fi
}

# --- The build's facts --------------------------------------------------------

# What a case knows of the build, which run_case reads from the build folder's
# tests/facts.sh (tests/CMakeLists.txt writes it):
# shellcheck disable=SC2034  # each is for the cases of some script
{
  source_dir='' build_dir=''  # the source folder and the build folder
  transcript=''               # the hand-written transcript
  werror=''                   # ON when warnings are errors
  oldest_gcc=''               # the oldest GCC the build takes: 11
  system=''                   # the target's system: Linux or Windows
  line_end=''                 # what reaches a file for each LF, escaped: \n or \r\n
  # The programs as a case runs them: in a cross build, scripts that run them
  # under the emulator (program_file maps each to the file it runs).
  selftest='' shell_driver='' with_pipe='' invalid_parameter_probe=''
  declare -A program_file=()
  # Built files: the program, the fault injector and the fortify probe (empty
  # in a build that has none); the unit suites by name (unit_suite[NAME]).
  selftest_file='' fault_injection='' fortify_probe=''
  # The fortify probe linked as the static program is, as a case runs it.
  fortify_probe_static=''
  unit_suites=()
  declare -A unit_suite=()
  # The statically linked program, as a case runs it and as built (empty in a
  # build that has none), and whether it is position independent (1 if so).
  selftest_static='' selftest_static_file='' static_pie=''
  node_size=''                # the bytes of one list node
  # A cross build's target (all empty on the host): its emulator, the qemu
  # that runs its code, its compilers' triple, its machine (machine_of), and
  # every file built for it; an ELF target's class and byte order, a Windows
  # one's format, optional header magic and DLL characteristics (objdump -p).
  emulator=() qemu='' triple='' machine='' elf_class='' elf_byte_order='' pe_format='' pe_magic=''
  pe_placement=() built_files=()
  # The modules, bottom floor first; the modules each one's targets use; the
  # links from a module to one above its floor.
  modules=() module_faults=()
  declare -A module_uses=()
  # The release's Linux architectures, as Debian names them, with what runs
  # each one's program here, the machine it is for, its name in RPM's words
  # (where it has an RPM), and the qemu and the models of the oldest CPUs its
  # static program must run on (blanks between them); the mingw-w64 triple of
  # each Windows build.
  deb_archs=()
  declare -A deb_runner=() deb_machine=() rpm_arch=() cpu_qemu=() cpu_models=() mingw_triple=()
}

# --- Cases --------------------------------------------------------------------

# What a case needs beyond the defaults: `properties NAME WORD...`, in words of
# these kinds (CMake reads them from --list):
#   on=KIND,...       the builds it runs in: host (a Linux build for this
#                     machine), cross (a Linux build for another one), linux
#                     (both) or windows; default linux
#   plain             only in a build without the sanitizers
#   optimised         only in an optimised build (not Debug)
#   timeout=SECONDS   its time limit, if not the test presets' 600 s
#   cores             runs several processes at once (builds, linters): CTest
#                     counts it as taking all its parallel level, and the
#                     case's `jobs` and CMAKE_BUILD_PARALLEL_LEVEL say that
#                     many; any other case has one core, and `jobs` is 1
#   params=A,B,...    a case for each, NAME.A, NAME.B, ..., handed A, B, ...
#   sets=FIXTURE      runs before the cases that need it
#   needs=FIXTURE     runs after the case that sets it, and not if it failed
#   lock=RESOURCE     never at the same time as another case locking it
#   static            also run against the statically linked program, as
#                     static.SCRIPT.NAME, on host and cross
# {} in a word stands for the param. In a cross build every other case needs
# the fixture `emulation`.
declare -A case_properties=()
properties() {
  local name=$1
  shift
  case_properties[$name]="$*"
}

# shellcheck source=scripts/toolchains.sh
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/toolchains.sh"

# The architectures of the targets of the family $1 (linux or windows), with
# commas between them: "arm64,armel,..."; with `rpm`, the Linux ones that have
# an RPM.
toolchain_archs() {
  toolchain_facts "$1" CROSS_RPM_ARCH |
    awk -F '\t' -v family="$1" -v rpm="${2-}" 'rpm == "" || $2 != "" { sub("^" family "-", "", $1); print $1 }' |
    paste -s -d ,
}

# The CTest label of the script's cases (lint, install, compiler and windows
# have their own), and where they run unless their properties say otherwise.
suite_label=e2e
default_on=linux

# Prints every case of the script, NAME and its properties, one a line, with
# the builds it runs in spelled out: "deb.amd64 label=install on=host plain".
list_cases() {
  local function words word on item kinds params param rest name instances
  for name in "${!case_properties[@]}"; do
    declare -F "case_$name" >/dev/null || fail "properties for no case: $name"
  done
  for function in $(declare -F | sed -n 's/^declare -f case_//p'); do
    read -r -a words <<<"${case_properties[$function]-}"
    on=$default_on params='' rest=()
    for word in ${words[@]+"${words[@]}"}; do
      case $word in
        on=*) on=${word#on=} ;;
        params=*) params=${word#params=} ;;
        *) rest+=("$word") ;;
      esac
    done
    kinds=()
    for item in ${on//,/ }; do
      case $item in
        linux) kinds+=(host cross) ;;
        host | cross | windows) kinds+=("$item") ;;
        *) fail "$function: no such kind of build: $item" ;;
      esac
    done
    on=${kinds[*]}
    instances=("")
    [ -z "$params" ] || read -r -a instances <<<"${params//,/ }"
    for param in "${instances[@]}"; do
      name=$function${param:+.$param}
      words=("$name" "label=$suite_label" "on=${on// /,}" ${rest[@]+"${rest[@]}"})
      echo "${words[*]//\{\}/$param}"
    done
  done
}

# The commands that run the build's programs, set by run_case: `program`
# runs queue-selftest, `driver` the shell's test driver. Each is a command to
# put in front of the program's arguments.
# shellcheck disable=SC2034  # for the scripts' cases
{
  program=()
  driver=()
}
# What the target writes for each LF of the program's output, and the
# transcript written so.
eol=$'\n'
expected_transcript=

# Says which of the build's programs the case ran under the emulator, for
# which machine, and fails when one is for another machine than the build's.
show_emulated() {
  local script file found
  for script in "${!emulated_ran[@]}"; do
    file=${program_file[$script]}
    found=$(machine_of "$file")
    [ "$found" == "$machine" ] || fail "$file is for '$found', not $machine"
    echo "ran: $file ($found) under ${emulator[*]}"
  done
}

run_case() {
  local build_folder='' static=
  while [ $# -gt 0 ]; do
    case $1 in
      --list) list_cases; exit 0 ;;
      --build) build_folder=${2-}; shift 2 || break ;;
      --static) static=1; shift ;;
      *) break ;;
    esac
  done
  [ $# -eq 1 ] && [ -n "$build_folder" ] ||
    fail "usage: $0 --list | $0 --build DIR [--static] CASE"
  local name=$1 function=${1%%.*} param=
  [[ $name != *.* ]] || param=${name#*.}
  declare -F "case_$function" >/dev/null || fail "no such case: $function"
  [ -f "$build_folder/tests/facts.sh" ] ||
    fail "$build_folder/tests/facts.sh is missing: not a configured build folder with tests"
  # shellcheck source=/dev/null  # written by tests/CMakeLists.txt
  source "$build_folder/tests/facts.sh"
  # Every tool a case runs keeps what it keeps in its home (lintian's
  # spelling dictionary) inside the build, never in the user's; so does rpm
  # its database, which Debian 13's rpm would otherwise keep in /var/lib/rpm.
  export HOME=$build_dir/home
  unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME XDG_RUNTIME_DIR
  mkdir -p "$HOME"
  # (Cases run at once share the home: the file is put in place whole, by a
  # rename, so that no rpm of another case reads it half written and takes
  # the system's database.)
  local macros="%_dbpath $HOME/.rpmdb"
  local current
  read_whole current "$HOME/.rpmmacros"
  if [ "$current" != "$macros"$'\n' ]; then
    echo "$macros" >"$HOME/.rpmmacros.$$"
    mv -f "$HOME/.rpmmacros.$$" "$HOME/.rpmmacros"
  fi
  # The processes a case may run at once: the cores CTest counts it as taking.
  # shellcheck disable=SC2034  # for the scripts' cases
  jobs=1
  if [[ " ${case_properties[$function]-} " == *" cores "* ]]; then
    jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}
  fi
  export CMAKE_BUILD_PARALLEL_LEVEL=$jobs
  # shellcheck disable=SC2034  # for the scripts' cases
  program=("$selftest") driver=("$shell_driver")
  if [ -n "$static" ]; then
    [ -n "$selftest_static" ] || fail "$build_dir has no statically linked program"
    # shellcheck disable=SC2034  # for the scripts' cases
    program=("$selftest_static")
  fi
  printf -v eol '%b' "$line_end"
  local text
  read_whole text "$transcript"
  expected_transcript=${text//$'\n'/$eol}
  "case_$function" ${param:+"$param"}
  show_emulated
  echo "ok: $name"
}
