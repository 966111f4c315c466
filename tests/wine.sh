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

# Readies the case's runs of the Windows build for $1 (x86 or x64) in the
# folder $3, with the wine prefix $2: sets `run_windows` to the command that
# runs a program under wine, and `windows_build` to $3. A run that wine did not
# start is made again (see restart_unstarted). Skips the case when wine, the
# prefix or the emulation is missing.
use_windows() {
  local arch=$1 prefix=$2
  windows_arch=$1 windows_build=$3
  find_wine
  [ "$arch" != x86 ] || require_emulation
  [ -d "$windows_build" ] || skip "$windows_build was not built (see windows.build.$arch)"
  [ -f "$prefix/system.reg" ] || skip "the wine prefix $prefix was not made (see windows.wine_prefix)"
  [ "$arch" != x86 ] || [ -f "$(wow64_kernel32 "$prefix")" ] ||
    fail "the wine prefix $prefix has no 32-bit system (made before the emulation was set up?)"
  # shellcheck disable=SC2034  # for the script that sources this file
  run_windows=(env WINEPREFIX="$prefix" "$wine")
  restart_unstarted=wine
}

# Now and then, under the emulation of i386, wine ends with status 1 before the
# program has started, having written nothing at all: with WINEDEBUG=-all that
# looks like a failure of the program, except that the program would have said
# something. Every case's program writes to the files $out or $err whenever it
# fails, so lib.sh's run_status makes a failing run that left both empty once
# more, and notes it; a run that wrote anything is never made again.
# shellcheck disable=SC2034  # read by lib.sh's run_status
restart_unstarted=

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

# Says which Windows program each run of the case ran (lib.sh's run_status
# notes them), for which machine, under what.
show_windows() {
  # shellcheck disable=SC2154  # lib.sh's, which run_status fills
  [ ${#windows_ran[@]} -gt 0 ] || return 0
  local exe format under=$wine
  [ "$windows_arch" != x86 ] || under+=", the 32-bit wine run by qemu-i386"
  for exe in "${!windows_ran[@]}"; do
    [ -f "$exe" ] || continue
    format=$(objdump -f "$exe" | sed -n 's/.*file format //p')
    echo "ran: $exe ($format) under $under"
  done
}
