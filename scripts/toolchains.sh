# shellcheck shell=bash
# The build's targets, read from their toolchain files by
# cmake/scripts/toolchain_facts.cmake (cmake/toolchain_facts.cmake says how a
# target is named). Sourced by scripts/setup, scripts/test, scripts/release
# and tests/lib.sh.

# toolchain_facts FAMILIES [VARIABLE...]: a line for each target of the
# families (linux, windows, or blank for both): its name, then the value of
# each variable its toolchain file sets, separated by tabs.
toolchain_facts() {
  local families=${1// /;} IFS=";"
  shift
  cmake -DFAMILIES="$families" -DFACTS="$*" \
    -P "$(dirname "${BASH_SOURCE[0]}")/../cmake/scripts/toolchain_facts.cmake"
}

# toolchain_targets [FAMILIES]: the name of each target, one a line
# ("linux-s390x", "windows-x86").
toolchain_targets() {
  toolchain_facts "${1-}"
}
