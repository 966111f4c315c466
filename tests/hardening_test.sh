#!/usr/bin/env bash
# The hardening Debian gives its programs, read from the built files.
# usage: see lib.sh
# shellcheck source=tests/lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=tests/lib/program.sh
source "$lib/program.sh"

# Sets `headers` to what readelf shows of the file's program headers, dynamic
# section and dynamic symbols.
read_elf() {
  headers=$(readelf -W --file-header --program-headers --dynamic --dyn-syms "$1") ||
    fail "$1 is not an ELF file"
}

expect_in_headers() {
  grep -Eq "$1" <<<"$headers" || fail "$2"
}

# What a program has however it is linked: read-only relocations (RELRO), a
# stack that cannot run and, on x86, control-flow protection, which begins
# each function that may be reached by an indirect call or jump with an
# end-branch marker: main among them.
expect_linked_hardening() {
  local built=$1 marker='' first
  expect_in_headers '^ *GNU_RELRO ' "$built has no read-only relocations (RELRO)"
  expect_in_headers '^ *GNU_STACK ' "$built does not say how its stack is mapped"
  ! grep -Eq '^ *GNU_STACK .* RWE ' <<<"$headers" || fail "$built has an executable stack"
  case $(elf_machine_of "$built") in
    'Advanced Micro Devices X86-64') marker=endbr64 ;;
    'Intel 80386') marker=endbr32 ;;
  esac
  if [ -n "$marker" ]; then
    require_tool objdump
    first=$(objdump -d --no-show-raw-insn --disassemble=main "$built" |
      awk '/<main>:$/ { getline; print $2; exit }')
    [ "$first" == "$marker" ] ||
      fail "$built has no control-flow protection: main begins with '$first', not $marker"
  fi
}

expect_immediate_binding() {
  expect_in_headers '\(FLAGS\) .*BIND_NOW|\(FLAGS_1\) +Flags:.* NOW' "$1 binds lazily (no BIND_NOW)"
}

case_program() {
  require_tool readelf
  local built=$program_file headers
  read_elf "$built"
  expect_in_headers '^ *Type: +DYN ' "$built is not position independent"
  expect_in_headers '\(FLAGS_1\) +Flags:.* PIE' "$built is not marked as a PIE"
  expect_immediate_binding "$built"
  expect_in_headers ' UND __stack_chk_fail(@|$)' "$built has no stack protector"
  expect_linked_hardening "$built"
}

# The statically linked program names no loader and no library, and carries
# neither the C++ runtime's exception machinery nor the sources' path (it is
# what the release ships, but stripped). Where the target links -static-pie it
# is position independent, its own relocations bound at start; elsewhere it is
# at a fixed place, with no relocations to bind. The stack protector's failure
# and the checking copies that fortification calls are linked in from the C
# library, and work, as two probes linked as the program is show (which of the
# C library's own names for them a static program keeps differs between
# targets and glibc versions, so the probes are asked, not the symbols): the
# fortify probe, handed a copy longer than its buffer, is stopped by the C
# library's check (not by the stack protector, after the damage); the stack
# protector probe, handed more than its local array holds, is stopped by the
# stack protector as it returns. The probes are linked statically too.
properties static plain optimised
case_static() {
  require_tool readelf
  local built=$static_program_file headers
  [ -n "$built" ] || fail "$build_dir has no statically linked program"
  read_elf "$built"
  expect_self_contained "$built" "$headers"
  if [ -n "$static_pie" ]; then
    expect_in_headers '^ *Type: +DYN ' "$built is not position independent"
    expect_in_headers '\(FLAGS_1\) +Flags:.* PIE' "$built is not marked as a PIE"
    expect_immediate_binding "$built"
  else
    expect_in_headers '^ *Type: +EXEC ' "$built is not an executable at a fixed place"
  fi
  expect_linked_hardening "$built"
  expect_no_exception_types "$built"
  expect_no_build_path "$built"
  local probe file
  for probe in fortify_probe_static stack_protector_probe_static; do
    [ -n "${!probe}" ] || fail "$build_dir has no $probe"
    file=${emulated_file[${!probe}]-${!probe}}
    read_elf "$file"
    expect_self_contained "$file" "$headers"
  done
  capture "$fortify_probe_static" "$(printf '%080d' 0)"
  grep -q '^\*\*\* buffer overflow detected \*\*\*' "$err" ||
    fail "a copy past the buffer of the static fortify probe was not stopped by the checking copies"
  expect_status 134
  capture "$stack_protector_probe_static" "$(printf '%080d' 0)"
  grep -q '^\*\*\* stack smashing detected \*\*\*' "$err" ||
    fail "a write past the local array of the static stack protector probe was not stopped by the stack protector"
  expect_status 134
}

