#!/usr/bin/env bash
# A cross build's programs are the target's, and the emulation runs them: each
# built file is an ELF file of the target's class, byte order and machine (as
# readelf reads it), and the program, run through its script with qemu told
# to trace the system calls of what it runs (QEMU_STRACE), writes the whole
# transcript, while the trace holds its first line going out in one write of
# 46 bytes. The other cases of a cross build wait for this one.
# usage: see lib.sh
# shellcheck source=tests/lib.sh
source "$(dirname "$0")/lib.sh"

properties target on=cross sets=emulation
case_target() {
  local file headers
  require_tool readelf
  for file in "${built_files[@]}"; do
    headers=$(readelf -h "$file") || fail "$file is not an ELF file"
    grep -Eq "^ *Class: +$elf_class\$" <<<"$headers" || fail "$file is not $elf_class"
    grep -Eq "^ *Data: +2's complement, $elf_byte_order endian\$" <<<"$headers" ||
      fail "$file is not $elf_byte_order-endian"
    grep -Eq "^ *Machine: +$machine\$" <<<"$headers" ||
      fail "$file is not for $machine: $(grep Machine <<<"$headers")"
  done
  capture env QEMU_STRACE=1 "${program[@]}"
  expect_status 0
  expect_stdout "$expected_transcript"
  grep -Eq '^[0-9]+ write\(1,0x[0-9a-f]+,46\) = 46$' "$err" ||
    fail "qemu traced no write of the first line: $(grep -c . "$err") lines of trace"
}

run_case "$@"
