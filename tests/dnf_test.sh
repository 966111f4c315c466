#!/usr/bin/env bash
# The release's dnf repository as a Fedora user adds it, as far as Debian's
# dnf and rpm go: added the documented way, installed from, upgraded to the
# next release and removed, and each fault in it (lib/repository.sh)
# refused, with dnf's own error. The release is release.made's, served at
# its URL (lib/serving.sh); the next one is repository.next_release's.
# usage: see lib.sh
# shellcheck source=tests/lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=tests/lib/program.sh
source "$lib/program.sh"
# shellcheck source=tests/lib/rpm.sh
source "$lib/rpm.sh"
# shellcheck source=tests/lib/repository.sh
source "$lib/repository.sh"
suite_label=install
default_on=host

# A Fedora user, as far as Debian's dnf and rpm go, whose dnf stops on a
# repository it cannot take (user_root: RHEL's skip_if_unavailable): each
# fault (lib/repository.sh) is refused by dnf with its own error, nothing
# installed; the recipe's last line installs the package, dnf importing the
# key the keyring package put where the .repo names it; dnf upgrades it to
# the next release, its keyring package with it, which removes dnf's own
# copy of the keys, and takes that release's metadata signed between the
# key's first and extended ends; keeps it when the older
# release is published again, and upgrades it to the release after next,
# signed by the successor key alone after the first key's end, importing
# that key; removing it leaves nothing. An RPM with a byte changed is
# refused by rpmkeys.
properties user plain needs=next_release lock=release_url timeout=900
case_user() {
  local root=$work/root package files fault next after state recipe
  package=$(release_file rpm "$(host_arch)")
  next=$(next_version "$version")
  after=$(next_version "$next")
  user_root False
  state=(var/lib/dnf var/cache var/log etc/dnf "$(rpm --root "$root" --eval '%{_dbpath}' | sed 's|^/||')")
  files=$(root_files "${state[@]}")
  for fault in $(faults_of dnf); do
    publish "$build_dir/release" "$fault"
    # shellcheck disable=SC2086  # (the command's words)
    dnf_run ${fault_command[$fault]} && fail "dnf took the repository with $fault"
    manager_time=
    grep -Eq "${fault_refusal[$fault]}" "$work/dnf.log" ||
      { cat "$work/dnf.log" >&2; fail "dnf did not refuse $fault with '${fault_refusal[$fault]}'"; }
    [ ! -e "$root/usr/bin/queue-selftest" ] || fail "dnf, refusing $fault, installed the program"
    echo "refused: $fault: $(grep -Em 1 "${fault_refusal[$fault]}" "$work/dnf.log" | sed 's/^ *//')"
  done

  # (The faults' metadata forgotten, as dnf would have it without them.)
  dnf_run clean all || { cat "$work/dnf.log" >&2; fail "dnf cannot clean its cache"; }
  publish "$build_dir/release"
  as_user "$(tail -n 1 <<<"$recipe")" >"$work/dnf.log" 2>&1 || { cat "$work/dnf.log" >&2; fail "the README's recipe does not install queue-selftest"; }
  expect_keys "$(release_key)"
  expect_rpm_installed "$version"
  publish "$build_dir/next-release"
  dnf_run upgrade || { cat "$work/dnf.log" >&2; fail "dnf cannot upgrade queue-selftest"; }
  expect_rpm_installed "$next"
  expect_keyring "$next" "$build_dir/next-release"
  ! compgen -G "$root/var/cache/dnf/queue-selftest-*/pubring" >/dev/null ||
    fail "dnf's own copy of the repository's keys outlived the keyring package's upgrade"
  # (Between the first key's first and extended ends: the next release's
  # metadata signed then by that key, extended, which a user of the first
  # keyring package refuses (expired_key_dnf), as a user of the next's
  # reads it.)
  publish "$build_dir/next-release" expired_key_dnf
  dnf_run upgrade || { cat "$work/dnf.log" >&2; fail "dnf refuses the metadata signed between the key's first and extended ends"; }
  manager_time=
  publish "$build_dir/release"
  dnf_run upgrade || { cat "$work/dnf.log" >&2; fail "dnf upgrade fails on the older release"; }
  expect_rpm_installed "$next"
  # (From here on the user's clock is the release after next's: Debian 13's
  # rpm takes no header from its database whose signature is not yet made.)
  publish "$build_dir/release-after-next"
  manager_time=$(($(release_date "$build_dir/release-after-next") + 3600))
  dnf_run upgrade || { cat "$work/dnf.log" >&2; fail "dnf cannot upgrade to the release signed by the successor key"; }
  # (Debian 13's rpm, as the root of a user namespace, says it makes no
  # private mounts: nothing of the keys. It says too that the first key has
  # expired, which it has, as dnf imports every key of the keyring file
  # installed, the next release's: dnf knows a key by its signing subkey,
  # rpm by its primary, so dnf never finds a key with a subkey installed.)
  local first
  first=$(release_key | tail -c 17)
  if awk -v first="$first" '$0 == "warning: Certificate " first ":" { notice = 1; next }
      /^ / && notice { next } { notice = 0 } tolower($0) ~ /warning/' "$work/dnf.log" |
      grep -qv 'private mounts in chroot not implemented'; then
    grep -i -A 3 'warning' "$work/dnf.log" >&2
    fail "dnf warns as it upgrades to the release signed by the successor key"
  fi
  expect_rpm_installed "$after"
  expect_keyring "$after" "$build_dir/release-after-next"
  expect_keys "$(release_key)" "$(successor_key)"
  dnf_run remove queue-selftest || { cat "$work/dnf.log" >&2; fail "dnf cannot remove queue-selftest"; }
  manager_time=
  [ "$(root_files "${state[@]}")" == "$files" ] ||
    fail "the removed package left $(diff <(echo "$files") <(root_files "${state[@]}"))"

  cp "$build_dir/release/$package" "$work/$package"
  change_byte "$work/$package"
  limited rpmkeys --root "$root" -K "$work/$package" >"$work/rpmkeys.log" 2>&1 && fail "rpmkeys takes $package with a byte changed"
  grep -q "NOT OK" "$work/rpmkeys.log" || { cat "$work/rpmkeys.log" >&2; fail "rpmkeys did not refuse $package"; }
  echo "refused: rpm: $(cat "$work/rpmkeys.log")"
}

