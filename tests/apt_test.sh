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
# shellcheck source=tests/lib/repository.sh
source "$lib/repository.sh"
suite_label=install
default_on=host

# A Debian user of the release $1 (each the project supports) on a fresh minimal
# system (scripts/debian-root, its archive's sources then taken away, so
# that apt reads the release's repository alone): adds the key and the
# .sources file as the README says, updates, and installs; each fault in the
# repository (expect_refused) is refused by apt, with its own error, leaving
# the system as it was; the next release comes through apt-get upgrade, after
# which the older one, published again, is not taken; removed and purged,
# the package leaves nothing.
properties user plain needs=next_release params="$("$(dirname "$0")/../scripts/debian-root" --releases | paste -s -d ,)" lock=release_url timeout=1200
case_user() {
  local release=$1 root=$work/root before files next
  [ "$(id -u)" -eq 0 ] || fail "a root of $release is made and entered as root"
  require_tool mmdebstrap
  run_limit=900 limited "$source_dir/scripts/debian-root" "$release" "$root" >"$work/mmdebstrap.log" 2>&1 ||
    { tail -n 20 "$work/mmdebstrap.log" >&2; fail "mmdebstrap cannot make a $release root"; }
  rm -f "$root/etc/apt/sources.list" "$root"/etc/apt/sources.list.d/*
  serve
  publish "$build_dir/release"
  install -m 644 "$published/queue-selftest-archive-keyring.gpg" "$root/etc/apt/keyrings/"
  install -m 644 "$published/queue-selftest.sources" "$root/etc/apt/sources.list.d/"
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
  apt_get update && apt_get install -y queue-selftest || fail "queue-selftest does not install"
  expect_installed "$version"
  next=$(next_version "$version")
  publish "$build_dir/next-release"
  apt_get update && apt_get upgrade -y || fail "apt-get upgrade fails"
  expect_installed "$next"
  # (apt keeps, without a word, the lists of a Release newer than the one
  # served: the older release's Packages is not even fetched.)
  before=$(system_state)
  publish "$build_dir/release"
  apt_get update || fail "apt-get update fails on the older release"
  [ "$(system_state)" == "$before" ] || fail "apt took the older release, published again"
  in_root apt-cache policy queue-selftest | grep -qx "  Candidate: $next" ||
    fail "apt offers $(in_root apt-cache policy queue-selftest | grep Candidate), not $next, from the older release"

  apt_get remove -y queue-selftest && apt_get purge -y queue-selftest || fail "queue-selftest cannot be removed"
  [ -z "$(in_root dpkg-query -W -f '${db:Status-Abbrev}' queue-selftest 2>/dev/null)" ] ||
    fail "dpkg still knows queue-selftest: $(in_root dpkg-query -W -f '${db:Status-Abbrev}' queue-selftest)"
  [ "$(root_files "${apt_state_folders[@]}")" == "$files" ] ||
    fail "the purged package left $(diff <(echo "$files") <(root_files "${apt_state_folders[@]}"))"
}

# The published release with the fault $1 is refused by its apt-get command,
# with its refusal, and the system is as it was ($before). (apt-get update
# ends well, keeping the lists it had, when a repository it has read before
# fails its checks: the refusal is its message and the lists unchanged.)
expect_refused() {
  local fault=$1
  publish "$build_dir/release" "$fault"
  # shellcheck disable=SC2086  # (the command's words)
  apt_get ${fault_command[$fault]}
  grep -Eq "${fault_refusal[$fault]}" "$work/apt.log" ||
    { cat "$work/apt.log" >&2; fail "apt did not refuse $fault with '${fault_refusal[$fault]}'"; }
  [ "$(system_state)" == "$before" ] || fail "apt, refusing $fault, changed the system: $(diff <(echo "$before") <(system_state))"
  echo "refused: $fault: $(grep -Em 1 "${fault_refusal[$fault]}" "$work/apt.log" | sed 's/^ *//')"
}

# Runs the command in the root, with the environment of a root shell, within
# the run's limit.
in_root() { limited chroot "$root" /usr/bin/env -i "${root_environment[@]}" "$@"; }
root_environment=(HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive)
# apt-get with the arguments in the root, its output in $work/apt.log.
apt_get() { in_root apt-get -q "$@" >"$work/apt.log" 2>&1; }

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
  capture chroot "$root" /usr/bin/env -i "${root_environment[@]}" queue-selftest
  expect_transcript
}

run_case "$@"
