# shellcheck shell=bash
# The release folder as the repositories Debian's and Fedora's package
# managers read, for scripts/release (which sources scripts/signing.sh
# first): published whole at one URL, the folder is an apt repository of one
# suite, `stable`, component `main`, with a Packages index for every Linux
# architecture whose Filename is the .deb beside it (uncompressed: two
# stanzas, the program's and the keyring package's), and a dnf one whose
# repodata/ lists the RPMs beside it. Each is made by its distribution's own
# tool, apt-ftparchive and createrepo_c, dated at the release's time
# (SOURCE_DATE_EPOCH), and signed at it; the .sources and .repo files a user
# adds name the URL and the keys where the keyring package installs them
# (keyring_package names it; both repositories ship it): its
# .deb in /usr/share/keyrings (binary, as .pgp), its RPM in /etc/pki/rpm-gpg. It holds the
# archive keys (archive_keys_check), so that a key extended or added reaches
# every user with the ordinary updates, before the keys they hold end.

# shellcheck disable=SC2154,SC2034  # signing_key, signing_time: set by signing_check; refusal, archive_keys: read by the caller

# keyring_package NAME: the keyring package is NAME (its .deb's name in the
# manifest says it, scripts/release_files.sh's deb_package): sets `keyring`
# to it, and apt_keyring to where it installs the binary keys; the .sources
# names them there (apt_repository).
keyring_package() { keyring=$1 apt_keyring=/usr/share/keyrings/$1.pgp; }
rpm_keyring=/etc/pki/rpm-gpg/RPM-GPG-KEY-queue-selftest
apt_suite=stable
apt_component=main

# release_url_check URL: fails, saying why in `refusal`, unless URL is one an apt
# .sources and a dnf .repo file hold as it is, unquoted, on one line: http,
# https or file, with no blank, quote, backslash or control character
# anywhere (a reader may take a quote or backslash for quoting) and no
# trailing slash.
release_url_check() {
  local character="[^[:space:][:cntrl:]\"'\\]" last="[^/[:space:][:cntrl:]\"'\\]"
  [ -n "$1" ] || { refusal="is not set: the .sources and .repo files name where the release is published"; return 1; }
  [[ $1 =~ ^(https?|file):/$character*$last$ ]] ||
    { refusal="${1@Q} is not an http, https or file URL with no blank, quote, backslash or control character and no trailing slash"; return 1; }
}

# archive_keys_check FINGERPRINTS: fails, saying why in `refusal`, unless
# each of the blank-separated FINGERPRINTS (none: the signing key alone)
# names one public key of the keyring that has a live signing key (itself,
# or a signing subkey) and is neither revoked nor expired at the release's
# time, and the signing key is one of them.
# Sets archive_keys to their fingerprints: the keys the keyring package
# carries, the signing key and, a release ahead of a change of key, its
# successor.
archive_keys_check() {
  local name listing fingerprint expiry
  archive_keys=()
  for name in ${1:-$signing_key}; do
    listing=$(gpg --batch --with-colons --fixed-list-mode --list-keys -- "$name" 2>/dev/null) ||
      { refusal="the keyring (${GNUPGHOME:-~/.gnupg}) holds no key '$name'"; return 1; }
    [ "$(awk -F: '$1 == "pub"' <<<"$listing" | wc -l)" -eq 1 ] ||
      { refusal="'$name' names several keys: name each by its fingerprint"; return 1; }
    fingerprint=$(awk -F: '$1 == "fpr" { print $10; exit }' <<<"$listing")
    expiry=$(awk -F: '$1 == "pub" { print $7 }' <<<"$listing")
    [ "$(awk -F: '$1 == "pub" { print $2 }' <<<"$listing")" != r ] || { refusal="the key $fingerprint is revoked"; return 1; }
    [ -z "$expiry" ] || [ "$expiry" -gt "$signing_time" ] ||
      { refusal="the key $fingerprint expired on $(date -u -d "@$expiry" +%F), before the release's time: drop it"; return 1; }
    [[ $(awk -F: '$1 == "pub" { print $12 }' <<<"$listing") == *[Ss]* ]] ||
      { refusal="the key $fingerprint has no signing key that is not expired or revoked"; return 1; }
    archive_keys+=("$fingerprint")
  done
  [[ " ${archive_keys[*]} " == *" $signing_key "* ]] ||
    { refusal="they do not hold the signing key $signing_key, which signs the release"; return 1; }
}