# A user who skipped the release that brought the successor key (the
# release after next published while they hold the first release's keyring
# package), as RHEL has dnf (skip_if_unavailable False: it stops on the
# repository) and as Fedora has it (True: it ignores the repository and
# upgrades nothing): the README's troubleshooting, run as written with the
# release after next's version and fingerprint, installs its keyring
# package, and dnf upgrade then the release after next.
properties skipped_release plain needs=next_release lock=release_url timeout=900 params=rhel,fedora
case_skipped_release() {
  local root=$work/root recipe after troubleshooting
  declare -A skip=([rhel]=False [fedora]=True)
  after=$(next_version "$(next_version "$version")")
  user_root "${skip[$1]}"
  as_user "$(tail -n 1 <<<"$recipe")" >"$work/dnf.log" 2>&1 || { cat "$work/dnf.log" >&2; fail "the README's recipe does not install queue-selftest"; }
  publish "$build_dir/release-after-next"
  manager_time=$(($(release_date "$build_dir/release-after-next") + 3600))
  if [ "$1" == rhel ]; then
    dnf_run upgrade && fail "dnf took the release after next with the first release's keys"
    grep -q "repomd.xml GPG signature verification error" "$work/dnf.log" || { cat "$work/dnf.log" >&2; fail "dnf did not refuse the repository"; }
  else
    dnf_run upgrade || { cat "$work/dnf.log" >&2; fail "dnf upgrade fails where the repository may be skipped"; }
    grep -q "^Ignoring repositories: queue-selftest" "$work/dnf.log" || { cat "$work/dnf.log" >&2; fail "dnf did not say it ignored the repository"; }
  fi
  expect_rpm_installed "$version"
  troubleshooting=$(guide_block "$source_dir/README.md" "## Troubleshooting" 1 | sed "s|<version>|$after|g")
  [ -n "$troubleshooting" ] || fail "the README's troubleshooting has no commands"
  recipe=$(dnf_recipe "$after" "$(successor_key)")
  as_user "$(sed '/install \.\/queue-selftest-archive-keyring/,$d' <<<"$recipe")"$'\n'"$troubleshooting" >"$work/fix.log" 2>&1 ||
    { cat "$work/fix.log" >&2; fail "the README's troubleshooting fails"; }
  expect_rpm_installed "$after"
  expect_keyring "$after" "$build_dir/release-after-next"
}

# user_root SKIP: a Fedora user's root, in $root, as far as Debian's dnf and
# rpm go: the system's folders alone, a stand-in package of the C library
# (stand_in_c_library) and dnf's skip_if_unavailable SKIP (True or False);
# the release served and published, and the README's recipe run as
# written (recipe: the URL, version and announced fingerprint in place, and
# a stand-in sudo that runs dnf and install for the root), but its last
# line.
user_root() {
  require_tool dnf
  serve
  mkdir -p "$root"/etc/{yum.repos.d,pki/rpm-gpg,dnf} "$root"/usr/{bin,share/man/man1,share/licenses} "$root/var/lib"
  printf '%s\n' "[main]" "skip_if_unavailable=$1" >"$root/etc/dnf/dnf.conf"
  stand_in_c_library "$build_dir/release/$(release_file rpm "$(host_arch)")"
  publish "$build_dir/release"
  stand_in_sudo "$work/bin/sudo"
  recipe=$(dnf_recipe "$version" "$(release_key)")
  mkdir "$work/user"
  as_user "$(sed '$d' <<<"$recipe")" >"$work/recipe.log" 2>&1 || { cat "$work/recipe.log" >&2; fail "the README's recipe fails"; }
  expect_keyring "$version" "$build_dir/release"
}