# Debian's own checker (hardening-check, of devscripts) judges the optimised
# programs, and every line it can judge says yes. Of the dynamic program, two
# it cannot:
# - Stack clash protection is "unknown": the checker looks for the probes of a
#   frame larger than a page, and no frame of the program is that large.
# - Control flow integrity is "no": the checker looks for the IBT and SHSTK
#   property, which the linker gives a program only when every file it links
#   has it, and the C start files of Debian 12 and 13 have none. The
#   protection is compiled in all the same (expect_linked_hardening finds it).
# - Branch protection, which Debian 13's checker judges and Debian 12's does
#   not, is AArch64's (BTI and PAC), which an x86 program cannot have: where
#   the checker knows it, it is told to pass it by and says so in a line of
#   its own.
# Of the statically linked program, three more, as the checker reads a
# program's imports and a static one has none:
# - It takes a position-independent program without a loader (no PHDR
#   header) for a shared library, and passes it by.
# - It finds no stack protector and no fortified function among the imports.
# case_static reads those three from the program itself.
properties checker on=host plain optimised
case_checker() {
  require_tool hardening-check
  local passed_by=(--nocfprotection) branch=''
  if hardening-check --help | grep -q -- '--nobranchprotection'; then
    passed_by+=(--nobranchprotection)
    branch=$' Branch Protection: no, not found! (ignored)\n'
  fi
  capture hardening-check "${passed_by[@]}" "$program_file"
  expect_stdout "$program_file:
 Position Independent Executable: yes
 Stack protected: yes
 Fortify Source functions: yes (some protected functions found)
 Read-only relocations: yes
 Immediate binding: yes
 Stack clash protection: unknown, no -fstack-clash-protection instructions found
 Control flow integrity: no, not found! (ignored)
$branch"
  expect_status 0
  capture hardening-check "${passed_by[@]}" --nostackprotector "$static_program_file"
  expect_stdout "$static_program_file:
 Position Independent Executable: no, regular shared library (ignored)
 Stack protected: no, not found! (ignored)
 Fortify Source functions: unknown, no protectable libc functions used
 Read-only relocations: yes
 Immediate binding: yes
 Stack clash protection: unknown, no -fstack-clash-protection instructions found
 Control flow integrity: no, not found! (ignored)
$branch"
  expect_status 0
}

# Built without exceptions and RTTI, the program links nothing of the C++
# runtime's exception support (no unwinder, personality routine, exception
# allocation or type information), and it needs the C library alone: every
# symbol it takes from another file is glibc's, but for the weak hooks of the
# C start files. (The sanitizers' runtimes bring the C++ runtime back in, and
# so does a Debug build, whose calls of the library's templates stay calls.)
properties no_exception_runtime plain optimised
case_no_exception_runtime() {
  require_tool nm
  require_tool readelf
  local built=$program_file headers found
  found=$(nm "$built" | exception_runtime_symbols) &&
    fail "$built links the exception runtime: $(awk 'NR <= 5 { print $NF }' <<<"$found" | tr '\n' ' ')..."
  headers=$(readelf -W --program-headers --dynamic --dyn-syms "$built") ||
    fail "$built is not an ELF file"
  # The C library's own loader, where the target keeps part of it there (the
  # stack protector's guard on arm64, say), is the C library too.
  local loader
  loader=$(sed -n 's|.*\[Requesting program interpreter: .*/\(.*\)\]$|\1|p' <<<"$headers")
  found=$(grep -F '(NEEDED)' <<<"$headers" | grep -Fv -e '[libc.so.6]' -e "[${loader:-libc.so.6}]") &&
    fail "$built needs more than libc.so.6 and its loader: $found"
  found=$(awk '$7 == "UND" && $8 != "" { print $8 }' <<<"$headers" |
    grep -Ev '@GLIBC_[0-9.]+$|^(__gmon_start__|_ITM_deregisterTMCloneTable|_ITM_registerTMCloneTable)$') &&
    fail "$built takes symbols from outside the C library: $(echo $found)"
  return 0
}

# The names the program takes from the C library are these, and no other: its
# loader binds each one at every start, at about 600 instructions a name
# (bench/measure.sh counts them), so a new one, such as strlen for a text
# whose length the code could know, is a cost to see. They are the C start
# files' and the stack protector's, and the program's own: its writes, its
# heap, its end and signals, the buffering of the standard streams, errno,
# and the copies of its texts (fortified where the compiler cannot see the
# room).
properties c_library_names plain optimised
case_c_library_names() {
  require_tool nm
  local allowed=(__libc_start_main __cxa_finalize __gmon_start__ _ITM_deregisterTMCloneTable
                 _ITM_registerTMCloneTable __stack_chk_fail __stack_chk_guard
                 write malloc free abort exit signal setvbuf stdout stderr __errno_location
                 memcpy __memcpy_chk __memset_chk)
  local name others=()
  for name in $(nm -D --undefined-only "$program_file" | awk '{ sub(/@.*/, "", $2); print $2 }'); do
    [[ " ${allowed[*]} " == *" $name "* ]] || others+=("$name")
  done
  [ ${#others[@]} -eq 0 ] || fail "$program_file takes more from the C library than it did: ${others[*]}"
}

# Stack clash protection is read from the compile commands, not from the
# programs: no frame of the program is a page large, so the probes it adds are
# few (before the calls that never return) and differ by target, and Debian's
# checker says "unknown" either way. Every file compiled for a Linux target
# takes it: the GCC of every target here knows it.
case_stack_clash_protection() { expect_compiled_with -fstack-clash-protection; }

# A probe built with the program's flags calls the fortified C library. The
# fortified calls need optimisation and give way to the sanitizers' checks.
properties fortified plain optimised
case_fortified() {
  require_tool readelf
  local probe=$fortify_probe headers
  read_elf "$probe"
  expect_in_headers ' UND __memcpy_chk(@|$)' "the program's flags do not fortify C library calls"
}

run_case "$@"
