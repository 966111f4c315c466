# The hardening Debian gives its programs, read from the built files.
# usage: hardening_test.sh program PROGRAM
#        hardening_test.sh fortified FORTIFY_PROBE
source "$(dirname "$0")/lib.sh"

# Sets `headers` to what readelf shows of the file's program headers, dynamic
# section and dynamic symbols.
read_elf() {
  headers=$(readelf -W --file-header --program-headers --dynamic --dyn-syms "$1") ||
    fail "$1 is not an ELF file"
}

expect_in_headers() {
  grep -Eq "$1" <<<"$headers" || fail "$2"
}

case_program() {
  require_tool readelf
  local program=$1 headers
  read_elf "$program"
  expect_in_headers '^ *Type: +DYN ' "$program is not position independent"
  expect_in_headers '\(FLAGS_1\) +Flags:.* PIE' "$program is not marked as a PIE"
  expect_in_headers '^ *GNU_RELRO ' "$program has no read-only relocations (RELRO)"
  expect_in_headers '\(FLAGS\) .*BIND_NOW|\(FLAGS_1\) +Flags:.* NOW' \
    "$program binds lazily (no BIND_NOW)"
  expect_in_headers '^ *GNU_STACK ' "$program does not say how its stack is mapped"
  ! grep -Eq '^ *GNU_STACK .* RWE ' <<<"$headers" || fail "$program has an executable stack"
  expect_in_headers ' UND __stack_chk_fail(@|$)' "$program has no stack protector"
}

case_fortified() {
  require_tool readelf
  local probe=$1 headers
  read_elf "$probe"
  expect_in_headers ' UND __memcpy_chk(@|$)' "the program's flags do not fortify C library calls"
}

run_case "$@"
