#!/usr/bin/env bash
# The Windows builds: both presets built with the mingw-w64 cross compilers and
# inspected, and both programs, and the modules' unit suites built with them,
# run under wine64 (see wine.sh). The transcript expected on Windows is the
# Linux one with every LF written as CR LF by text mode.
# usage: windows_test.sh build x86|x64 SOURCE_DIR BUILD_DIR
#        windows_test.sh wine_prefix PREFIX
#        windows_test.sh CASE x86|x64 PREFIX WINDOWS_BUILD_DIR TRANSCRIPT [WITH_PIPE]
#        windows_test.sh unit_suite x86|x64 PREFIX WINDOWS_BUILD_DIR TRANSCRIPT SUITE LINUX_SUITE
# shellcheck source=tests/lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=tests/wine.sh
source "$(dirname "$0")/wine.sh"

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
  { cmake --fresh -S "$source" --preset "windows-$arch" -B "$dir" -DBUILD_TESTING=ON &&
    cmake --build "$dir" --clean-first; } >"$log" 2>&1 ||
    { tail -n 30 "$log" >&2; fail "the windows-$arch build failed"; }
  ! grep -i 'warning' "$log" >&2 || fail "the windows-$arch build warned"

  local exe=$dir/queue-selftest.exe headers
  headers=$("$triple-objdump" -f -p "$exe") || fail "$exe is not a Windows program"
  grep -q "file format $format\$" <<<"$headers" || fail "$exe is not $format"
  grep -q "^architecture: $machine," <<<"$headers" || fail "$exe is not for $machine"
  grep -q "^Magic[[:space:]]*$magic" <<<"$headers" || fail "$exe has not the optional header $magic"
  grep -q "^Subsystem[[:space:]].*(Windows CUI)\$" <<<"$headers" || fail "$exe is not a console program"
  expect_system_dlls_only "$exe" "$triple"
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
  run_started "$out" "$err" -- "${run_windows[@]}" "$program" >"$out" 2>"$err"
  expect_status 0
  expect_stdout "${expected//$'\n'/$crlf}"
  expect_stderr ""
}

case_full_device() {
  run_started "$err" -- "${run_windows[@]}" "$program" >/dev/full 2>"$err"
  expect_windows_device_error
}

case_stdout_closed() {
  run_started "$err" -- "${run_windows[@]}" "$program" >&- 2>"$err"
  expect_windows_device_error
}

# On Windows the write fails with EPIPE or EINVAL; either is a refused write.
case_reader_gone() {
  local with_pipe=$1
  run_started "$err" -- "$with_pipe" reader-gone "${run_windows[@]}" "$program" 2>"$err"
  expect_windows_device_error
}

case_invalid_parameter() {
  windows_program=$build/invalid_parameter_probe.exe
  run_started "$out" "$err" -- "${run_windows[@]}" "$windows_program" >"$out" 2>"$err"
  expect_stderr ""
  expect_status 0
}

# A module's unit suite, built for Windows, passes whole under wine: every test
# of the same suite built for Linux ($2) runs, none is skipped or disabled.
case_unit_suite() {
  local suite=$1 linux_suite=$2 listed linux_listed ran
  windows_program=$build/$suite.exe
  [ -f "$windows_program" ] || fail "$windows_program was not built"
  # (GoogleTest's own main names its source file first, which differs.)
  run_started "$out" "$err" -- "${run_windows[@]}" "$windows_program" --gtest_list_tests \
    >"$out" 2>"$err"
  expect_status 0
  listed=$(tr -d '\r' <"$out" | grep -v '^Running main() from ')
  linux_listed=$("$linux_suite" --gtest_list_tests | grep -v '^Running main() from ') ||
    fail "cannot list the tests of $linux_suite"
  [ "$listed" == "$linux_listed" ] ||
    { diff <(echo "$linux_listed") <(echo "$listed") >&2; fail "$suite lists other tests than on Linux"; }

  # (wine's own notes on standard error, of the death tests' children, are
  # shown and not held against the suite.)
  run_started "$out" "$err" -- "${run_windows[@]}" "$windows_program" --gtest_brief=1 \
    >"$out" 2>"$err"
  cat "$out" "$err"
  expect_status 0
  ran=$(grep -c '^[[:space:]]' <<<"$listed")
  tr -d '\r' <"$out" | grep -qx "\[  PASSED  \] $ran tests\?\." ||
    fail "$suite did not pass all its $ran tests"
  ! grep -Eq 'SKIPPED|DISABLED' "$out" || fail "$suite skipped or disabled tests"
}

# The 32-bit program runs under the emulation, not beside it: with qemu asked
# to trace the system calls of what it runs (QEMU_STRACE), the trace holds the
# program's first line going out, 46 characters and CR LF in one write, and
# the transcript arrives whole. Where the emulation fails, wine says
# "Application could not be started" on standard output instead.
case_emulation() {
  local expected
  read_whole expected "$transcript"
  # (qemu's trace on standard error is not the program's: only the transcript
  # shows that the program started.)
  run_started "$out" -- env QEMU_STRACE=1 "${run_windows[@]}" "$program" >"$out" 2>"$err"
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
    program=$build/queue-selftest.exe
    use_windows "$arch" "$prefix" "$program"
    ;;
esac
run_case "$case" "$@"
