#!/usr/bin/env bash
# The release's repositories as their users add them: the apt one in a fresh
# minimal root of Debian 12 and of Debian 13, the dnf one in a root of dnf's,
# each added the documented way, installed from, upgraded to the next
# release and removed, and each fault in it refused, with the package
# manager's own error. The release is release.made's, in release/ of the
# build folder, served over HTTP on this machine's loopback at its URL
# (lib/serving.sh); the next one is made here, of its source archive.
# usage: see lib.sh
# shellcheck source=tests/lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=tests/lib/serving.sh
source "$lib/serving.sh"
suite_label=install
default_on=host

# The next release: the release's source archive unpacked, its version one
# higher in its last number, with a changelog entry of its own, for this
# machine's target alone (the other targets' toolchain files gone), released
# at this time with the same key into next-release/ of the build folder.
# Released again without a key, from the same builds, it is unsigned, says
# so in one line, and holds no signature, key or repository.
properties next_release plain cores needs=release sets=next_release timeout=900
case_next_release() {
  local tree=$work/queue-selftest-$version next trailer target
  next=$(next_version "$version")
  tar -xJf "$build_dir/release/queue-selftest-$version.tar.xz" -C "$work" || fail "the source archive cannot be unpacked"
  sed -i "s/^  VERSION $version\$/  VERSION $next/" "$tree/CMakeLists.txt"
  grep -qx "  VERSION $next" "$tree/CMakeLists.txt" || fail "CMakeLists.txt names no version $version"
  trailer=$(grep -m 1 '^ -- ' "$tree/packaging/changelog" | sed 's/>  .*/>/')
  { printf 'queue-selftest (%s) unstable; urgency=medium\n\n  * The next release.\n\n%s  %s\n\n' \
      "$next" "$trailer" "$(date -u -R)"
    cat "$tree/packaging/changelog"; } >"$work/changelog"
  mv "$work/changelog" "$tree/packaging/changelog"
  rm "$tree/packaging/source-date-epoch"
  for target in $(cross_targets); do rm "$tree/cmake/toolchains/$target.cmake"; done
  ends_with_case "$(release_keyring)"
  GNUPGHOME=$(release_keyring) QUEUE_SELFTEST_SIGNING_KEY=$(release_key) QUEUE_SELFTEST_RELEASE_URL=$(release_url) \
    SOURCE_DATE_EPOCH=$(($(date +%s) - 1)) run_limit=800 limited "$tree/scripts/release" "$build_dir/next-release" >"$work/log" 2>&1 ||
    { tail -n 30 "$work/log" >&2; fail "the next release failed"; }
  [ -f "$build_dir/next-release/queue-selftest_${next}_$(host_arch).deb" ] || fail "the next release has no $next .deb"

  local unsigned=$work/unsigned found expected
  run_limit=800 run_status "$tree/scripts/release" "$unsigned" >"$out" 2>"$err"
  expect_status 0
  grep -qx "scripts/release: writing the release unsigned, without repositories: QUEUE_SELFTEST_SIGNING_KEY names no key" "$out" ||
    fail "the unsigned release did not say so: $(head -n 3 "$out")"
  found=$(cd "$unsigned" && find . -mindepth 1 -maxdepth 1 -printf '%f\n' | sort)
  expected=$(cd "$build_dir/next-release" && find . -mindepth 1 -maxdepth 1 -printf '%f\n' | sort |
    grep -v -x -F "${signed_release_files[@]/#/-e}")
  [ "$found" == "$expected" ] || fail "the unsigned release holds $(echo $found), expected $(echo $expected)"
  (cd "$unsigned" && sha256sum --strict --quiet -c SHA256SUMS) || fail "the unsigned release's SHA256SUMS fails"
  [ "$(wc -l <"$unsigned/SHA256SUMS")" -eq $(($(wc -l <<<"$found") - 1)) ] ||
    fail "the unsigned release's SHA256SUMS does not list its other files"
}

