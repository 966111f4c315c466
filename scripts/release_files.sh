# shellcheck shell=bash
# Reading the release's manifest (cmake/release_manifest.cmake says what it
# holds) and a release folder, as scripts/release writes it. Sourced by
# scripts/release, scripts/minimums, .ci/reproducible and the release's
# cases.

# release_manifest [VERSION]: the manifest's lines, a file a line, its
# columns separated by tabs: FILE KIND ARCH BUILD PROGRAM PACKAGE SIGNED
# LISTED. VERSION: default the sources'; "*" gives each name as a pattern.
release_manifest() {
  cmake -DVERSION="${1-}" -P "$(dirname "${BASH_SOURCE[0]}")/../cmake/scripts/release_manifest.cmake"
}

# manifest_select COLUMN=VALUE...: of the manifest's lines on standard input,
# those whose columns have those values ("kind=rpm", "signed=no"), whole.
manifest_select() {
  awk -F '\t' -v filters="$*" '
    BEGIN {
      split("file kind arch build program package signed listed", names, " ")
      for (i in names) column[names[i]] = i
      n = split(filters, f, " ")
      for (i = 1; i <= n; i++) { split(f[i], pair, "="); want[column[pair[1]]] = pair[2] }
    }
    { for (c in want) if ($c != want[c]) next; print }'
}

# manifest_file KIND: of the manifest's lines on standard input, the file of
# the kind KIND (one of a kind that a release has once).
manifest_file() { manifest_select "kind=$1" | cut -f 1; }

# deb_package FILE: the package the .deb FILE holds, as Debian names such a
# file (PACKAGE_VERSION_ARCH.deb).
deb_package() { local name=${1##*/}; echo "${name%%_*}"; }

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
