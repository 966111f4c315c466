#!/usr/bin/env bash
# The program built from scratch with another supported compiler, warnings as
# errors, and its transcript. A compiler below the supported versions is
# refused by the configuration in one line, which the case checks too.
# usage: compiler_test.sh build CC CXX SOURCE_DIR BUILD_DIR TRANSCRIPT
# shellcheck source=tests/lib.sh
source "$(dirname "$0")/lib.sh"

case_build() {
  local cc=$1 cxx=$2 source=$3 dir=$4 log=$work/build.log
  transcript=$5
  require_tool "$cc"
  require_tool "$cxx"
  rm -rf "$dir"
  { CC=$cc CXX=$cxx cmake -S "$source" -B "$dir" -DCMAKE_BUILD_TYPE=Release \
      -DQUEUE_SELFTEST_WERROR=ON -DBUILD_TESTING=OFF &&
    cmake --build "$dir" --target queue-selftest; } >"$log" 2>&1 ||
    { tail -n 30 "$log" >&2; fail "the build with $cxx failed"; }
  ! grep -i 'warning' "$log" >&2 || fail "the build with $cxx warned"
  capture "$dir/queue-selftest"
  expect_transcript
  echo "built with $("$cxx" --version | head -n 1)"
}

run_case "$@"
