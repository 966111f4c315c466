#!/usr/bin/env bash
# The release's dnf repository as a Fedora user adds it, as far as Debian's
# dnf and rpm go: added the documented way, installed from, upgraded to the
# next release and removed, and each fault in it (lib/repository.sh)
# refused, with dnf's own error. The release is release.made's, served at
# its URL (lib/serving.sh); the next one is repository.next_release's.
# usage: see lib.sh
# shellcheck source=tests/lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=tests/lib/rpm.sh
source "$lib/rpm.sh"
# shellcheck source=tests/lib/repository.sh
source "$lib/repository.sh"
suite_label=install
default_on=host

# A Fedora user, as far as Debian's dnf and rpm go: in a root of the system's
# folders alone whose C library is a stand-in package (stand_in_c_library),
# the .repo file added as
# the README says; dnf imports the key the .repo names, checks the metadata's
# signature and the package's, installs it, upgrades it to the next
# release, keeps it when the older release is published again, and removes
# it, leaving nothing. Each fault (lib/repository.sh) is refused by dnf with
# its own error, nothing installed; and an RPM with a byte changed is
# refused by rpmkeys.
properties user plain needs=next_release lock=release_url timeout=900
case_user() {
  local root=$work/root package files fault next state keys
  require_tool dnf
  package=$(release_file rpm "$(host_arch)")
  next=$(next_version "$version")
  serve
  mkdir -p "$root"/etc/yum.repos.d "$root"/usr/{bin,share/man/man1,share/licenses} "$root/var/lib"
  stand_in_c_library "$build_dir/release/$package"
  publish "$build_dir/release"
  install -m 644 "$published/queue-selftest.repo" "$root/etc/yum.repos.d/"
  state=(var/lib/dnf var/cache var/log etc/dnf "$(rpm --root "$root" --eval '%{_dbpath}' | sed 's|^/||')")
  files=$(root_files "${state[@]}")
  for fault in $(faults_of dnf); do
    publish "$build_dir/release" "$fault"
    # shellcheck disable=SC2086  # (the command's words)
    dnf_run ${fault_command[$fault]} && fail "dnf took the repository with $fault"
    grep -Eq "${fault_refusal[$fault]}" "$work/dnf.log" ||
      { cat "$work/dnf.log" >&2; fail "dnf did not refuse $fault with '${fault_refusal[$fault]}'"; }
    [ ! -e "$root/usr/bin/queue-selftest" ] || fail "dnf, refusing $fault, installed the program"
    echo "refused: $fault: $(grep -Em 1 "${fault_refusal[$fault]}" "$work/dnf.log" | sed 's/^ *//')"
  done

  publish "$build_dir/release"
  dnf_run install queue-selftest || { cat "$work/dnf.log" >&2; fail "dnf cannot install queue-selftest"; }
  # (The one key rpm's database in the root holds, the one the .repo names.)
  keys=$(rpm --root "$root" -q gpg-pubkey --qf '%{VERSION}\n' 2>/dev/null)
  [ "$keys" == "$(release_key | tail -c 9 | tr 'A-F' 'a-f')" ] ||
    fail "dnf imported the keys '$(echo $keys)', not the release's $(release_key)"
  expect_rpm_installed "$version"
  publish "$build_dir/next-release"
  dnf_run upgrade || { cat "$work/dnf.log" >&2; fail "dnf cannot upgrade queue-selftest"; }
  expect_rpm_installed "$next"
  publish "$build_dir/release"
  dnf_run upgrade || { cat "$work/dnf.log" >&2; fail "dnf upgrade fails on the older release"; }
  expect_rpm_installed "$next"
  dnf_run remove queue-selftest || { cat "$work/dnf.log" >&2; fail "dnf cannot remove queue-selftest"; }
  [ "$(root_files "${state[@]}")" == "$files" ] ||
    fail "the removed package left $(diff <(echo "$files") <(root_files "${state[@]}"))"

  cp "$build_dir/release/$package" "$work/$package"
  change_byte "$work/$package"
  limited rpmkeys --root "$root" -K "$work/$package" >"$work/rpmkeys.log" 2>&1 && fail "rpmkeys takes $package with a byte changed"
  grep -q "NOT OK" "$work/rpmkeys.log" || { cat "$work/rpmkeys.log" >&2; fail "rpmkeys did not refuse $package"; }
  echo "refused: rpm: $(cat "$work/rpmkeys.log")"
}

# dnf with the arguments for the root, always reading the repository again
# (the .repo names no release, but dnf asks for one); its output in
# $work/dnf.log. (dnf makes /run/user/UID, for its gpg-agents' sockets,
# where it is missing: it runs with a /run of the case's own.)
dnf_run() {
  run_limit=600 limited "$source_dir/scripts/own-run" "$work/run" dnf -y --installroot="$root" --setopt=reposdir="$root/etc/yum.repos.d" --releasever=1 \
    --refresh --forcearch="$(package_arch rpm "$(host_arch)")" "$@" >"$work/dnf.log" 2>&1
}

# Installs into the root a package that provides what the RPM $1 requires of
# the C library and its loader, which this machine's are, with no files: as
# an RPM distribution's glibc package would for dnf.
stand_in_c_library() {
  local recipe=$work/c-library.recipe provides
  provides=$(rpm -qpR "$1" 2>/dev/null | grep -v '^rpmlib(' | sed 's/^/Provides: /')
  printf '%s\n' "Name: c-library" "Version: 1" "Release: 1" "Summary: the C library of the machine" \
    "License: none" "$provides" "%description" "What this machine's C library provides." "%files" >"$recipe"
  limited rpmbuild -bb --quiet --define "_topdir $work/rpmbuild" --define "_tmppath $work" --target "$(package_arch rpm "$(host_arch)")" "$recipe" \
    >"$work/rpmbuild.log" 2>&1 || { cat "$work/rpmbuild.log" >&2; fail "the stand-in C library cannot be built"; }
  limited rpm --root "$root" --initdb && limited rpm --root "$root" -i "$work"/rpmbuild/RPMS/*/c-library-1-1.*.rpm 2>"$work/rpm.log" ||
    { cat "$work/rpm.log" >&2; fail "the stand-in C library cannot be installed"; }
}

# queue-selftest $1 is installed in the root, and its program writes the
# transcript (run here, on this machine's C library).
expect_rpm_installed() {
  local found
  found=$(rpm --root "$root" -q --qf '%{VERSION}' queue-selftest 2>/dev/null)
  [ "$found" == "$1" ] || fail "queue-selftest is '$found' in the root, expected version $1"
  capture "$root/usr/bin/queue-selftest"
  expect_transcript
}

run_case "$@"
