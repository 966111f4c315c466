#!/usr/bin/env bash
# A suite's script as tests/lib.sh runs it, with cases that do what the cases
# of the real suites do to the world around them, for the tests of the
# harness (scripts_test.sh's harness.*).
# usage: see lib.sh
# shellcheck source=tests/lib.sh
source "$(dirname "$0")/../lib.sh"
# shellcheck source=tests/lib/rpm.sh
source "$lib/rpm.sh"

# Leaves a file in its temporary folder and one in its home, as lintian and
# rpm do, and says where they are and where rpm keeps its database.
case_leaves_files() {
  echo "temporary=$(mktemp)"
  touch "$HOME/.harness-probe"
  echo "home=$HOME"
  echo "rpm database=$(rpm --eval %_dbpath)"
}

# Say how many processes they may run at once.
properties jobs cores
case_jobs() { echo "jobs=$jobs builds=$CMAKE_BUILD_PARALLEL_LEVEL"; }
case_one_job() { echo "jobs=$jobs builds=$CMAKE_BUILD_PARALLEL_LEVEL"; }

# Registered with every kind of property a case can have; and with the
# property $STAND_IN_PROPERTY too, where the caller gives one.
properties registered cores timeout=900 static sets=thing lock=resource
properties on_windows on=windows needs=thing lock=resource
case_registered() { :; }
case_on_windows() { :; }
[ -z "${STAND_IN_PROPERTY-}" ] || properties one_job "$STAND_IN_PROPERTY"

# Runs what ignores SIGTERM for five minutes, with a limit of a second.
case_hangs() {
  run_limit=1 capture bash -c 'trap "" TERM; sleep 300'
}

run_case "$@"
