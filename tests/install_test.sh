#!/usr/bin/env bash
# The program as a user gets it: installed under a prefix, and as a Debian
# package. Either way it is the program with its manual page, licence and
# changelog, and it writes the transcript. The package passes lintian and
# leaves the build folder's install manifest as it was; the manual page passes
# mandoc's lint.
# usage: see lib.sh
# shellcheck source=tests/lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=tests/lib/program.sh
source "$lib/program.sh"
# shellcheck source=tests/lib/release.sh
source "$lib/release.sh"
suite_label=install
default_on=host

# Expects exactly the installed files under the folder $1.
expect_files() {
  local found expected
  found=$(cd "$1" && find . -type f | sed 's|^\./||' | sort)
  expected=$(printf '%s\n' "${installed_files[@]}" | sort)
  [ "$found" == "$expected" ] || fail "$1 holds $(echo $found), expected $(echo $expected)"
}

# The install writes the build folder's install manifest, and each cpack run
# keeps it aside and puts it back, which the packaged case checks: one at a time.
properties installed plain lock=install_manifest
case_installed() {
  local prefix=$work/prefix
  cmake --install "$build_dir" --prefix "$prefix" >"$work/log" 2>&1 ||
    { cat "$work/log" >&2; fail "cmake --install failed"; }
  expect_files "$prefix"
  capture "$prefix/bin/queue-selftest"
  expect_transcript
}

# (The package is made of an optimised build: a Debug build's program needs
# the C++ runtime, which the package does not depend on.)
properties packaged plain optimised lock=install_manifest timeout=900
case_packaged() {
  require_tool dpkg-deb
  require_tool lintian
  local installed=$build_dir/install_manifest.txt before=absent after=absent
  [ ! -f "$installed" ] || before=$(cat "$installed")
  cpack --config "$build_dir/CPackConfig.cmake" -B "$work/package" >"$work/log" 2>&1 ||
    { cat "$work/log" >&2; fail "cpack failed"; }
  [ ! -f "$installed" ] || after=$(cat "$installed")
  [ "$after" == "$before" ] || fail "cpack changed $installed"
  local packages=("$work"/package/*.deb) package field
  package=$work/package/$(release_file deb "$(host_arch)")
  [ "${packages[*]}" == "$package" ] && [ -f "$package" ] ||
    fail "cpack made $(cd "$work/package" && echo *.deb), not the release's ${package##*/} alone"
  for field in "Package: queue-selftest" "Architecture: $(dpkg --print-architecture)"; do
    dpkg-deb --field "$package" | grep -qx "$field" || fail "the package lacks '$field'"
  done
  dpkg-deb --field "$package" Depends | grep -q '^libc6 ' || fail "the package does not depend on libc6"
  dpkg-deb --extract "$package" "$work/root"
  expect_files "$work/root/usr"
  [ "$(dpkg-deb --field "$package" Version)" == "$version" ] ||
    fail "the package is version $(dpkg-deb --field "$package" Version), not $version"
  zcat "$work/root/usr/share/doc/queue-selftest/changelog.gz" | head -n 1 |
    grep -q "^queue-selftest ($version) " || fail "the changelog does not start with version $version"
  capture "$work/root/usr/bin/queue-selftest"
  expect_transcript
  # Every tag lintian has, down to the pedantic and informational ones.
  run_limit=300 limited lintian --pedantic --display-info --display-experimental "$package" >"$work/lintian" 2>&1
  ! grep -E '^[EWIPXO]: ' "$work/lintian" >&2 || fail "lintian tags the package"
}

properties manual plain
case_manual() {
  require_tool mandoc
  local page=$build_dir/queue-selftest.1
  head -n 1 "$page" | grep -q "\"queue-selftest $version\"" ||
    fail "the manual page does not name version $version"
  mandoc -Tlint -W style "$page" >&2 || fail "mandoc finds faults in the manual page"
}

run_case "$@"
