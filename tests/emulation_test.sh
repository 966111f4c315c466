#!/usr/bin/env bash
# A cross build's programs are the target's, and its emulator runs them: each
# built file is one for the target (for Linux an ELF file of the target's
# class, byte order and machine, as readelf reads it; for Windows an image of
# its format and machine, as objdump reads it), and the program, run through
# its script, writes the whole transcript. Where qemu runs the target's code
# (every Linux target, and the 32-bit wine), qemu is told to trace the system
# calls of what it runs (QEMU_STRACE), and the trace holds the program's first
# line going out in one write: its 45 characters and the line end. The other cases of
# a cross build wait for this one.
# usage: see lib.sh
# shellcheck source=tests/lib.sh
source "$(dirname "$0")/lib.sh"

properties target on=cross,windows sets=emulation needs=wine_prefix
case_target() {
  local file headers
  if [ "$system" == Windows ]; then
    require_tool objdump
    for file in "${built_files[@]}"; do
      headers=$(objdump -f "$file") || fail "$file is not an object file"
      grep -q "file format $pe_format\$" <<<"$headers" || fail "$file is not $pe_format"
      grep -q "^architecture: $machine," <<<"$headers" ||
        fail "$file is not for $machine: $(grep '^architecture' <<<"$headers")"
    done
  else
    require_tool readelf
    for file in "${built_files[@]}"; do
      headers=$(readelf -h "$file") || fail "$file is not an ELF file"
      grep -Eq "^ *Class: +$elf_class\$" <<<"$headers" || fail "$file is not $elf_class"
      grep -Eq "^ *Data: +2's complement, $elf_byte_order endian\$" <<<"$headers" ||
        fail "$file is not $elf_byte_order-endian"
      grep -Eq "^ *Machine: +$machine\$" <<<"$headers" ||
        fail "$file is not for $machine: $(grep Machine <<<"$headers")"
    done
  fi
  [ ${#built_files[@]} -gt 0 ] || fail "the build lists no built file"
  if [ -z "$qemu" ]; then
    capture "${program[@]}"
    expect_transcript
    return
  fi
  capture env QEMU_STRACE=1 "${program[@]}"
  # (Where wine cannot start the 32-bit program, it says so on standard output.)
  grep -q 'could not be started' "$out" && fail "wine could not start the program: $(head -c 300 "$out")"
  expect_status 0
  expect_stdout "$expected_transcript"
  # (On Windows the descriptor is the C runtime's, under wine.)
  local fd=1 length=$((45 + ${#eol}))
  [ "$system" != Windows ] || fd='[0-9]+'
  grep -Eq "^[0-9]+ write\\($fd,0x[0-9a-f]+,$length\\) = $length\$" "$err" ||
    fail "qemu traced no write of the first line: $(grep -c . "$err") lines of trace"
}

run_case "$@"
