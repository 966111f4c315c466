# Running commands from a case: every run has a time limit, keeps its exit
# status in `status`, and, through capture, its standard output and error in
# the files $out and $err; traced runs show each write the program made.
# Sourced by tests/lib.sh, which sets up the case's work folder.

# shellcheck shell=bash disable=SC2154,SC2034  # set and read by tests/lib.sh and the facts

out=$work/stdout
err=$work/stderr
status=0
# Set once a case has run a command through run_status: a failure then shows
# that run's status and standard error.
ran=

# The build's programs that the case ran under the emulator, which run_case
# shows when the case ends.
declare -A emulated_ran=()

# The stand-ins, small scripts that play the tools a project script drives,
# for the cases that run the project's scripts (tests/stand-ins/).
stand_ins=$(cd "$(dirname "${BASH_SOURCE[0]}")/../stand-ins" && pwd)

# stand_in_bin FOLDER STAND_IN:NAME...: makes FOLDER a folder of commands to
# put first on PATH, each NAME a link to the stand-in STAND_IN.
stand_in_bin() {
  local folder=$1 item
  shift
  mkdir -p "$folder"
  for item in "$@"; do ln -sf "$stand_ins/${item%%:*}" "$folder/${item#*:}"; done
}

# sources_copy FOLDER [PATH | STAND_IN:PATH]...: copies the sources into
# FOLDER, for a script to run there as it would in them: the paths named
# (each STAND_IN:PATH a link to that stand-in instead, in place of a copied
# file), or, when none is, everything but the builds and version control.
sources_copy() {
  local folder=$1 item
  shift
  mkdir -p "$folder"
  if [ $# -eq 0 ]; then
    (cd "$source_dir" && tar --exclude=./build --exclude=./.git -cf - .) | tar -C "$folder" -xf - ||
      fail "the sources cannot be copied into $folder"
    return 0
  fi
  for item in "$@"; do
    mkdir -p "$(dirname "$folder/${item#*:}")"
    if [[ $item == *:* ]]; then
      ln -sf "$stand_ins/${item%%:*}" "$folder/${item#*:}"
    else
      cp -r "$source_dir/$item" "$folder/$item" || fail "$item cannot be copied into $folder"
    fi
  done
}

# Every run has a time limit of its own, of run_limit seconds, so that a
# program that spins fails its case by name, and not at the end of the case's
# own limit. The limit is for a hang: a run takes a few seconds at most, even
# emulated and traced on a machine whose every core is busy. A run that needs
# longer says so: `run_limit=300 capture ...`.
run_limit=120

# Runs the command and keeps its status; the caller redirects its streams.
# Every run of a case goes through here, which notes the build's emulation
# scripts among its words, and fails the case when the run is not over within
# run_limit seconds.
run_status() {
  local word
  for word in "$@"; do
    if [ -n "$word" ] && [ -n "${emulated_file[$word]-}" ]; then emulated_ran[$word]=1; fi
  done
  ran=1
  limited_run "$@"
}

# Runs the command for run_limit seconds at most, and keeps its status. Past
# that, timeout(1) ends it and everything it started (with SIGTERM, and SIGKILL
# 5 s later), and the case fails.
limited_run() {
  local started=$SECONDS
  status=0
  timeout -k 5 "$run_limit" "$@" {notes}>&- || status=$?
  if { [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; } && [ $((SECONDS - started)) -ge $((run_limit - 1)) ]; then
    fail "the run did not end within $run_limit s: $*"
  fi
}

# Runs the command as limited_run does, and returns its status, leaving the
# last run's (`status`) as it was: for the tools a case drives (a package
# manager, a release, wine's prefix), whose output the caller keeps.
limited() {
  local status
  limited_run "$@"
  return "$status"
}

# Runs the command with standard output and standard error into $out and $err
# (unless the command redirects them itself) and keeps its status.
capture() {
  run_status "$@" >"$out" 2>"$err"
}

# Runs the command (arguments after the first) under strace, writing the trace
# of its write calls to the file $1; then as capture.
capture_writes() {
  local tracer
  traced "$1"
  shift
  capture "${tracer[@]}" "$@"
}

# Sets `tracer` to the command that runs the command after it under strace,
# writing the trace of its write calls to the file $1. LeakSanitizer cannot
# work under a tracer, so it is off: a sanitizer build leaves its leak check
# to the untraced runs.
traced() {
  tracer=(env ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" strace -qq -e trace=write -o "$1")
}

# Prints, from the strace file $1, each write to standard output as the count
# of bytes it was given and what it returned, all on one line: "46 46 11 -1".
stdout_writes() {
  local writes
  mapfile -t writes < <(sed -n 's/^write(1, .*, \([0-9]*\)) *= \(-\{0,1\}[0-9]*\).*/\1 \2/p' "$1")
  echo "${writes[*]}"
}

# The setting that has the dynamic loader of the program under test load the
# library $1 first. Under the emulation it is given to the target's loader
# alone (QEMU_SET_ENV): the host's programs on the way would refuse it.
preload() {
  if [ ${#emulator[@]} -gt 0 ]; then
    echo "QEMU_SET_ENV=LD_PRELOAD=$1"
  else
    echo "LD_PRELOAD=$1"
  fi
}
