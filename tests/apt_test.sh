#!/usr/bin/env bash
# The release's apt repository as a Debian user adds it, in a fresh minimal
# root of Debian 12 and of Debian 13: added the documented way, installed
# from, upgraded to the next release and removed, and each fault in it
# (lib/repository.sh) refused, with apt's own error. The release is
# release.made's, served at its URL (lib/serving.sh); the next one is
# repository.next_release's.
# usage: see lib.sh
# shellcheck source=tests/lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=tests/lib/program.sh
source "$lib/program.sh"
# shellcheck source=tests/lib/repository.sh
source "$lib/repository.sh"
suite_label=install
default_on=host

# The fresh minimal roots the cases start from, one of each kind for each
# release the project supports, made as the cases need them, before the
# release is: scripts/debian-root's, as a tarball in the build
# (debian-roots/), which a case unpacks into a folder of its own (make_root).
# A root of the kind `minimal` is as a fresh minimal image has it; one of
# the kind `tools` has the tools the README's recipe takes (curl, gpgv) and
# faketime.
releases=$("$(dirname "$0")/../scripts/debian-root" --releases | paste -s -d ,)
properties minimal_root plain params="$releases" sets=minimal_root_{} timeout=900
case_minimal_root() { make_root_tarball "$1" minimal; }
properties tools_root plain params="$releases" sets=tools_root_{} timeout=900
case_tools_root() { make_root_tarball "$1" tools --include=curl,gpgv,faketime; }

# A Debian user of the release $1 (each the project supports) on a fresh minimal
# system (its `tools` root, its archive's sources then taken away, so
# that apt reads the release's repository alone, with the tools the
# README's recipe takes): adds the repository by the README's recipe, run
# as written (the URL, version and announced fingerprint in place, sudo a
# stand-in), but its last line; each fault in the repository
# (expect_refused) is refused by apt, with its own error, leaving the system
# as it was; the recipe's last line updates and installs. apt of every other
# architecture of the release reads the repository with no warning and
# fetches that architecture's .deb of the release. The next release comes
# through apt-get upgrade, its keyring package with it, after which the
# older one, published again, is not taken; the release after next, signed
# by the successor key alone, after the first key's end, comes the same way,
# with no warning. Removed and purged, the package leaves nothing.
properties user plain needs=next_release,tools_root_{} params="$releases" lock=release_url timeout=1200
case_user() {
  local release=$1 root=$work/root before files next after recipe
  make_root "$release" tools
  "${as_root[@]}" rm -f "$root/etc/apt/sources.list" "$root"/etc/apt/sources.list.d/* || fail "the root cannot be set up"
  serve
  publish "$build_dir/release"
  recipe=$(readme_recipe "### Debian and Ubuntu (each architecture the table names for them)" 2)
  expect_recipe_stops "$(sed "s/^FPR=.*/FPR=0123456789ABCDEF0123456789ABCDEF01234567/" <<<"$recipe")" \
    "STOP: $(release_file sums) is not signed by 0123456789ABCDEF0123456789ABCDEF01234567"
  publish "$build_dir/release" keyring_package
  expect_recipe_stops "$recipe" "$(release_file keyring-deb): FAILED"
  publish "$build_dir/release"
  as_user "$(sed '$d' <<<"$recipe")" >"$work/recipe.log" 2>&1 ||
    { cat "$work/recipe.log" >&2; fail "the README's recipe fails"; }
  expect_keyring "$version" "$build_dir/release"
  local fault
  before=$(system_state)
  for fault in $(faults_of apt fresh); do expect_refused "$fault"; done
  publish "$build_dir/release"
  apt_get update || fail "apt-get update fails on the release"
  ! grep '^W:' "$work/apt.log" >&2 || fail "apt warns of the release's repository"
  before=$(system_state)
  files=$(root_files "${apt_state_folders[@]}")
  for fault in $(faults_of apt read); do expect_refused "$fault"; done

  publish "$build_dir/release"
  as_user "$(tail -n 1 <<<"$recipe")" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; fail "the README's recipe does not install queue-selftest"; }
  expect_installed "$version"
  expect_every_architecture

  next=$(next_version "$version")
  publish "$build_dir/next-release"
  apt_get update && apt_get upgrade -y || fail "apt-get upgrade fails"
  expect_installed "$next"
  expect_keyring "$next" "$build_dir/next-release"
  # (apt keeps, without a word, the lists of a Release newer than the one
  # served: the older release's Packages is not even fetched.)
  before=$(system_state)
  publish "$build_dir/release"
  apt_get update || fail "apt-get update fails on the older release"
  [ "$(system_state)" == "$before" ] || fail "apt took the older release, published again"
  in_root apt-cache policy queue-selftest | grep -qx "  Candidate: $next" ||
    fail "apt offers $(in_root apt-cache policy queue-selftest | grep Candidate), not $next, from the older release"

  after=$(next_version "$next")
  publish "$build_dir/release-after-next"
  manager_time=$(($(release_date "$build_dir/release-after-next") + 3600))
  apt_get update || { cat "$work/apt.log" >&2; fail "apt-get update fails on the release signed by the successor key"; }
  ! grep '^W:' "$work/apt.log" >&2 || fail "apt warns of the release signed by the successor key"
  apt_get upgrade -y || { cat "$work/apt.log" >&2; fail "apt-get upgrade fails on the release signed by the successor key"; }
  ! grep '^W:' "$work/apt.log" >&2 || fail "apt warns as it upgrades to the release signed by the successor key"
  manager_time=
  expect_installed "$after"
  expect_keyring "$after" "$build_dir/release-after-next"

  apt_get remove -y queue-selftest && apt_get purge -y queue-selftest || fail "queue-selftest cannot be removed"
  [ -z "$(in_root dpkg-query -W -f '${db:Status-Abbrev}' queue-selftest 2>/dev/null)" ] ||
    fail "dpkg still knows queue-selftest: $(in_root dpkg-query -W -f '${db:Status-Abbrev}' queue-selftest)"
  [ "$(root_files "${apt_state_folders[@]}")" == "$files" ] ||
    fail "the purged package left $(diff <(echo "$files") <(root_files "${apt_state_folders[@]}"))"
}

