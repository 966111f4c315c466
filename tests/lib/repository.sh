# The faults of a published repository, each defined once, as the apt and dnf
# cases try them (apt_test.sh, dnf_test.sh): its line in the table, then the
# function that makes it in the published folder, `fault_NAME`.
#   fault NAME MANAGER WHEN COMMAND REFUSAL
#     MANAGER  apt or dnf, the package manager that must refuse it
#     WHEN     for apt, `fresh` (served to a system that has read no index:
#              apt fetches an index only when InRelease names one it has not
#              read) or `read` (to one that has read the release's); `-`
#     COMMAND  the apt-get or dnf command that must refuse it
#     REFUSAL  what the package manager says when it does (grep -E)
# Sourced, after tests/lib.sh, by the scripts of those cases, with the
# helpers a repository's case needs (the keys, serving the release, the
# release itself) and what both need of a root: its files.

# shellcheck shell=bash disable=SC2154,SC2034  # set by tests/lib.sh, the facts and the helpers; read by the suites
# shellcheck source=tests/lib/signing.sh
source "$lib/signing.sh"
# shellcheck source=tests/lib/serving.sh
source "$lib/serving.sh"
# shellcheck source=tests/lib/release.sh
source "$lib/release.sh"
# (Every signature a fault makes again is made as the release makes its
# own: gpg_sign, with the key and the time it is given.)
# shellcheck source=scripts/signing.sh
source "$lib/../../scripts/signing.sh"

faults=()
declare -A fault_manager=() fault_when=() fault_command=() fault_refusal=()
fault() {
  faults+=("$1")
  fault_manager[$1]=$2 fault_when[$1]=$3 fault_command[$1]=$4 fault_refusal[$1]=$5
}

# faults_of MANAGER [WHEN]: the faults it must refuse (then), in the table's order.
faults_of() {
  local name
  for name in "${faults[@]}"; do
    [ "${fault_manager[$name]}" == "$1" ] && { [ -z "${2-}" ] || [ "${fault_when[$name]}" == "$2" ]; } && echo "$name"
  done
  return 0
}

# The time the package manager runs at, where a fault or a step of the
# key's life sets it (seconds since 1970; empty: now).
manager_time=
# manager_clock: sets `clock` to the words that run a command at the time
# manager_time, or to none: faketime's, as every case moves the clock of a
# program other than gpg (whose own --faked-system-time leaves its agent's
# clock alone), with the files' times left as they are (a package manager
# asks the server for a file newer than the one it has by that time), and
# no clock shared between its processes through a semaphore (apt's sandbox
# user could not open it).
manager_clock() {
  clock=()
  [ -z "$manager_time" ] ||
    clock=(env TZ=UTC NO_FAKE_STAT=1 FAKETIME_DISABLE_SHM=1 faketime -f "@$(date -u -d "@$manager_time" '+%F %T')")
}

# Makes the fault $1 in the published folder (publish's hook).
tamper() { "fault_$1"; }

# The published suite's folder.
dists() { echo "$published/$(suite_path)"; }
this_rpm() { echo "$published/$(release_file rpm "$(host_arch)")"; }

# (Debian 12's apt verifies with gpgv, Debian 13's with sqv: each says it its
# own way.)
fault Packages apt fresh update "Hash Sum mismatch"
fault_Packages() { sed -i 's/^Priority: optional$/Priority: optionam/' "$(dists)/main/binary-$(host_arch)/Packages"; }

fault missing_architecture apt fresh update "404 +File not found"
fault_missing_architecture() { rm "$(dists)/main/binary-$(host_arch)/Packages"; }

fault deb apt read "install -y queue-selftest" "Hash Sum mismatch"
fault_deb() { change_byte "$published/$(release_file deb "$(host_arch)")"; }

fault InRelease apt read update "The following signatures were invalid: BADSIG|Message has been manipulated"
fault_InRelease() { sed -i 's/^Label: queue-selftest$/Label: queue-selftesu/' "$(dists)/InRelease"; }

fault other_key apt read update "NO_PUBKEY [0-9A-F]+|Missing key [0-9A-F]+"
fault_other_key() {
  other_key
  signed_now_by_other_key --clearsign -o "$(dists)/InRelease" "$(dists)/Release" &&
    signed_now_by_other_key --armor --detach-sign -o "$(dists)/Release.gpg" "$(dists)/Release" ||
    fail "the other key cannot sign"
}

# (A user who missed the next release, whose keyring package holds the
# first key alone: the release after next, signed by the successor key
# alone, a day after the first key's extended end, read an hour later.)
fault skipped_keyring apt read update "NO_PUBKEY [0-9A-F]+|Missing key [0-9A-F]+, which is needed"
fault_skipped_keyring() {
  local indexes
  indexes=$(release_file dnf-index)
  rm -r "$(dists)" "$published/${indexes:?}" && cp -r "$build_dir/release-after-next/." "$published/" ||
    fail "the release after next cannot be published"
  manager_time=$(($(release_date "$build_dir/release-after-next") + 3600))
}
fault skipped_keyring_dnf dnf - "install queue-selftest" "repomd.xml GPG signature verification error"
fault_skipped_keyring_dnf() { fault_skipped_keyring; }