# The version after $1: its last number one higher.
next_version() { awk -F . -v OFS=. '{ $NF = $NF + 1; print }' <<<"$1"; }
# The fingerprint of the release's key, as the release publishes it.
release_key() { cat "$build_dir/release/queue-selftest-archive-keyring.fingerprint"; }
host_arch() { dpkg --print-architecture; }

# A server of another's on the release's port, answering before the case's
# own: serve fails, naming it, and no case reads another's repository.
properties served_by_another plain needs=release lock=release_url
case_served_by_another() {
  local other=$work/other port
  port=$(release_port)
  mkdir "$other"
  echo "another" >"$other/.served-by"
  python3 -m http.server --bind 127.0.0.1 --directory "$other" "$port" >"$work/other.log" 2>&1 </dev/null {notes}>&- &
  local another=$!
  at_end "kill $another 2>/dev/null; wait $another 2>/dev/null"
  local tries
  for tries in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.1
  done
  (trap 'kill "$server" 2>/dev/null' EXIT; exec {notes}>"$work/refusal"; serve) &&
    fail "serve took another's server for its own"
  grep -qx "FAIL: another server answers on port $port: its .served-by is 'another', not this case's" "$work/refusal" ||
    fail "serve said $(cat "$work/refusal")"
}

# --- apt ----------------------------------------------------------------------

# A Debian user of the release $1 (bookworm or trixie) on a fresh minimal
# system (mmdebstrap's minbase, its archive's sources then taken away, so
# that apt reads the release's repository alone): adds the key and the
# .sources file as the README says, updates, and installs; each fault in the
# repository (expect_refused) is refused by apt, with its own error, leaving
# the system as it was; the next release comes through apt-get upgrade, after
# which the older one, published again, is not taken; removed and purged,
# the package leaves nothing.
properties apt plain needs=next_release params=bookworm,trixie lock=release_url timeout=1200
case_apt() {
  local release=$1 root=$work/root before files next
  [ "$(id -u)" -eq 0 ] || fail "a root of $release is made and entered as root"
  require_tool mmdebstrap
  # (mount, which mmdebstrap runs, keeps its table of mounts in the case's
  # folder, not in /run/mount; and its mounts are in a namespace of their own,
  # which ends with it however it ends, leaving nothing mounted.)
  LIBMOUNT_UTAB=$work/utab run_limit=900 limited unshare --mount --propagation private \
    mmdebstrap --quiet --variant=minbase --dpkgopt=force-unsafe-io "$release" "$root" >"$work/mmdebstrap.log" 2>&1 ||
    { tail -n 20 "$work/mmdebstrap.log" >&2; fail "mmdebstrap cannot make a $release root"; }
  rm -f "$root/etc/apt/sources.list" "$root"/etc/apt/sources.list.d/*
  serve
  publish "$build_dir/release"
  install -m 644 "$published/queue-selftest-archive-keyring.gpg" "$root/etc/apt/keyrings/"
  install -m 644 "$published/queue-selftest.sources" "$root/etc/apt/sources.list.d/"
  # (apt fetches an index only when InRelease names one it has not read: a
  # changed or missing Packages is served to a user who has read none.)
  local fault
  before=$(system_state)
  for fault in Packages missing_architecture; do expect_refused "$fault"; done
  publish "$build_dir/release"
  apt_get update || fail "apt-get update fails on the release"
  ! grep '^W:' "$work/apt.log" >&2 || fail "apt warns of the release's repository"
  before=$(system_state)
  files=$(root_files "${apt_state_folders[@]}")
  for fault in deb InRelease other_key; do expect_refused "$fault"; done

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

# The published release with the fault $1 (tamper) is refused by the apt-get
# command of apt_faults, with its message of apt_refusals, and the system is
# as it was ($before). (apt-get update ends well, keeping the lists it had,
# when a repository it has read before fails its checks: the refusal is its
# message and the lists unchanged.)
expect_refused() {
  local fault=$1
  publish "$build_dir/release" "$fault"
  apt_get ${apt_faults[$fault]}
  grep -Eq "${apt_refusals[$fault]}" "$work/apt.log" ||
    { cat "$work/apt.log" >&2; fail "apt did not refuse $fault with '${apt_refusals[$fault]}'"; }
  [ "$(system_state)" == "$before" ] || fail "apt, refusing $fault, changed the system: $(diff <(echo "$before") <(system_state))"
  echo "refused: $fault: $(grep -Em 1 "${apt_refusals[$fault]}" "$work/apt.log" | sed 's/^ *//')"
}

