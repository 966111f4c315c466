# shellcheck shell=bash
# The cross presets of one family (linux or windows), one a line: each has a
# toolchain file of its name in cmake/toolchains/ ("linux-s390x.cmake"), and
# the preset is what the cross suites, the release and its tests build. The
# files the presets share (common-*.cmake) are not presets. Sourced by
# scripts/test, scripts/release and tests/lib.sh.
toolchain_presets() {
  local file
  for file in "$(dirname "${BASH_SOURCE[0]}")/../cmake/toolchains/$1"-*.cmake; do
    file=${file##*/}
    echo "${file%.cmake}"
  done
}
