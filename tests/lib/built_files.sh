# Reading the files a build makes: which machine a program is for, what it
# links, and what an install holds. Sourced by tests/lib/program.sh.

# shellcheck shell=bash disable=SC2154  # set and read by tests/lib.sh and the facts

# What an install and the Debian package hold, under their prefix.
# shellcheck disable=SC2034  # for install_test.sh and packages_test.sh
installed_files=(bin/queue-selftest share/doc/queue-selftest/changelog.gz
                 share/doc/queue-selftest/copyright share/man/man1/queue-selftest.1.gz)

# The machine the built file $1 is for, as its reader names it: readelf for an
# ELF file ("IBM S/390", as elf_machine), objdump for a Windows one
# ("i386:x86-64", as pe_machine).
machine_of() {
  if [ "$system" == Windows ]; then
    objdump -f "$1" | sed -n 's/^architecture: \([^,]*\),.*/\1/p'
  else
    elf_machine_of "$1"
  fi
}
# The machine the ELF file $1 is for, as readelf names it.
elf_machine_of() { readelf -h "$1" | sed -n 's/^ *Machine: *//p'; }

# Fails unless the ELF file $1, whose headers readelf shows as $2 (program
# headers and dynamic section), names no loader and no library: a statically
# linked program.
expect_self_contained() {
  ! grep -q '^ *INTERP ' <<<"$2" || fail "$1 names a loader"
  ! grep -q '(NEEDED)' <<<"$2" || fail "$1 needs a library: $(grep '(NEEDED)' <<<"$2")"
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

# Fails when the program $1 carries the C++ runtime's exception machinery: the
# type names of what it links in, which stay in a stripped program too.
expect_no_exception_types() {
  local found
  found=$(grep -a -o -E 'St9exception|St9type_info|__gxx_personality_v0' "$1" | sort -u)
  [ -z "$found" ] || fail "$1 carries the C++ runtime's exception machinery: $(echo $found)"
}

# Fails when the file $1 carries the path of the sources it was built from.
expect_no_build_path() {
  ! grep -qaF "$source_dir/" "$1" || fail "$1 carries the path of the sources it was built from, $source_dir"
}

# Fails unless every file the build compiles (its compile_commands.json) is
# compiled with the flag $1, naming those that are not.
expect_compiled_with() {
  local commands
  commands=$(grep '"command":' "$build_dir/compile_commands.json") || fail "no compile commands"
  if grep -v -- " $1 " <<<"$commands" >"$work/without"; then
    fail "compiled without $1: $(sed -n 's/.* -c \([^ "]*\).*/\1/p' "$work/without" | tr '\n' ' ')"
  fi
}

# The machine a cross build's files are for, as machine_of names it.
cross_machine() {
  echo "${elf_machine:-$pe_machine}"
}