# dnf_recipe VERSION FINGERPRINT: the README's recipe of the repository, for
# the release of VERSION, whose key's announced fingerprint is FINGERPRINT.
dnf_recipe() {
  guide_block "$source_dir/README.md" "### Fedora, RHEL 9 and later, openSUSE (the architectures of the table's RPMs)" 2 |
    sed -e "s|URL/|$(release_url)/|g" -e "s|<version>|$1|g" -e "s|<fingerprint>|$2|g"
}

# rpm's database in the root holds the keys KEY... (fingerprints) alone, as
# dnf imported them.
expect_keys() {
  local found expected
  found=$(at_manager_time rpm --root "$root" -q gpg-pubkey --qf '%{VERSION}\n' 2>/dev/null | sort)
  expected=$(for key; do echo "$key" | tail -c 9 | tr 'A-F' 'a-f'; done | sort)
  [ "$found" == "$expected" ] || fail "dnf imported the keys '$(echo $found)', not '$(echo $expected)'"
}

# The keyring package of version $1 is installed in the root, and the keys
# it installs where the .repo names them are those of the release $2.
expect_keyring() {
  local found path
  found=$(at_manager_time rpm --root "$root" -q --qf '%{VERSION}' queue-selftest-archive-keyring 2>/dev/null)
  [ "$found" == "$1" ] || fail "queue-selftest-archive-keyring is '$found' in the root, expected version $1"
  path=$(sed -n 's|^gpgkey=file://||p' "$root/etc/yum.repos.d/$(release_file dnf-source)")
  cmp "$root$path" "$2/$(release_file key-armoured)" || fail "$path is not the keys of the release $1"
}

# Runs the commands $1 as a user pastes them into bash, which stops at the
# first that fails, in a folder of their own, with the stand-in sudo first
# on PATH; at the time manager_time, where that is set.
as_user() {
  local clock
  manager_clock
  (cd "$work/user" && PATH=$work/bin:$PATH run_limit=600 limited "${clock[@]}" bash -e -o pipefail -c "$1")
}

# Makes $1 the stand-in sudo of the README's recipe, for the root: dnf, the
# user answering yes, on the root, reading the repository's keys in the root
# where its .repo names them (dnf would read them from the machine's own
# folder: dnf_run runs it this way too), as root, or, for another user, as
# the root of a user namespace of their own, who owns the root's files;
# install, into the root.
stand_in_sudo() {
  local namespace=()
  [ "$(id -u)" -eq 0 ] || namespace=(unshare --user --map-root-user)
  mkdir -p "$(dirname "$1")"
  {
    echo '#!/bin/bash'
    printf 'root=%q\n' "$root"
    printf 'dnf=(%s)\n' "$(printf '%q ' "$source_dir/scripts/own-run" "$work/run" "${namespace[@]}" dnf -y --installroot="$root" \
      --setopt=reposdir="$root/etc/yum.repos.d" --releasever=1 --forcearch="$(package_arch rpm "$(host_arch)")")"
    printf 'repo=$root/etc/yum.repos.d/%q\n' "$(release_file dnf-source)"
    echo '[ ! -f "$repo" ] || dnf+=(--setopt=queue-selftest.gpgkey="file://$root$(sed -n "s|^gpgkey=file://||p" "$repo")")'
    echo 'case $1 in'
    echo '  dnf) shift; exec "${dnf[@]}" "$@" ;;'
    echo '  install) exec install "${@:2:$#-2}" "$root${!#}" ;;'
    echo '  *) echo "sudo: the recipe runs $1, which this stand-in does not" >&2; exit 1 ;;'
    echo 'esac'
  } >"$1"
  chmod +x "$1"
}

# dnf with the arguments for the root, as the stand-in sudo runs it, always
# reading the repository again (the .repo names no release, but dnf asks for
# one); its output in $work/dnf.log; at the time manager_time
# (lib/repository.sh), where that is set, by libfaketime. (dnf makes
# /run/user/UID, for its gpg-agents' sockets, where it is missing: it runs
# with a /run of the case's own.)
dnf_run() {
  local clock
  manager_clock
  run_limit=600 limited "${clock[@]}" "$work/bin/sudo" dnf --refresh "$@" >"$work/dnf.log" 2>&1
}

# Runs the command at the time manager_time, where that is set, as dnf_run
# runs dnf.
at_manager_time() {
  local clock
  manager_clock
  "${clock[@]}" "$@"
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
  limited rpm --root "$root" --initdb && limited "${rpm_as_root[@]}" rpm --root "$root" -i "$work"/rpmbuild/RPMS/*/c-library-1-1.*.rpm 2>"$work/rpm.log" ||
    { cat "$work/rpm.log" >&2; fail "the stand-in C library cannot be installed"; }
}

# queue-selftest $1 is installed in the root, and its program writes the
# transcript (run here, on this machine's C library).
expect_rpm_installed() {
  local found
  found=$(at_manager_time rpm --root "$root" -q --qf '%{VERSION}' queue-selftest 2>/dev/null)
  [ "$found" == "$1" ] || fail "queue-selftest is '$found' in the root, expected version $1"
  capture "$root/usr/bin/queue-selftest"
  expect_transcript
}

run_case "$@"
