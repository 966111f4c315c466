#!/usr/bin/env bash
# The shell's start-up, finalisation, report and exit status, seen from outside
# through shell_test_driver, which runs the shell around a procedure of its own.
# usage: shell_test.sh CASE DRIVER
# shellcheck source=tests/lib.sh
source "$(dirname "$0")/lib.sh"

empty_queue_report=$'\nraised CONSTRAINT_ERROR : ourqueue:76 access check failed\n'

case_nothing_written() {
  capture "$driver" nothing
  expect_status 0; expect_stdout ""; expect_stderr ""
}

case_open_line_ended() {
  capture "$driver" open-line
  expect_status 0; expect_stdout $'abc\n'; expect_stderr ""
}

case_closed_line_kept() {
  capture "$driver" closed-line
  expect_status 0; expect_stdout $'abc\n'; expect_stderr ""
}

case_escaped_error() {
  capture "$driver" empty-queue
  expect_status 1; expect_stdout $'abc\n'; expect_stderr "$empty_queue_report"
  capture "$driver" empty-queue-after-line
  expect_status 1; expect_stdout $'abc\n'; expect_stderr "$empty_queue_report"
}

case_empty_message() {
  capture "$driver" empty-message
  expect_status 1; expect_stdout ""; expect_stderr $'\nraised STORAGE_ERROR\n'
}

case_message_at_capacity() {
  local message
  message=$(printf 'f%.0s' $(seq 1 200))
  capture "$driver" full-message
  expect_status 1; expect_stdout ""; expect_stderr $'\nraised CONSTRAINT_ERROR : '"$message"$'\n'
}

case_report_unwritable() {
  run_status "$driver" empty-queue >"$out" 2>&-
  expect_status 1; expect_stdout $'abc\n'
  run_status "$driver" empty-queue >"$out" 2>/dev/full
  expect_status 1; expect_stdout $'abc\n'
}

# Finalisation refused, on a normal end and while an error is being reported:
# one report, of the refusal, status 1, and the line end tried only once.
case_finalisation_refused() {
  require_tool strace
  local procedure trace=$work/trace
  for procedure in finalisation-refused finalisation-refused-while-reporting; do
    capture_writes "$trace" "$driver" "$procedure"
    expect_status 1
    expect_stdout "abc"
    expect_device_error_report
    [ "$(grep -c '^write(1, ' "$trace")" -eq 2 ] || fail "$procedure: stdout written other than 'abc' and one line end"
    [ "$(grep -c '^write(2, ' "$trace")" -eq 1 ] || fail "$procedure: stderr written more than once"
  done
}

case=$1
driver=$2
shift 2
run_case "$case" "$@"
