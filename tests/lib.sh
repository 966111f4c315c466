#!/usr/bin/env bash
# Helpers for tests that run a program and compare what it wrote on standard
# output and standard error, and its exit status, with what it must write.
# A test script sources this, defines one function per case and ends with
# `run_case "$@"`.
set -u

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=$work/stdout
err=$work/stderr
status=0
# The hand-written transcript, for the scripts whose cases compare with it.
transcript=

# What a case is doing when it checks, set by cases that check the same things
# in many runs; every failure names it.
context=

fail() {
  echo "FAIL: ${context:+$context: }$*" >&2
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

# Runs the command under strace, writing the trace of its write calls to the
# file $1; then as capture. LeakSanitizer cannot work under a tracer, so a
# sanitizer build leaves its leak check to the untraced runs.
capture_writes() {
  capture traced "$@"
}

# Runs the command (arguments after the first) under strace, writing the trace
# of its write calls to the file $1, with LeakSanitizer off; the caller
# redirects its streams.
traced() {
  local trace=$1
  shift
  env ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" strace -qq -e trace=write -o "$trace" "$@"
}

# Prints, from the strace file $1, each write to standard output as the count
# of bytes it was given and what it returned, all on one line: "46 46 11 -1".
stdout_writes() {
  local writes
  mapfile -t writes < <(sed -n 's/^write(1, .*, \([0-9]*\)) *= \(-\{0,1\}[0-9]*\).*/\1 \2/p' "$1")
  echo "${writes[*]}"
}

# Runs the command and keeps its status; the caller redirects its streams.
run_status() {
  status=0
  "$@" || status=$?
}

# Runs the command with standard output and standard error into $out and $err
# (unless the command redirects them itself) and keeps its status.
capture() {
  run_status "$@" >"$out" 2>"$err"
}

# Sets the variable named $1 to the whole content of the file $2, final line
# ends included (a command substitution would drop them).
read_whole() {
  local whole_text
  whole_text=$(cat "$2"; echo x)
  printf -v "$1" '%s' "${whole_text%x}"
}

expect_status() {
  [ "$status" -eq "$1" ] || fail "exit status $status, expected $1"
}

expect_stdout_file() {
  cmp -s "$out" "$1" || { diff "$1" "$out" | head -20 >&2; fail "stdout differs from $1"; }
}

expect_stdout() {
  local text
  read_whole text "$out"
  [ "$text" == "$1" ] || fail "stdout is '$text', expected '$1'"
}

expect_stderr() {
  local text
  read_whole text "$err"
  [ "$text" == "$1" ] || fail "stderr is '$text', expected '$1'"
}

# A clean run of the program: the transcript (the file $transcript) on standard
# output, nothing on standard error, status 0.
expect_transcript() {
  expect_status 0
  expect_stdout_file "$transcript"
  expect_stderr ""
}

# The report of a refused write to standard output; its message names the
# place in the console module's source that saw the refusal. Its line ends are
# LF, or $1 where the platform writes them otherwise.
expect_device_error_report() {
  local eol=${1-$'\n'} text
  local pattern="^${eol}raised CONSOLE\\.DEVICE_ERROR : console\\.cpp:[1-9][0-9]*${eol}\$"
  read_whole text "$err"
  [[ "$text" =~ $pattern ]] || fail "stderr is '$text', expected a device error report"
}

# Reads `nm` output on standard input and prints the lines that name a part of
# the C++ runtime's exception support: the unwinder, the ABI's exception and
# personality routines, type information. Any number of leading underscores,
# as each target's symbols carry them. glibc's weak __cxa_finalize, which the C
# start files refer to, is the C library's and not among them.
exception_runtime_symbols() {
  grep -E ' _*(Unwind_|cxa_|gxx_personality|ZTI|ZTS)' | grep -v ' w __cxa_finalize@GLIBC_'
}

# In a cross build (QUEUE_SELFTEST_MACHINE names the target's machine as
# readelf does), each program of the build reaches a case as a script that
# runs it under the emulator (tests/CMakeLists.txt writes them). Prints, for
# each such script among the arguments, the program it ran, its machine and
# the emulator; fails when a program is for another machine.
show_emulated() {
  [ -n "${QUEUE_SELFTEST_MACHINE-}" ] || return 0
  local argument program emulator machine
  for argument in "$@"; do
    [ -f "$argument" ] && [ "$(sed -n 2p "$argument")" == "# run under emulation" ] || continue
    emulator=$(sed -n 's/^# emulator: //p' "$argument")
    program=$(sed -n 's/^# program: //p' "$argument")
    machine=$(readelf -h "$program" | sed -n 's/^ *Machine: *//p')
    [ "$machine" == "$QUEUE_SELFTEST_MACHINE" ] ||
      fail "$program is for '$machine', not $QUEUE_SELFTEST_MACHINE"
    echo "ran: $program ($machine) under $emulator"
  done
}

# The setting that has the dynamic loader of the program under test load the
# library $1 first. Under the emulation it is given to the target's loader
# alone (QEMU_SET_ENV): the host's programs on the way would refuse it.
preload() {
  if [ -n "${QUEUE_SELFTEST_MACHINE-}" ]; then
    echo "QEMU_SET_ENV=LD_PRELOAD=$1"
  else
    echo "LD_PRELOAD=$1"
  fi
}

run_case() {
  [ $# -ge 1 ] && declare -F "case_$1" >/dev/null || fail "no such case: ${1-}"
  local name=$1
  shift
  "case_$name" "$@"
  show_emulated ${program+"$program"} ${driver+"$driver"} "$@"
  if declare -F show_windows >/dev/null; then show_windows; fi
  echo "ok: $name"
}
