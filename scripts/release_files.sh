# shellcheck shell=bash
# Reading a release folder, as scripts/release writes it. Sourced by
# scripts/release, scripts/minimums, .ci/reproducible and the release's
# cases.

# The files a signed release holds beside its packages, archives and
# SHA256SUMS: the signature of SHA256SUMS, the public key and its
# fingerprint, the two repositories' indexes and the files that add them.
# shellcheck disable=SC2034  # for the scripts that source this
signed_release_files=(SHA256SUMS.asc queue-selftest-archive-keyring.gpg queue-selftest-archive-keyring.asc
  queue-selftest-archive-keyring.fingerprint queue-selftest.sources queue-selftest.repo dists repodata)

# release_version DIR: the version of the release in DIR, as the name of its
# source archive says it (queue-selftest-VERSION.tar.xz; a static program's
# archive is queue-selftest-VERSION-linux-ARCH.tar.xz). Fails when DIR holds
# no source archive.
release_version() {
  local archive name
  for archive in "$1"/queue-selftest-*.tar.xz; do
    name=${archive##*/queue-selftest-}
    name=${name%.tar.xz}
    [[ $name == *-linux-* ]] || [ ! -f "$archive" ] || { echo "$name"; return 0; }
  done
  echo "$1 holds no source archive" >&2
  return 1
}