# The README's recipe $1 (but its last line) stops with the line $2, having
# installed no keyring and added no source: an announced fingerprint that is
# not the release's, a keyring package that is not the one SHA256SUMS lists.
expect_recipe_stops() {
  as_user "$(sed '$d' <<<"$1")" >"$work/recipe.log" 2>&1 && fail "the README's recipe does not stop before $2"
  grep -qxF "$2" "$work/recipe.log" || { cat "$work/recipe.log" >&2; fail "the README's recipe did not stop with '$2'"; }
  [ -z "$(in_root dpkg-query -W -f '${db:Status-Abbrev}' queue-selftest-archive-keyring 2>/dev/null)" ] &&
    [ ! -e "$root/etc/apt/sources.list.d/$(release_file apt-source)" ] || fail "the README's recipe, stopped by '$2', went on"
  echo "stopped: $2"
}

# apt of every other Linux architecture of the release (dpkg
# --add-architecture) reads the repository with no warning (each has its
# Packages), and fetches the release's .deb of that architecture, byte for
# byte; the architectures are taken away again. The Release names them all
# in its Architectures, which the repository format has clients skip an
# architecture by (Debian 12's and 13's apt read an index the Release lists
# all the same).
expect_every_architecture() {
  local arch archs
  archs=$(manifest_select kind=deb <<<"$manifest" | cut -f 3 | paste -s -d ' ')
  [ "$(sed -n 's/^Architectures: //p' "$published/$(suite_path)/Release")" == "$archs" ] ||
    fail "the Release names the architectures '$(sed -n 's/^Architectures: //p' "$published/$(suite_path)/Release")', not '$archs'"
  for arch in $(manifest_select kind=deb <<<"$manifest" | cut -f 3); do
    [ "$arch" == "$(host_arch)" ] || in_root dpkg --add-architecture "$arch" || fail "dpkg cannot add $arch"
  done
  apt_get update || { cat "$work/apt.log" >&2; fail "apt-get update fails with every architecture"; }
  ! grep '^W:' "$work/apt.log" >&2 || fail "apt warns of the release's repository for another architecture"
  for arch in $(manifest_select kind=deb <<<"$manifest" | cut -f 3); do
    in_root /bin/bash -c "cd /tmp && apt-get -q download queue-selftest:$arch" >"$work/apt.log" 2>&1 ||
      { cat "$work/apt.log" >&2; fail "apt cannot fetch queue-selftest:$arch"; }
    cmp "$root/tmp/$(release_file deb "$arch")" "$build_dir/release/$(release_file deb "$arch")" ||
      fail "apt fetched another queue-selftest:$arch than the release's"
    in_root rm "/tmp/$(release_file deb "$arch")"
  done
  for arch in $(in_root dpkg --print-foreign-architectures); do in_root dpkg --remove-architecture "$arch"; done
  apt_get update || fail "apt-get update fails with this machine's architecture alone"
  echo "fetched: queue-selftest for $(manifest_select kind=deb <<<"$manifest" | cut -f 3 | paste -s -d ' ')"
}