# (The first key's end with no successor, as a user whose keyring package
# holds it alone sees it: the release signed again, after that end, by the
# key its releaser extended, read an hour later. Debian 13's apt takes a
# signature made while the key lived, as the release's own is.)
fault expired_key apt read update "EXPKEYSIG [0-9A-F]+|The primary key is not live +because: Expired"
fault_expired_key() { signed_after_first_end --clearsign -o "$(dists)/InRelease" "$(dists)/Release"; rm "$(dists)/Release.gpg"; }
fault expired_key_dnf dnf - "install queue-selftest" "repomd.xml GPG signature verification error"
fault_expired_key_dnf() {
  signed_after_first_end --armor --detach-sign -o "$published/$(release_file dnf-index)/repomd.xml.asc" "$published/$(release_file dnf-index)/repomd.xml"
}
# signed_after_first_end GPG-ARGUMENT...: a signature made by the release's
# key, extended, an hour after its first end; manager_time an hour later.
signed_after_first_end() {
  local at
  at=$(($(key_end_of "$build_dir/release") + 3600))
  ends_with_case "$(next_keyring)"
  GNUPGHOME=$(next_keyring) signing_key=$(release_key) signing_time=$at gpg_sign --yes "$@" \
    2>"$work/resigned.log" || { cat "$work/resigned.log" >&2; fail "the extended key cannot sign after the first key's end"; }
  manager_time=$((at + 3600))
}
# signed_now_by_other_key GPG-ARGUMENT...: a signature made now by the
# other key (other_key).
signed_now_by_other_key() { GNUPGHOME=$work/other-keys signing_key=$other_key signing_time=$(date +%s) gpg_sign --yes "$@"; }

# (Not a fault any package manager meets: the README's recipe stops before
# it installs such a keyring package: apt_test.sh.)
fault_keyring_package() { change_byte "$published/$(release_file keyring-deb)"; }

fault repomd dnf - "install queue-selftest" "repomd.xml GPG signature verification error: Bad GPG signature"
fault_repomd() { sed -i 's|<revision>|<revision>1|' "$published/$(release_file dnf-index)/repomd.xml"; }

fault repomd_other_key dnf - "install queue-selftest" "repomd.xml GPG signature verification error: Bad GPG signature"
fault_repomd_other_key() {
  other_key
  signed_now_by_other_key --armor --detach-sign -o "$published/$(release_file dnf-index)/repomd.xml.asc" \
    "$published/$(release_file dnf-index)/repomd.xml" || fail "the other key cannot sign"
}

fault rpm dnf - "install queue-selftest" "checksum doesn't match"
fault_rpm() { change_byte "$(this_rpm)"; }

# (The RPM signed by the other key, and its repository's metadata made again
# and signed by the release's key, as scripts/release makes and signs them,
# now: no key signs before it was made.)
fault rpm_other_key dnf - "install queue-selftest" "GPG check FAILED|Public key for .* is not installed"
fault_rpm_other_key() {
  other_key
  ends_with_case "$(release_keyring)"
  (
    # shellcheck source=scripts/repositories.sh
    source "$source_dir/scripts/repositories.sh"
    SOURCE_DATE_EPOCH=$(date +%s) signing_time=$(date +%s)
    indexes=$(release_file dnf-index)
    GNUPGHOME=$work/other-keys signing_key=$other_key sign_rpm "$(this_rpm)" && rm -r "$published/${indexes:?}" &&
      GNUPGHOME=$(release_keyring) signing_key=$(release_key) dnf_repository "$published" "$(release_url)" "$(release_file dnf-source)"
  ) >"$work/resigned.log" 2>&1 || { cat "$work/resigned.log" >&2; fail "the RPM cannot be signed by the other key"; }
}

# Sets other_key to the fingerprint of a key that is not the release's, made
# once, in $work/other-keys, with no passphrase (its agent ends with the
# case).
other_key=
other_key() {
  [ -z "$other_key" ] || return 0
  ends_with_case "$work/other-keys"
  other_key=$(throwaway_key "$work/other-keys" other) || fail "no other key could be made"
}

# The files of the root $root, but those under the folders named (those in
# which the package managers keep what they did), one a line; read as
# as_root says (an array of the command's first words: sudo, where the
# root is root's and the case another user's).
as_root=()
root_files() {
  local folder prune=()
  for folder; do prune+=(-path "./$folder" -prune -o); done
  (cd "$root" && "${as_root[@]}" find . -xdev "${prune[@]}" -print | sort)
}