# publish_key BINARY ARMOURED FINGERPRINT: the archive keys into the files
# BINARY (apt's keyring) and ARMOURED (rpm's, dnf's), and the signing key's
# fingerprint into FINGERPRINT.
publish_key() {
  gpg --batch --export --export-options export-minimal "${archive_keys[@]}" >"$1" &&
    gpg --batch --armor --export --export-options export-minimal "${archive_keys[@]}" >"$2" &&
    [ -s "$1" ] && echo "$signing_key" >"$3"
}

# apt_repository DIR URL SOURCES ARCH...: DIR's .debs as an apt repository
# of the Debian architectures ARCH, and the .sources file that adds it, DIR's
# file SOURCES.
apt_repository() {
  local out=$1 url=$2 sources=$3 arch dists=dists/$apt_suite
  shift 3
  for arch; do
    mkdir -p "$out/$dists/$apt_component/binary-$arch"
    (cd "$out" && apt-ftparchive --arch "$arch" packages .) |
      sed 's|^Filename: \./|Filename: |' >"$out/$dists/$apt_component/binary-$arch/Packages" &&
      grep -q "^Architecture: $arch$" "$out/$dists/$apt_component/binary-$arch/Packages" || return 1
  done
  (cd "$out" && apt-ftparchive \
    -o APT::FTPArchive::Release::Origin=queue-selftest -o APT::FTPArchive::Release::Label=queue-selftest \
    -o APT::FTPArchive::Release::Suite="$apt_suite" -o APT::FTPArchive::Release::Codename="$apt_suite" \
    -o APT::FTPArchive::Release::Date="$(date -u -R -d "@$SOURCE_DATE_EPOCH")" \
    -o APT::FTPArchive::Release::Architectures="$*" \
    -o APT::FTPArchive::Release::Components="$apt_component" \
    -o APT::FTPArchive::Release::Signed-By="$signing_key" \
    -o APT::FTPArchive::Release::Description="queue-selftest, as released" \
    release "$dists") >"$out/$dists/Release.new" &&
    mv "$out/$dists/Release.new" "$out/$dists/Release" &&
    gpg_sign --clearsign -o "$out/$dists/InRelease" "$out/$dists/Release" &&
    gpg_sign --armor --detach-sign -o "$out/$dists/Release.gpg" "$out/$dists/Release" &&
    printf '%s\n' "Types: deb" "URIs: $url" "Suites: $apt_suite" "Components: $apt_component" \
      "Signed-By: $apt_keyring" >"$out/$sources"
}

# dnf_repository DIR URL REPO: DIR's RPMs as a dnf repository, and the .repo
# file that adds it, DIR's file REPO, with both the packages' and the
# metadata's signatures checked. (The index records each RPM's file time:
# the release's.)
dnf_repository() {
  local out=$1 url=$2 repo=$3
  touch -d "@$SOURCE_DATE_EPOCH" "$out"/*.rpm &&
    createrepo_c --no-database --simple-md-filenames --revision "$SOURCE_DATE_EPOCH" \
    --set-timestamp-to-revision "$out" &&
    gpg_sign --armor --detach-sign -o "$out/repodata/repomd.xml.asc" "$out/repodata/repomd.xml" &&
    printf '%s\n' "[queue-selftest]" "name=queue-selftest" "baseurl=$url" "enabled=1" "gpgcheck=1" \
      "repo_gpgcheck=1" "gpgkey=file://$rpm_keyring" >"$out/$repo"
}
