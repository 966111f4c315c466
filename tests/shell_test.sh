#!/usr/bin/env bash
# The shell's start-up, finalisation, report and exit status, seen from outside
# through shell_test_driver, which runs the shell around a procedure of its own.
# Every case runs in every build, the Windows ones' under wine, where every
# line end is written as CR LF.
# usage: see lib.sh
# shellcheck source=tests/lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=tests/lib/program.sh
source "$lib/program.sh"
default_on=linux,windows

# Runs the driver with the procedure named by $1 as capture does.
drive() {
  capture "${driver[@]}" "$@"
}

case_nothing_written() {
  drive nothing
  expect_status 0; expect_stdout ""; expect_stderr ""
}

case_open_line_ended() {
  drive open-line
  expect_status 0; expect_stdout "abc$eol"; expect_stderr ""
}

case_closed_line_kept() {
  drive closed-line
  expect_status 0; expect_stdout "abc$eol"; expect_stderr ""
}

case_escaped_error() {
  local report="${eol}raised CONSTRAINT_ERROR : ourqueue:76 access check failed$eol" procedure
  for procedure in empty-queue empty-queue-after-line; do
    context=$procedure
    drive "$procedure"
    expect_status 1; expect_stdout "abc$eol"; expect_stderr "$report"
  done
}

case_empty_message() {
  drive empty-message
  expect_status 1; expect_stdout ""; expect_stderr "${eol}raised STORAGE_ERROR$eol"
}

# The shortest message there is, one letter, is reported as any other.
case_one_letter_message() {
  drive one-letter-message
  expect_status 1; expect_stdout ""; expect_stderr "${eol}raised STORAGE_ERROR : x$eol"
}

# A message at its capacity of 200 characters is reported whole, after the
# longest kind's name too, and the report keeps its last line end.
case_message_at_capacity() {
  local procedure kind letter message
  for procedure in full-message:CONSTRAINT_ERROR:f longest-report:CONSOLE.DEVICE_ERROR:d; do
    IFS=: read -r procedure kind letter <<<"$procedure"
    context=$procedure
    message=$(printf "$letter%.0s" $(seq 1 200))
    drive "$procedure"
    expect_status 1; expect_stdout ""; expect_stderr "${eol}raised $kind : $message$eol"
  done
}

case_report_unwritable() {
  context="standard error closed"
  run_status "${driver[@]}" empty-queue >"$out" 2>&-
  expect_status 1; expect_stdout "abc$eol"
  context="standard error on a full device"
  run_status "${driver[@]}" empty-queue >"$out" 2>/dev/full
  expect_status 1; expect_stdout "abc$eol"
}

# Finalisation refused, on a normal end and while an error is being reported:
# one report, of the refusal, status 1. On Linux, strace shows that the line
# end is tried only once; under wine the writes strace sees are wine's.
case_finalisation_refused() {
  local on_windows=
  [ "$system" == Windows ] && on_windows=1
  [ -n "$on_windows" ] || require_tool strace
  local procedure trace=$work/trace
  for procedure in finalisation-refused finalisation-refused-while-reporting; do
    context=$procedure
    if [ -n "$on_windows" ]; then
      drive "$procedure"
    else
      capture_writes "$trace" "${driver[@]}" "$procedure"
    fi
    expect_status 1
    expect_stdout "abc"
    expect_device_error_report "$eol"
    [ -n "$on_windows" ] && continue
    [ "$(grep -c '^write(1, ' "$trace")" -eq 2 ] || fail "stdout written other than 'abc' and one line end"
    [ "$(grep -c '^write(2, ' "$trace")" -eq 1 ] || fail "stderr written more than once"
  done
}

run_case "$@"
