#!/usr/bin/env bash
# The shell's start-up, finalisation, report and exit status, seen from outside
# through shell_test_driver, which runs the shell around a procedure of its own.
# Given the Windows build's driver, with its architecture and a wine prefix,
# the cases run it under wine and expect every line end written as CR LF.
# usage: shell_test.sh CASE DRIVER
#        shell_test.sh CASE DRIVER.exe x86|x64 WINE_PREFIX
# shellcheck source=tests/lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=tests/wine.sh
source "$(dirname "$0")/wine.sh"

# Runs the driver with the procedure named by $1; the caller redirects its
# streams, to $out and $err where it keeps them. Every procedure but `nothing`
# writes to one or the other, so under wine a run of another that wrote
# nothing and failed is one that wine did not start (see run_started).
drive() {
  if [ -n "$windows_program" ] && [ "$1" != nothing ]; then
    run_started "$out" "$err" -- "${run_driver[@]}" "$@"
    return "$status"
  fi
  "${run_driver[@]}" "$@"
}

case_nothing_written() {
  capture drive nothing
  expect_status 0; expect_stdout ""; expect_stderr ""
}

case_open_line_ended() {
  capture drive open-line
  expect_status 0; expect_stdout "abc$eol"; expect_stderr ""
}

case_closed_line_kept() {
  capture drive closed-line
  expect_status 0; expect_stdout "abc$eol"; expect_stderr ""
}

case_escaped_error() {
  local report="${eol}raised CONSTRAINT_ERROR : ourqueue:76 access check failed$eol" procedure
  for procedure in empty-queue empty-queue-after-line; do
    context=$procedure
    capture drive "$procedure"
    expect_status 1; expect_stdout "abc$eol"; expect_stderr "$report"
  done
}

case_empty_message() {
  capture drive empty-message
  expect_status 1; expect_stdout ""; expect_stderr "${eol}raised STORAGE_ERROR$eol"
}

# A message at its capacity of 200 characters is reported whole, after the
# longest kind's name too, and the report keeps its last line end.
case_message_at_capacity() {
  local procedure kind letter message
  for procedure in full-message:CONSTRAINT_ERROR:f longest-report:CONSOLE.DEVICE_ERROR:d; do
    IFS=: read -r procedure kind letter <<<"$procedure"
    context=$procedure
    message=$(printf "$letter%.0s" $(seq 1 200))
    capture drive "$procedure"
    expect_status 1; expect_stdout ""; expect_stderr "${eol}raised $kind : $message$eol"
  done
}

case_report_unwritable() {
  context="standard error closed"
  run_status drive empty-queue >"$out" 2>&-
  expect_status 1; expect_stdout "abc$eol"
  context="standard error on a full device"
  run_status drive empty-queue >"$out" 2>/dev/full
  expect_status 1; expect_stdout "abc$eol"
}

# Finalisation refused, on a normal end and while an error is being reported:
# one report, of the refusal, status 1. On Linux, strace shows that the line
# end is tried only once; under wine the writes strace sees are wine's.
case_finalisation_refused() {
  [ -n "$windows_program" ] || require_tool strace
  local procedure trace=$work/trace
  for procedure in finalisation-refused finalisation-refused-while-reporting; do
    context=$procedure
    if [ -n "$windows_program" ]; then
      capture drive "$procedure"
    else
      capture_writes "$trace" "${run_driver[@]}" "$procedure"
    fi
    expect_status 1
    expect_stdout "abc"
    expect_device_error_report "$eol"
    [ -n "$windows_program" ] && continue
    [ "$(grep -c '^write(1, ' "$trace")" -eq 2 ] || fail "stdout written other than 'abc' and one line end"
    [ "$(grep -c '^write(2, ' "$trace")" -eq 1 ] || fail "stderr written more than once"
  done
}

case=$1
driver=$2
shift 2
windows_program=
if [ $# -ge 2 ]; then
  use_windows "$1" "$2" "$driver"
  shift 2
  run_driver=("${run_windows[@]}" "$driver")
  eol=$crlf
else
  run_driver=("$driver")
  eol=$'\n'
fi
run_case "$case" "$@"
