# shellcheck shell=bash
# The targets, this machine's own among them, read from their toolchain files
# by cmake/scripts/toolchain_facts.cmake (cmake/toolchain_facts.cmake says how
# a target is named, and which build makes its programs). Sourced by
# scripts/setup, scripts/test and the cases that run the project's scripts or
# release for some targets (tests/scripts_test.sh, tests/repository_test.sh).

# toolchain_facts FAMILIES [VARIABLE...]: a line for each target of the
# families (linux, windows, or blank for both): its name, then the value of
# each variable its toolchain file sets, separated by tabs; the variable
# BUILD is the build that makes its programs (default, or the target's name).
toolchain_facts() {
  local families=${1// /;} IFS=";"
  shift
  cmake -DFAMILIES="$families" -DFACTS="$*" \
    -P "$(dirname "${BASH_SOURCE[0]}")/../cmake/scripts/toolchain_facts.cmake"
}

# cross_targets [FAMILIES]: the name of each target of the families that the
# cross preset builds, every one but this machine's own, one a line
# ("linux-s390x", "windows-x86").
cross_targets() {
  toolchain_facts "${1-}" BUILD | awk -F '\t' '$2 != "default" { print $1 }'
}