# The faults of the repository (tamper FAULT), the apt-get command that must
# refuse each, and what apt says when it does.
declare -A apt_faults=([deb]="install -y queue-selftest" [Packages]=update [InRelease]=update
  [other_key]=update [missing_architecture]=update)
# (Debian 12's apt verifies with gpgv, Debian 13's with sqv: each says it
# its own way.)
declare -A apt_refusals=(
  [deb]="Hash Sum mismatch"
  [Packages]="Hash Sum mismatch"
  [InRelease]="The following signatures were invalid: BADSIG|Message has been manipulated"
  [other_key]="NO_PUBKEY [0-9A-F]+|Missing key [0-9A-F]+"
  [missing_architecture]="404 +File not found")

# --- dnf ----------------------------------------------------------------------

# A Fedora user, as far as Debian's dnf and rpm go: in a root of the system's
# folders alone whose C library is a stand-in package (stand_in_c_library),
# the .repo file added as
# the README says; dnf imports the key the .repo names, checks the metadata's
# signature and the package's, installs it, upgrades it to the next
# release, keeps it when the older release is published again, and removes
# it, leaving nothing. Each fault (tamper) is refused by dnf with its own
# error, nothing installed; and an RPM with a byte changed is refused by
# rpmkeys.
properties dnf plain needs=next_release lock=release_url timeout=900
case_dnf() {
  local root=$work/root package files fault next state keys
  require_tool dnf
  package=queue-selftest-$version-1.${rpm_arch[$(host_arch)]}.rpm
  next=$(next_version "$version")
  serve
  mkdir -p "$root"/etc/yum.repos.d "$root"/usr/{bin,share/man/man1,share/licenses} "$root/var/lib"
  stand_in_c_library "$build_dir/release/$package"
  publish "$build_dir/release"
  install -m 644 "$published/queue-selftest.repo" "$root/etc/yum.repos.d/"
  state=(var/lib/dnf var/cache var/log etc/dnf "$(rpm --root "$root" --eval '%{_dbpath}' | sed 's|^/||')")
  files=$(root_files "${state[@]}")
  for fault in repomd.xml repomd_other_key rpm rpm_other_key; do
    publish "$build_dir/release" "$fault"
    dnf_run install queue-selftest && fail "dnf installed queue-selftest from the repository with $fault"
    grep -Eq "${dnf_refusals[$fault]}" "$work/dnf.log" ||
      { cat "$work/dnf.log" >&2; fail "dnf did not refuse $fault with '${dnf_refusals[$fault]}'"; }
    [ ! -e "$root/usr/bin/queue-selftest" ] || fail "dnf, refusing $fault, installed the program"
    echo "refused: $fault: $(grep -Em 1 "${dnf_refusals[$fault]}" "$work/dnf.log" | sed 's/^ *//')"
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

# What dnf says when it refuses each fault.
declare -A dnf_refusals=(
  [repomd.xml]="repomd.xml GPG signature verification error: Bad GPG signature"
  [repomd_other_key]="repomd.xml GPG signature verification error: Bad GPG signature"
  [rpm]="checksum doesn't match"
  [rpm_other_key]="GPG check FAILED|Public key for .* is not installed")

# dnf with the arguments for the root, always reading the repository again
# (the .repo names no release, but dnf asks for one); its output in
# $work/dnf.log.
dnf_run() {
  run_limit=600 limited dnf -y --installroot="$root" --setopt=reposdir="$root/etc/yum.repos.d" --releasever=1 \
    --refresh --forcearch="${rpm_arch[$(host_arch)]}" "$@" >"$work/dnf.log" 2>&1
}

# Installs into the root a package that provides what the RPM $1 requires of
# the C library and its loader, which this machine's are, with no files: as
# an RPM distribution's glibc package would for dnf.
stand_in_c_library() {
  local recipe=$work/c-library.recipe provides
  provides=$(rpm -qpR "$1" 2>/dev/null | grep -v '^rpmlib(' | sed 's/^/Provides: /')
  printf '%s\n' "Name: c-library" "Version: 1" "Release: 1" "Summary: the C library of the machine" \
    "License: none" "$provides" "%description" "What this machine's C library provides." "%files" >"$recipe"
  limited rpmbuild -bb --quiet --define "_topdir $work/rpmbuild" --define "_tmppath $work" --target "${rpm_arch[$(host_arch)]}" "$recipe" \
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

# Changes the published repository as the fault $1 says: a byte of this
# machine's .deb, of its Packages index or of InRelease's signed text; the
# suite's Release and InRelease signed by another key; this machine's
# architecture's Packages gone.
tamper() {
  local dists=$published/dists/stable
  case $1 in
    deb) change_byte "$published/queue-selftest_${version}_$(host_arch).deb" ;;
    Packages) sed -i 's/^Priority: optional$/Priority: optionam/' "$dists/main/binary-$(host_arch)/Packages" ;;
    InRelease) sed -i 's/^Label: queue-selftest$/Label: queue-selftesu/' "$dists/InRelease" ;;
    other_key)
      other_key
      GNUPGHOME=$work/other-keys gpg --batch --yes --clearsign -o "$dists/InRelease" "$dists/Release" &&
        GNUPGHOME=$work/other-keys gpg --batch --yes --armor --detach-sign -o "$dists/Release.gpg" "$dists/Release" ||
        fail "the other key cannot sign" ;;
    missing_architecture) rm "$dists/main/binary-$(host_arch)/Packages" ;;
    repomd.xml) sed -i 's|<revision>|<revision>1|' "$published/repodata/repomd.xml" ;;
    repomd_other_key)
      other_key
      GNUPGHOME=$work/other-keys gpg --batch --yes --armor --detach-sign -o "$published/repodata/repomd.xml.asc" \
        "$published/repodata/repomd.xml" || fail "the other key cannot sign" ;;
    rpm_other_key)
      # (Its repository's metadata made again, and signed by the release's key.)
      other_key
      ends_with_case "$(release_keyring)"
      GNUPGHOME=$work/other-keys rpmsign --define "__gpg $(command -v gpg)" --define "_gpg_name $other_key" \
        --addsign "$published/queue-selftest-$version-1.${rpm_arch[$(host_arch)]}.rpm" >"$work/rpmsign.log" 2>&1 &&
        createrepo_c --no-database --simple-md-filenames "$published" >"$work/createrepo.log" 2>&1 &&
        GNUPGHOME=$(release_keyring) gpg --batch --yes --local-user "$(release_key)" --armor --detach-sign \
          -o "$published/repodata/repomd.xml.asc" "$published/repodata/repomd.xml" ||
        { cat "$work/rpmsign.log" "$work/createrepo.log" >&2; fail "the RPM cannot be signed by the other key"; } ;;
    rpm) change_byte "$published/queue-selftest-$version-1.${rpm_arch[$(host_arch)]}.rpm" ;;
  esac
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
# The root's files, but those under the folders named (those in which the
# package managers keep what they did), one a line.
root_files() {
  local folder prune=()
  for folder; do prune+=(-path "./$folder" -prune -o); done
  (cd "$root" && find . -xdev "${prune[@]}" -print | sort)
}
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
