# shellcheck shell=bash
# The cross presets, one a line: each has a toolchain file of its name in
# cmake/toolchains/ ("linux-s390x.cmake", "windows-x86.cmake"), and the preset
# is what the test suite, the release and its tests build. With a family
# (linux or windows), that family's alone. The files the presets share
# (common-*.cmake) are not presets. Sourced by scripts/test, scripts/release
# and tests/lib.sh.
toolchain_presets() {
  local file family
  for family in ${1:-linux windows}; do
    for file in "$(dirname "${BASH_SOURCE[0]}")/../cmake/toolchains/$family"-*.cmake; do
      file=${file##*/}
      echo "${file%.cmake}"
    done
  done
}