# The keyring package of version $1 is installed, and the keys it installs
# where the .sources names them are those of the release $2.
expect_keyring() {
  local found path
  found=$(in_root dpkg-query -W -f '${Version} ${db:Status-Abbrev}' queue-selftest-archive-keyring 2>/dev/null)
  [ "$found" == "$1 ii " ] || fail "queue-selftest-archive-keyring is '$found', expected version $1 installed"
  [ -f "$root/etc/apt/sources.list.d/$(release_file apt-source)" ] || fail "no $(release_file apt-source) in /etc/apt/sources.list.d"
  path=$(sed -n 's/^Signed-By: //p' "$root/etc/apt/sources.list.d/$(release_file apt-source)")
  cmp "$root$path" "$2/$(release_file key)" || fail "$path is not the keys of the release $1"
}

# The README's recipe: its sh block $2 of the section $1, with the URL, the
# version and the announced fingerprint (the release key's, as the
# releaser's keyring has it) in place.
# A Debian user of the release $1 whose system is as a fresh minimal image
# has it (its `minimal` root): its archive's sources, no package lists
# read, and no curl: the README's recipe, run whole as written (the user
# answering yes where apt asks), installs
# what it takes from the system's archive, then the keyring package and the
# program from the repository.
properties fresh_user plain needs=release,minimal_root_{} params="$releases" lock=release_url timeout=900
case_fresh_user() {
  local release=$1 root=$work/root
  make_root "$release" minimal
  [ -z "$(find "$root/var/lib/apt/lists" -maxdepth 1 -type f ! -name lock)" ] || fail "the $release root has package lists"
  [ ! -e "$root/usr/bin/curl" ] || fail "the $release root has curl"
  serve
  publish "$build_dir/release"
  # (The user answers yes where apt asks: curl brings libraries with it.)
  yes | as_user "$(readme_recipe "### Debian and Ubuntu (each architecture the table names for them)" 2)" >"$work/recipe.log" 2>&1 ||
    { cat "$work/recipe.log" >&2; fail "the README's recipe fails on a fresh $release system"; }
  expect_installed "$version"
}

# The tarball of the root of the Debian release $1 of the kind $2.
root_tarball() { echo "$build_dir/debian-roots/$1-$2.tar"; }

# Roots are made, unpacked and entered as root, or by another user through
# sudo (as_root).
need_root() {
  as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo -n)
    sudo -n true 2>/dev/null || fail "a root of Debian is made and entered as root, or through sudo without a password"
  fi
}

# make_root_tarball RELEASE KIND [MMDEBSTRAP-OPTION...]: makes the root of
# the kind KIND, of the Debian release RELEASE (scripts/debian-root, with
# the options), anew.
make_root_tarball() {
  local tarball
  tarball=$(root_tarball "$1" "$2")
  require_tool mmdebstrap
  need_root
  # (Written under another name first, which ends in .tar as the tarball's
  # does, for mmdebstrap takes the format from it.)
  local unfinished=${tarball%.tar}.new.tar
  mkdir -p "${tarball%/*}" && rm -f "$tarball" "$unfinished" || fail "no room for $tarball"
  run_limit=900 limited "${as_root[@]}" "$source_dir/scripts/debian-root" "$1" "$unfinished" "${@:3}" \
    >"$work/mmdebstrap.log" 2>&1 || { tail -n 20 "$work/mmdebstrap.log" >&2; fail "mmdebstrap cannot make a $1 root"; }
  rm -f "$unfinished.utab"
  mv "$unfinished" "$tarball" || fail "$tarball cannot be made"
  echo "made: $tarball ($(du -h "$tarball" | cut -f 1))"
}

