#!/usr/bin/env bash
# The Windows builds: both presets built here, in the build folder, with the
# mingw-w64 cross compilers and inspected, the suite's own wine prefix, and
# what runs on Windows beside the program and the shell's driver (whose cases
# are program_test.sh's and shell_test.sh's): the modules' unit suites and a
# probe of the C runtime, under wine64 (see wine.sh).
# usage: see lib.sh
# shellcheck source=tests/lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=tests/wine.sh
source "$(dirname "$0")/wine.sh"
suite_label=windows
default_on=windows

# Builds one Windows preset from scratch, warnings as errors, and checks the
# result: a console program for the right machine that needs no DLL beyond
# the system's own, with the hardening that applies on Windows: an image the
# loader can move (and, on x64, move anywhere), data that cannot run, and a
# stack protector. Each takes about a minute on two cores.
properties build on=host plain params="$(toolchain_archs windows)" sets=windows_{} timeout=900
case_build() {
  local arch=$1 dir=$build_dir/windows-$1 triple format target_machine magic placement
  case $arch in
    x86) triple=i686-w64-mingw32 format=pei-i386 target_machine=i386 magic=010b
         placement=(DYNAMIC_BASE NX_COMPAT) ;;
    x64) triple=x86_64-w64-mingw32 format=pei-x86-64 target_machine=i386:x86-64 magic=020b
         placement=(DYNAMIC_BASE NX_COMPAT HIGH_ENTROPY_VA) ;;
    *) fail "no such architecture: $arch" ;;
  esac
  require_tool "$triple-g++"
  local log=$work/build.log
  { cmake --fresh -S "$source_dir" --preset "windows-$arch" -B "$dir" -DBUILD_TESTING=ON &&
    cmake --build "$dir" --clean-first; } >"$log" 2>&1 ||
    { tail -n 30 "$log" >&2; fail "the windows-$arch build failed"; }
  ! grep -i 'warning' "$log" >&2 || fail "the windows-$arch build warned"

  local exe=$dir/queue-selftest.exe headers
  headers=$("$triple-objdump" -f -p "$exe") || fail "$exe is not a Windows program"
  grep -q "file format $format\$" <<<"$headers" || fail "$exe is not $format"
  grep -q "^architecture: $target_machine," <<<"$headers" || fail "$exe is not for $target_machine"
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
properties wine_prefix on=host plain sets=wine
case_wine_prefix() {
  local prefix=$build_dir/wine-prefix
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

# The C runtime's invalid-parameter handler, as the platform layer sets it,
# returns: a write to a descriptor that is not open fails, and the probe goes on.
case_invalid_parameter() {
  capture "${run_windows[@]}" "$windows_build/invalid_parameter_probe.exe"
  expect_stderr ""
  expect_status 0
}

# Reads GoogleTest's list of tests (--gtest_list_tests) on standard input and
# prints each test's whole name, SUITE.TEST, one a line, sorted: the order the
# tests register in differs with the build's link order.
test_names() {
  tr -d '\r' | awk '/^Running main\(\) from / { next }
    /^[^ ]/ { suite = $1; next }
    { print suite $1 }' | sort
}

# A module's unit suite, built for Windows, passes whole under wine: every test
# of the same suite built for Linux ($2) runs, none is skipped or disabled.
whole_unit_suite() {
  local suite=$1 linux_suite=$2 listed linux_listed tests_run
  local exe=$windows_build/$suite.exe
  [ -f "$exe" ] || fail "$exe was not built"
  # (GoogleTest's own main names its source file first, which differs.)
  capture "${run_windows[@]}" "$exe" --gtest_list_tests
  expect_status 0
  listed=$(test_names <"$out")
  linux_listed=$("$linux_suite" --gtest_list_tests | test_names) ||
    fail "cannot list the tests of $linux_suite"
  [ "$listed" == "$linux_listed" ] ||
    { diff <(echo "$linux_listed") <(echo "$listed") >&2; fail "$suite lists other tests than on Linux"; }

  # (wine's own notes on standard error, of the death tests' children, are
  # shown and not held against the suite.)
  capture "${run_windows[@]}" "$exe" --gtest_brief=1
  cat "$out" "$err"
  expect_status 0
  tests_run=$(grep -c . <<<"$listed")
  tr -d '\r' <"$out" | grep -qx "\[  PASSED  \] $tests_run tests\?\." ||
    fail "$suite did not pass all its $tests_run tests"
  ! grep -Eq 'SKIPPED|DISABLED' "$out" || fail "$suite skipped or disabled tests"
}
case_base_test() { whole_unit_suite base_test "$base_test"; }
case_console_test() { whole_unit_suite console_test "$console_test"; }
case_ourqueue_test() { whole_unit_suite ourqueue_test "$ourqueue_test"; }

# The 32-bit program runs under the emulation, not beside it: with qemu asked
# to trace the system calls of what it runs (QEMU_STRACE), the trace holds the
# program's first line going out, 46 characters and CR LF in one write, and
# the transcript arrives whole. Where the emulation fails, wine says
# "Application could not be started" on standard output instead. The other
# cases of the 32-bit build wait for this one.
properties emulation on=windows-x86 sets=emulation
case_emulation() {
  capture env QEMU_STRACE=1 "${program[@]}"
  grep -q 'could not be started' "$out" && fail "wine could not start the program: $(head -c 300 "$out")"
  expect_status 0
  expect_stdout "$expected_transcript"
  grep -Eq '^[0-9]+ write\([0-9]+,0x[0-9a-f]+,47\) = 47$' "$err" ||
    fail "qemu traced no write of the first line: $(grep -c . "$err") lines of trace"
}

run_case "$@"
