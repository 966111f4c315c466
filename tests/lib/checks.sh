# What a case expects: of the last run (its status, standard output and
# error), and failing or skipping the case with a message that says why.
# Sourced by tests/lib.sh.

# shellcheck shell=bash disable=SC2154  # set and read by tests/lib.sh and the facts

# What a case is doing when it checks, set by cases that check the same things
# in many runs; every failure names it.
context=

# Fails the case with the message: on the script's own standard error, even
# from inside a run whose streams go elsewhere.
fail() {
  echo "FAIL: ${context:+$context: }$*" >&"$notes"
  if [ -n "$ran" ]; then
    local text
    read_whole text "$err"
    echo "  the last run: exit status $status, stderr '$(escaped "${text:0:400}")'" >&"$notes"
  fi
  exit 1
}

# Skips the case with the reason (CTest counts status 77 as skipped), or fails
# it where nothing may be skipped (QUEUE_SELFTEST_NO_SKIPS=1, as in CI).
skip() {
  [ "${QUEUE_SELFTEST_NO_SKIPS:-0}" != 1 ] || fail "cannot run: $*"
  echo "SKIP: $*"
  exit 77
}

# Skips the case unless `tool` is on PATH.
require_tool() {
  command -v "$1" >/dev/null || skip "$1 is not installed"
}

expect_status() {
  [ "$status" -eq "$1" ] || fail "exit status $status, expected $1"
}

expect_stdout() {
  local text
  read_whole text "$out"
  [ "$text" == "$1" ] || fail "stdout differs $(first_difference "$1" "$text")"
}

expect_stderr() {
  local text
  read_whole text "$err"
  [ "$text" == "$1" ] || fail "stderr differs $(first_difference "$1" "$text")"
}
