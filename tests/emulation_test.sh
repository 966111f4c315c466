#!/usr/bin/env bash
# A cross build's programs are the target's, and its emulator runs them: each
# built file is one for the target (for Linux an ELF file of the target's
# class, byte order and machine, as readelf reads it; for Windows an image of
# its format and machine, as objdump reads it), and the program, run through
# its script, writes the whole transcript. Where qemu runs the target's code
# (every Linux target, and the 32-bit wine), qemu is told to trace the system
# calls of what it runs (QEMU_STRACE), and the trace holds the program's first
# line going out in one write (the first of write_lengths, its line end the
# target's). The other cases of a cross build wait for this one.
# usage: see lib.sh
# shellcheck source=tests/lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=tests/lib/program.sh
source "$lib/program.sh"
# shellcheck source=tests/lib/transcript.sh
source "$lib/transcript.sh"

# Fails unless the file $1 is an image of the target's format and machine.
expect_target_image() {
  local headers
  headers=$(objdump -f "$1") || fail "$1 is not an object file"
  grep -q "file format $pe_format\$" <<<"$headers" || fail "$1 is not $pe_format"
  grep -q "^architecture: $pe_machine," <<<"$headers" ||
    fail "$1 is not for $pe_machine: $(grep '^architecture' <<<"$headers")"
}

# Fails unless the file $1 is an ELF file of the target's class, byte order
# and machine.
expect_target_elf_file() {
  local headers
  headers=$(readelf -h "$1") || fail "$1 is not an ELF file"
  grep -Eq "^ *Class: +$elf_class\$" <<<"$headers" || fail "$1 is not $elf_class"
  grep -Eq "^ *Data: +2's complement, $elf_byte_order endian\$" <<<"$headers" ||
    fail "$1 is not $elf_byte_order-endian"
  [ "$(elf_machine_of "$1")" == "$elf_machine" ] || fail "$1 is not for $elf_machine: $(elf_machine_of "$1")"
}

# The program, run under qemu's trace of its system calls, writes the
# transcript, its first line in one write.
expect_traced_run() {
  capture env QEMU_STRACE=1 "${program[@]}"
  # (Where wine cannot start the 32-bit program, it says so on standard output.)
  grep -q 'could not be started' "$out" && fail "wine could not start the program: $(head -c 300 "$out")"
  expect_status 0
  expect_stdout "$expected_transcript"
  # (On Windows the descriptor is the C runtime's, under wine.)
  local fd=1 length=$((write_lengths[0] - 1 + ${#eol}))
  [ "$system" != Windows ] || fd='[0-9]+'
  grep -Eq "^[0-9]+ write\\($fd,0x[0-9a-f]+,$length\\) = $length\$" "$err" ||
    fail "qemu traced no write of the first line: $(grep -c . "$err") lines of trace"
}

properties target on=cross,windows sets=emulation needs=wine_prefix
case_target() {
  local file expect_built=expect_target_elf_file
  [ ${#built_files[@]} -gt 0 ] || fail "the build lists no built file"
  if [ "$system" == Windows ]; then
    require_tool objdump
    expect_built=expect_target_image
  else
    require_tool readelf
  fi
  for file in "${built_files[@]}"; do "$expect_built" "$file"; done
  if [ -n "$qemu" ]; then
    expect_traced_run
  else
    capture "${program[@]}"
    expect_transcript
  fi
}

run_case "$@"