# make_root RELEASE KIND: makes $root the root of the kind KIND of the
# Debian release RELEASE (its tarball, unpacked), removed as the case ends,
# with a stand-in sudo that runs its command.
make_root() {
  local tarball
  tarball=$(root_tarball "$1" "$2")
  [ -f "$tarball" ] || fail "no $tarball: apt.$2_root.$1 makes it"
  need_root
  at_end "${as_root[*]} rm -rf --one-file-system $(printf '%q' "$root")"
  "${as_root[@]}" mkdir "$root" && "${as_root[@]}" tar -C "$root" --numeric-owner -xpf "$tarball" ||
    fail "$tarball cannot be unpacked"
  printf '#!/bin/sh\nexec "$@"\n' >"$work/sudo"
  "${as_root[@]}" install -m 755 "$work/sudo" "$root/usr/local/bin/sudo" || fail "the root cannot be set up"
}

readme_recipe() {
  guide_block "$source_dir/README.md" "$1" "$2" |
    sed -e "s|URL/|$(release_url)/|g" -e "s|<version>|$version|g" -e "s|<fingerprint>|$(release_key)|g"
}

# The published release with the fault $1 is refused by its apt-get command
# (at the fault's time, where it sets manager_time), with its refusal, and
# the system is as it was ($before). (apt-get update ends well, keeping the
# lists it had, when a repository it has read before fails its checks: the
# refusal is its message and the lists unchanged.)
expect_refused() {
  local fault=$1
  publish "$build_dir/release" "$fault"
  # shellcheck disable=SC2086  # (the command's words)
  apt_get ${fault_command[$fault]}
  manager_time=
  grep -Eq "${fault_refusal[$fault]}" "$work/apt.log" ||
    { cat "$work/apt.log" >&2; fail "apt did not refuse $fault with '${fault_refusal[$fault]}'"; }
  [ "$(system_state)" == "$before" ] || fail "apt, refusing $fault, changed the system: $(diff <(echo "$before") <(system_state))"
  echo "refused: $fault: $(grep -Em 1 "${fault_refusal[$fault]}" "$work/apt.log" | sed 's/^ *//')"
}

# Runs the commands $1 in the root as a user pastes them into bash, which
# stops at the first that fails, in root's home, with the stand-in sudo on
# PATH.
as_user() { in_root /bin/bash -e -o pipefail -c "cd /root; PATH=/usr/local/bin:\$PATH; $1"; }

# Runs the command in the root, with the environment of a root shell, within
# the run's limit.
# (Another user enters it through sudo, as the README says of the suite's
# steps that need root.)
in_root() { limited "${as_root[@]}" chroot "$root" /usr/bin/env -i "${root_environment[@]}" "$@"; }
root_environment=(HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive)
# apt-get with the arguments in the root, its output in $work/apt.log; at
# the time manager_time, where that is set, for the whole of apt
# (manager_clock, through the root's own faketime; apt runs its methods as
# root then, as libfaketime in its sandbox user's processes would not be
# the same).
apt_get() {
  local clock at=(apt-get)
  manager_clock
  [ ${#clock[@]} -eq 0 ] || at=("${clock[@]}" apt-get -o APT::Sandbox::User=root)
  in_root "${at[@]}" -q "$@" >"$work/apt.log" 2>&1
}

# What apt and dpkg know: the lists apt has read, the packages installed.
system_state() {
  (cd "$root/var/lib/apt/lists" && find . -maxdepth 1 -type f ! -name lock -exec sha256sum {} + | sort)
  in_root dpkg-query -W -f '${Package} ${Version} ${db:Status-Abbrev}\n' | sort
}
# The folders in which apt and dpkg keep what they did.
apt_state_folders=(var/lib/apt var/cache var/log var/lib/dpkg tmp)

# queue-selftest $1 is installed, and its program writes the transcript.
expect_installed() {
  local found
  found=$(in_root dpkg-query -W -f '${Version} ${db:Status-Abbrev}' queue-selftest 2>/dev/null)
  [ "$found" == "$1 ii " ] || fail "queue-selftest is '$found', expected version $1 installed"
  capture "${as_root[@]}" chroot "$root" /usr/bin/env -i "${root_environment[@]}" queue-selftest
  expect_transcript
}

run_case "$@"
