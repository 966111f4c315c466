# The program under test, for the scripts whose cases run it or read what it
# writes. As a case enters its build (`entering`), the commands that run the
# build's programs, made of the facts of the same names: `program` runs
# queue-selftest (with --static, the statically linked one), `driver` the
# shell's test driver, each put in front of the program's arguments; what
# the target writes for each LF of the program's output (`eol`) and the
# transcript written so (`expected_transcript`). The checks of a clean run
# and of the device error's report. And, as the case ends well (`leaving`),
# which of the build's programs it ran under the emulator, for which
# machine: failing where one is for another machine than the build's.

# shellcheck shell=bash disable=SC2154,SC2034  # set and read by tests/lib.sh and the facts

# shellcheck source=tests/lib/built_files.sh
source "$lib/built_files.sh"

eol=$'\n'
expected_transcript=

enter_program() {
  if [ -n "$static" ]; then
    [ -n "$static_program" ] || fail "$build_dir has no statically linked program"
    program=$static_program
  fi
  # shellcheck disable=SC2128,SC2178  # the facts' paths become commands
  program=("$program") driver=("$driver")
  printf -v eol '%b' "$line_end"
  local text
  read_whole text "$transcript"
  expected_transcript=${text//$'\n'/$eol}
}
entering+=(enter_program)

# A clean run of the program: the transcript on standard output, nothing on
# standard error, status 0.
expect_transcript() {
  expect_status 0
  expect_stdout "$expected_transcript"
  expect_stderr ""
}

# The report of a refused write to standard output; its message names the
# place in the console module's source that saw the refusal. Its line ends are
# the target's ($eol), or $1.
expect_device_error_report() {
  local line_end=${1-$eol} text
  local pattern="^${line_end}raised CONSOLE\\.DEVICE_ERROR : console\\.cpp:[1-9][0-9]*${line_end}\$"
  read_whole text "$err"
  [[ "$text" =~ $pattern ]] || fail "stderr is '$(escaped "$text")', expected a device error report"
}

# Says which of the build's programs the case ran under the emulator (the
# runs that run_status noted), for which machine, and fails when one is for
# another machine than the build's.
show_emulated() {
  local script file found
  for script in "${!emulated_ran[@]}"; do
    file=${emulated_file[$script]}
    found=$(machine_of "$file")
    [ "$found" == "$(cross_machine)" ] || fail "$file is for '$found', not $(cross_machine)"
    echo "ran: $file ($found) under ${emulator[*]}"
  done
}
leaving+=(show_emulated)
