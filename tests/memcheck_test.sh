#!/usr/bin/env bash
# A unit test program's cases under valgrind's memcheck, which sees a write to
# a byte that a heap block does not have even where the allocator leaves room
# for it (AddressSanitizer lets a block of no bytes take one).
# usage: see lib.sh
# shellcheck source=tests/lib.sh
source "$(dirname "$0")/lib.sh"

# Runs the tests of the unit test program $1 that the GoogleTest filter $2
# selects under memcheck; fails on any error it finds.
expect_clean() {
  local suite=$1 filter=$2
  require_tool valgrind
  capture valgrind -q --error-exitcode=99 "$suite" --gtest_filter="$filter"
  [ "$status" -eq 0 ] || { cat "$out" "$err" >&2; fail "exit status $status under valgrind"; }
  grep -q '^\[  PASSED  \] [1-9]' "$out" || fail "no test of $filter ran"
}

# The blocks heap_allocate gives, a block for nothing among them, are used
# whole.
properties heap on=host plain
case_heap() { expect_clean "${unit_suite[base_test]}" 'HeapAllocate.*'; }

run_case "$@"
