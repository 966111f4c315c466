#!/usr/bin/env bash
# A cross build's programs are the target's, and the emulation runs them: each
# built file is an ELF file of the target's class, byte order and machine (as
# readelf reads it), and the program, run through its script with qemu told
# to trace the system calls of what it runs (QEMU_STRACE), writes the whole
# transcript, while the trace holds its first line going out in one write of
# 46 bytes. The other cases of a cross build wait for this one.
# usage: emulation_test.sh target CLASS little|big PROGRAM_SCRIPT TRANSCRIPT FILE...
# shellcheck source=tests/lib.sh
source "$(dirname "$0")/lib.sh"

case_target() {
  local class=$1 order=$2 script=$3 file headers
  transcript=$4
  shift 4
  require_tool readelf
  [ -n "${QUEUE_SELFTEST_MACHINE-}" ] || fail "QUEUE_SELFTEST_MACHINE is not set"
  for file in "$@"; do
    headers=$(readelf -h "$file") || fail "$file is not an ELF file"
    grep -Eq "^ *Class: +$class\$" <<<"$headers" || fail "$file is not $class"
    grep -Eq "^ *Data: +2's complement, $order endian\$" <<<"$headers" ||
      fail "$file is not $order-endian"
    grep -Eq "^ *Machine: +$QUEUE_SELFTEST_MACHINE\$" <<<"$headers" ||
      fail "$file is not for $QUEUE_SELFTEST_MACHINE: $(grep Machine <<<"$headers")"
  done
  capture env QEMU_STRACE=1 "$script"
  expect_status 0
  expect_stdout_file "$transcript"
  grep -Eq '^[0-9]+ write\(1,0x[0-9a-f]+,46\) = 46$' "$err" ||
    fail "qemu traced no write of the first line: $(grep -c . "$err") lines of trace"
}

run_case "$@"
