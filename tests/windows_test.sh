#!/usr/bin/env bash
# The Windows builds: both presets built with the mingw-w64 cross compilers and
# inspected, and both programs run under wine64: the 64-bit one directly, the
# 32-bit one through Debian's 32-bit wine, whose i386 code qemu's user-mode
# emulation runs (the kernel hands it every 32-bit ELF program through
# binfmt_misc). The transcript expected on Windows is the Linux one with every
# LF written as CR LF by text mode.
# usage: windows_test.sh build x86|x64 SOURCE_DIR BUILD_DIR
#        windows_test.sh wine_prefix PREFIX
#        windows_test.sh CASE x86|x64 PREFIX WINDOWS_BUILD_DIR TRANSCRIPT [WITH_PIPE]
# shellcheck source=tests/lib.sh
source "$(dirname "$0")/lib.sh"

export WINEDEBUG=-all
# No .NET or HTML engine is wanted, and none is to be offered for download.
export WINEDLLOVERRIDES="mscoree=;mshtml="

crlf=$'\r\n'

# Sets `wine` to wine64's 64-bit loader, which its package keeps off PATH.
find_wine() {
  wine=$(command -v wine64 || dpkg -L wine64 2>/dev/null | grep -m 1 '/wine64$') ||
    skip "wine64 is not installed"
  [ -x "$wine" ] || skip "wine64's loader $wine is not executable"
}

# Builds one Windows preset from scratch, warnings as errors, and checks the
# result: a console program for the right machine that needs no DLL beyond
# the system's own, with the hardening that applies on Windows: an image the
# loader can move (and, on x64, move anywhere), data that cannot run, and a
# stack protector.
case_build() {
  local arch=$1 source=$2 dir=$3 triple format machine magic placement
  case $arch in
    x86) triple=i686-w64-mingw32 format=pei-i386 machine=i386 magic=010b
         placement=(DYNAMIC_BASE NX_COMPAT) ;;
    x64) triple=x86_64-w64-mingw32 format=pei-x86-64 machine=i386:x86-64 magic=020b
         placement=(DYNAMIC_BASE NX_COMPAT HIGH_ENTROPY_VA) ;;
    *) fail "no such architecture: $arch" ;;
  esac
  require_tool "$triple-g++"
  local log=$work/build.log
  { cmake -S "$source" --preset "windows-$arch" -B "$dir" -DBUILD_TESTING=ON &&
    cmake --build "$dir" --clean-first; } >"$log" 2>&1 ||
    { tail -n 30 "$log" >&2; fail "the windows-$arch build failed"; }
  ! grep -i 'warning' "$log" >&2 || fail "the windows-$arch build warned"

  local exe=$dir/queue-selftest.exe headers
  headers=$("$triple-objdump" -f -p "$exe") || fail "$exe is not a Windows program"
  grep -q "file format $format\$" <<<"$headers" || fail "$exe is not $format"
  grep -q "^architecture: $machine," <<<"$headers" || fail "$exe is not for $machine"
  grep -q "^Magic[[:space:]]*$magic" <<<"$headers" || fail "$exe has not the optional header $magic"
  grep -q "^Subsystem[[:space:]].*(Windows CUI)\$" <<<"$headers" || fail "$exe is not a console program"
  local dll
  for dll in $(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers"); do
    case ${dll,,} in
      kernel32.dll | msvcrt.dll | advapi32.dll) ;;
      *) fail "$exe needs $dll" ;;
    esac
  done
  local characteristic
  for characteristic in "${placement[@]}"; do
    grep -q "^[[:space:]]*$characteristic\$" <<<"$headers" || fail "$exe is not $characteristic"
  done
  local symbols found
  symbols=$("$triple-nm" "$exe") || fail "cannot read the symbols of $exe"
  grep -q ' T _*__stack_chk_fail$' <<<"$symbols" || fail "$exe has no stack protector"
  # Built without exceptions, it links nothing of the C++ runtime's exception support.
  found=$(exception_runtime_symbols <<<"$symbols") &&
    fail "$exe links the exception runtime: $(echo $found)"
  return 0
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

