#!/usr/bin/env bash
# A unit test program's cases under valgrind's memcheck, which sees a write to
# a byte that a heap block does not have even where the allocator leaves room
# for it (AddressSanitizer lets a block of no bytes take one).
# usage: memcheck_test.sh CASE TEST_PROGRAM GTEST_FILTER
# shellcheck source=tests/lib.sh
source "$(dirname "$0")/lib.sh"

case_clean() {
  local program=$1 filter=$2
  require_tool valgrind
  capture valgrind -q --error-exitcode=99 "$program" --gtest_filter="$filter"
  [ "$status" -eq 0 ] || { cat "$out" "$err" >&2; fail "exit status $status under valgrind"; }
  grep -q '^\[  PASSED  \] [1-9]' "$out" || fail "no test of $filter ran"
}

run_case "$@"
