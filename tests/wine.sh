# shellcheck shell=bash
# Helpers for the cases that run the Windows builds' programs under wine64 with
# the suite's own prefix: the 64-bit ones directly, the 32-bit ones through
# Debian's 32-bit wine, whose i386 code qemu's user-mode emulation runs (the
# kernel hands it every 32-bit ELF program through binfmt_misc). Sourced after
# lib.sh.

export WINEDEBUG=-all
# No .NET or HTML engine is wanted, and none is to be offered for download.
export WINEDLLOVERRIDES="mscoree=;mshtml="

# What text mode writes for each LF (for the scripts that source this file).
# shellcheck disable=SC2034
crlf=$'\r\n'

# Sets `wine` to wine64's 64-bit loader, which its package keeps off PATH.
find_wine() {
  wine=$(command -v wine64 || dpkg -L wine64 2>/dev/null | grep -m 1 '/wine64$') ||
    skip "wine64 is not installed"
  [ -x "$wine" ] || skip "wine64's loader $wine is not executable"
}

installed_package() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

# Skips the case unless the 32-bit wine is installed and the kernel hands i386
# programs to qemu. scripts/setup sets both up.
require_emulation() {
  installed_package wine32:i386 || skip "wine32:i386 is not installed (scripts/setup installs it)"
  local entry
  for entry in /proc/sys/fs/binfmt_misc/*; do
    [ -f "$entry" ] && grep -qx enabled "$entry" && grep -q '^interpreter .*i386' "$entry" && return 0
  done
  skip "no enabled binfmt_misc entry hands i386 programs to qemu (scripts/setup makes one)"
}

# Where the 32-bit wine finds its system DLLs in a prefix. A prefix made while
# i386 programs could not run has none, and every 32-bit program fails in it.
wow64_kernel32() { echo "$1/drive_c/windows/syswow64/kernel32.dll"; }

# Readies the runs of the program $3 of the Windows build for $1 (x86 or x64)
# in the prefix $2: sets `run_windows` to the command that runs a program of
# that build under wine, and `windows_program` to $3, which run_case shows.
# Skips the case when the program, the prefix or the emulation is missing.
use_windows() {
  local arch=$1 prefix=$2
  windows_arch=$1 windows_program=$3
  find_wine
  [ "$arch" != x86 ] || require_emulation
  [ -f "$windows_program" ] || skip "$windows_program was not built (see windows.$arch.build)"
  [ -f "$prefix/system.reg" ] || skip "the wine prefix $prefix was not made (see windows.wine_prefix)"
  [ "$arch" != x86 ] || [ -f "$(wow64_kernel32 "$prefix")" ] ||
    fail "the wine prefix $prefix has no 32-bit system (made before the emulation was set up?)"
  # shellcheck disable=SC2034  # for the script that sources this file
  run_windows=(env WINEPREFIX="$prefix" "$wine")
}

# Where the notes on the runs below go: the script's own standard error, which
# the runs' redirections leave alone.
exec {windows_log}>&2

# Runs the command (after --) like run_status, with the streams the caller
# redirects, for a case whose program writes something to one of the FILES
# (before --) whenever it fails. Now and then, under the emulation of i386,
# wine ends with status 1 before the program has started, having written
# nothing at all: with WINEDEBUG=-all that looks like a failure of the program
# except that the program would have said something. Such a run, a failing
# status with every one of the FILES empty, is made once more, and the log
# says so; a run that wrote anything is never made again.
run_started() {
  local files=()
  while [ "$1" != -- ]; do files+=("$1"); shift; done
  shift
  run_status "$@" {windows_log}>&-
  # shellcheck disable=SC2154  # lib.sh's status, which run_status sets
  [ "$status" -ne 0 ] || return 0
  local file
  for file in "${files[@]}"; do [ ! -s "$file" ] || return 0; done
  echo "wine did not start $(basename "$windows_program") (status $status, nothing written): made again" >&"$windows_log"
  run_status "$@" {windows_log}>&-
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

# Says which Windows program the case ran, for which machine, under what.
show_windows() {
  [ -n "${windows_program-}" ] || return 0
  local format under=$wine
  format=$(objdump -f "$windows_program" | sed -n 's/.*file format //p')
  [ "$windows_arch" != x86 ] || under+=", the 32-bit wine run by qemu-i386"
  echo "ran: $windows_program ($format) under $under"
}
