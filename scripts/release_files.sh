# shellcheck shell=bash
# Reading a release folder, as scripts/release writes it. Sourced by
# scripts/minimums and .ci/reproducible.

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
