#!/usr/bin/env bash
# What a Windows build has of its own beside the cases it shares with Linux:
# its program read with the cross objdump, the wine prefix its programs run
# in, and a probe of the C runtime run under wine (see
# cmake/toolchains/wine-run).
# usage: see lib.sh
# shellcheck source=tests/lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=tests/lib/program.sh
source "$lib/program.sh"
suite_label=windows
default_on=windows

# A console program for the build's machine that needs no DLL beyond the
# system's own, with the hardening that applies on Windows: an image the
# loader can move (and, on x64, move anywhere), data that cannot run, and a
# stack protector; and, built without exceptions, nothing of the C++
# runtime's exception support.
case_program() {
  local exe=$program_file headers
  require_tool "$target_triple-objdump"
  headers=$("$target_triple-objdump" -f -p "$exe") || fail "$exe is not a Windows program"
  grep -q "file format $pe_format\$" <<<"$headers" || fail "$exe is not $pe_format"
  grep -q "^architecture: $pe_machine," <<<"$headers" || fail "$exe is not for $pe_machine"
  grep -q "^Magic[[:space:]]*$pe_magic" <<<"$headers" || fail "$exe has not the optional header $pe_magic"
  grep -q "^Subsystem[[:space:]].*(Windows CUI)\$" <<<"$headers" || fail "$exe is not a console program"
  expect_system_dlls_only "$exe" "$target_triple"
  local characteristic
  for characteristic in "${pe_placement[@]}"; do
    grep -q "^[[:space:]]*$characteristic\$" <<<"$headers" || fail "$exe is not $characteristic"
  done
  local symbols found
  symbols=$("$target_triple-nm" "$exe") || fail "cannot read the symbols of $exe"
  grep -q ' T _*__stack_chk_fail$' <<<"$symbols" || fail "$exe has no stack protector"
  found=$(exception_runtime_symbols <<<"$symbols") &&
    fail "$exe links the exception runtime: $(echo $found)"
  return 0
}

# The build's own wine prefix, so that no run of a program is a first start
# (which takes seconds and talks on standard error), made whole: with the
# 32-bit system where i386 programs can run (wine-run --init). The cases wait
# for it.
properties prefix sets=emulation,wine_prefix
case_prefix() {
  local prefix=$build_dir/wine-prefix
  capture "${emulator[@]}" --init
  expect_status 0
  [ -f "$prefix/system.reg" ] || fail "wine made no prefix in $prefix"
  [ "$pe_machine" != i386 ] || [ -f "$prefix/drive_c/windows/syswow64/kernel32.dll" ] ||
    fail "the wine prefix $prefix has no 32-bit system"
}

# The C runtime's invalid-parameter handler, as the platform layer sets it,
# returns: a write to a descriptor that is not open fails, and the probe goes on.
case_invalid_parameter() {
  capture "$invalid_parameter_probe"
  expect_stderr ""
  expect_status 0
}

run_case "$@"