installed_package() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

# Where the 32-bit wine finds its system DLLs in a prefix. A prefix made while
# i386 programs could not run has none, and every 32-bit program fails in it.
wow64_kernel32() { echo "$1/drive_c/windows/syswow64/kernel32.dll"; }

# Makes the test suite's own wine prefix, so that no run of the program is a
# first start (which takes seconds and talks on standard error). One made
# before the emulation was set up is made again, so that it has the 32-bit
# system as well.
case_wine_prefix() {
  local prefix=$1
  find_wine
  if [ -f "$prefix/system.reg" ] && [ ! -f "$(wow64_kernel32 "$prefix")" ] &&
    (QUEUE_SELFTEST_NO_SKIPS=0 require_emulation >/dev/null); then
    echo "remaking $prefix, made before i386 programs could run"
    WINEPREFIX=$prefix "$(dirname "$wine")/wineserver" -k 2>/dev/null || true
    rm -rf "$prefix"
  fi
  WINEPREFIX=$prefix "$wine" wineboot --init >"$work/wineboot.log" 2>&1 ||
    { cat "$work/wineboot.log" >&2; fail "wineboot failed"; }
  WINEPREFIX=$prefix "$(dirname "$wine")/wineserver" -w
}

# Expects the report of a refused write, written through text mode too.
expect_windows_device_error() {
  expect_status 1
  expect_device_error_report "$crlf"
}

case_transcript() {
  local expected
  read_whole expected "$transcript"
  capture "${run_windows[@]}" "$program"
  expect_status 0
  expect_stdout "${expected//$'\n'/$crlf}"
  expect_stderr ""
}

case_full_device() {
  run_status "${run_windows[@]}" "$program" >/dev/full 2>"$err"
  expect_windows_device_error
}

case_stdout_closed() {
  run_status "${run_windows[@]}" "$program" >&- 2>"$err"
  expect_windows_device_error
}

# On Windows the write fails with EPIPE or EINVAL; either is a refused write.
case_reader_gone() {
  local with_pipe=$1
  run_status "$with_pipe" reader-gone "${run_windows[@]}" "$program" 2>"$err"
  expect_windows_device_error
}

case_invalid_parameter() {
  capture "${run_windows[@]}" "$build/invalid_parameter_probe.exe"
  expect_stderr ""
  expect_status 0
}

# The 32-bit program runs under the emulation, not beside it: with qemu asked
# to trace the system calls of what it runs (QEMU_STRACE), the trace holds the
# program's first line going out, 46 characters and CR LF in one write, and
# the transcript arrives whole. Where the emulation fails, wine says
# "Application could not be started" on standard output instead.
case_emulation() {
  local expected
  read_whole expected "$transcript"
  capture env QEMU_STRACE=1 "${run_windows[@]}" "$program"
  grep -q 'could not be started' "$out" && fail "wine could not start the program: $(head -c 300 "$out")"
  expect_status 0
  expect_stdout "${expected//$'\n'/$crlf}"
  grep -Eq '^[0-9]+ write\([0-9]+,0x[0-9a-f]+,47\) = 47$' "$err" ||
    fail "qemu traced no write of the first line: $(grep -c . "$err") lines of trace"
}

case=$1
shift
case $case in
  build | wine_prefix) ;;
  *)
    arch=$1 prefix=$2 build=$3 transcript=$4
    shift 4
    find_wine
    [ "$arch" != x86 ] || require_emulation
    program=$build/queue-selftest.exe
    [ -f "$program" ] || skip "$program was not built (see the build test)"
    [ -f "$prefix/system.reg" ] || skip "the wine prefix $prefix was not made (see its test)"
    [ "$arch" != x86 ] || [ -f "$(wow64_kernel32 "$prefix")" ] ||
      fail "the wine prefix $prefix has no 32-bit system (made before the emulation was set up?)"
    run_windows=(env WINEPREFIX="$prefix" "$wine")
    ;;
esac
run_case "$case" "$@"
