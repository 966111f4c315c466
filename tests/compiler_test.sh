#!/usr/bin/env bash
# The program built from scratch with each other supported compiler, the
# oldest GCC installed that the build takes (scripts/setup installs the
# oldest the release has) and Clang, warnings as errors, and its transcript; and a compiler below them refused when the build is configured.
# Each build goes to compiler-<compiler> in the build folder.
# usage: see lib.sh
# shellcheck source=tests/lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=tests/lib/program.sh
source "$lib/program.sh"
suite_label=compiler
default_on=host

# Builds the program with the C compiler $1 and the C++ compiler $2.
expect_builds_with() {
  local cc=$1 cxx=$2 dir=$build_dir/compiler-$2 log=$work/build.log
  require_tool "$cc"
  require_tool "$cxx"
  rm -rf "$dir"
  { CC=$cc CXX=$cxx cmake -S "$source_dir" -B "$dir" -DCMAKE_BUILD_TYPE=Release \
      -DQUEUE_SELFTEST_WERROR=ON -DBUILD_TESTING=OFF &&
    cmake --build "$dir" --target queue-selftest; } >"$log" 2>&1 ||
    { tail -n 30 "$log" >&2; fail "the build with $cxx failed"; }
  ! grep -i 'warning' "$log" >&2 || fail "the build with $cxx warned"
  capture "$dir/queue-selftest"
  expect_transcript
  echo "built with $("$cxx" --version | head -n 1)"
}

# The oldest GCC on PATH, as gcc-N and g++-N, at or above the build's oldest.
oldest_installed_gcc() {
  local version
  for version in $(compgen -c g++- | sed -n 's/^g++-\([0-9][0-9]*\)$/\1/p' | sort -n -u); do
    [ "$version" -lt "$oldest_gcc" ] || { echo "$version"; return; }
  done
}

properties gcc_oldest plain cores timeout=900
case_gcc_oldest() {
  local version
  version=$(oldest_installed_gcc)
  [ -n "$version" ] || skip "no g++-N at or above g++-$oldest_gcc is installed"
  expect_builds_with "gcc-$version" "g++-$version"
}

properties clang plain cores timeout=900
case_clang() { expect_builds_with clang clang++; }

# A GCC that says it is one older than the oldest the build takes, GCC 10 (the machine's g++ with its version macro set
# so, which is what CMake reads) is refused, with what the build needs.
properties too_old plain
case_too_old() {
  require_tool g++
  local fake=$work/g++-10 dir=$build_dir/compiler-g++-10
  printf '#!/bin/sh\nexec g++ -U__GNUC__ -D__GNUC__=10 "$@"\n' >"$fake"
  chmod +x "$fake"
  rm -rf "$dir"
  capture env CXX="$fake" cmake -S "$source_dir" -B "$dir" -DBUILD_TESTING=OFF
  expect_status 1
  grep -q '^-- The CXX compiler identification is GNU 10\.' "$out" ||
    fail "the fake compiler does not pass for GCC 10: $(grep 'compiler identification' "$out")"
  local message
  message=$(tr -s ' \n' ' ' <"$err")
  [[ $message == *"queue-selftest needs GCC $oldest_gcc or Clang 14 or later; $fake is GNU 10."* ]] ||
    fail "the configuration did not say what it needs: $message"
  rm -rf "$dir"
}

run_case "$@"
