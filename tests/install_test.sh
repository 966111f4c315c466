# The program as a user gets it: installed under a prefix, and as a Debian
# package. Either way it is the program alone with its manual page, and it
# writes the transcript.
# usage: install_test.sh installed|packaged BUILD_DIR TRANSCRIPT
source "$(dirname "$0")/lib.sh"

installed_files=(bin/queue-selftest share/man/man1/queue-selftest.1.gz)

# Expects exactly the installed files under the folder $1.
expect_files() {
  local found expected
  found=$(cd "$1" && find . -type f | sed 's|^\./||' | sort)
  expected=$(printf '%s\n' "${installed_files[@]}" | sort)
  [ "$found" == "$expected" ] || fail "$1 holds $(echo $found), expected $(echo $expected)"
}

case_installed() {
  local prefix=$work/prefix
  cmake --install "$build" --prefix "$prefix" >"$work/log" 2>&1 ||
    { cat "$work/log" >&2; fail "cmake --install failed"; }
  expect_files "$prefix"
  capture "$prefix/bin/queue-selftest"
  expect_transcript
}

case_packaged() {
  require_tool dpkg-deb
  cpack --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/log" 2>&1 ||
    { cat "$work/log" >&2; fail "cpack failed"; }
  local packages=("$work"/package/queue-selftest_*.deb)
  [ ${#packages[@]} -eq 1 ] && [ -f "${packages[0]}" ] || fail "cpack made no single .deb"
  local package=${packages[0]} field
  for field in "Package: queue-selftest" "Architecture: $(dpkg --print-architecture)"; do
    dpkg-deb --field "$package" | grep -qx "$field" || fail "the package lacks '$field'"
  done
  dpkg-deb --field "$package" Depends | grep -q '^libc6 ' || fail "the package does not depend on libc6"
  dpkg-deb --extract "$package" "$work/root"
  expect_files "$work/root/usr"
  capture "$work/root/usr/bin/queue-selftest"
  expect_transcript
}

case=$1 build=$2 transcript=$3
shift 3
run_case "$case" "$@"
