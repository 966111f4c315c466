#!/usr/bin/env bash
# The release's packages as their users get them: a .deb unpacked and its
# program run, natively or under the target's qemu, and linted; an RPM read
# as rpm reads it, installed into a root of its own and removed again, and
# linted.
# usage: see lib.sh
# shellcheck source=tests/lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=tests/lib/program.sh
source "$lib/program.sh"
# shellcheck source=tests/lib/rpm.sh
source "$lib/rpm.sh"
# shellcheck source=tests/lib/release.sh
source "$lib/release.sh"
suite_label=install
default_on=host

deb_files=("${installed_files[@]/#/./usr/}")

rpm_files=(./usr/bin/queue-selftest ./usr/share/licenses/queue-selftest/LICENSE
           ./usr/share/man/man1/queue-selftest.1.gz)

# One package: its architecture and dependency, the files of every package,
# lintian, and its program's transcript, run here natively or under the
# emulator the architecture's toolchain file names.
properties deb plain needs=release params="$(release_archs deb)"
case_deb() {
  local arch=$1 dir=$build_dir/release package root=$work/root
  require_tool dpkg-deb
  require_tool lintian
  package=$dir/$(release_file deb "$arch")
  [ -f "$package" ] || fail "$package is missing"
  [ "$(dpkg-deb --field "$package" Architecture)" == "$arch" ] ||
    fail "$package is labelled $(dpkg-deb --field "$package" Architecture), not $arch"
  dpkg-deb -x "$package" "$root" || fail "dpkg-deb cannot unpack $package"
  local files
  files=$(cd "$root" && find . -type f | sort)
  [ "$files" == "$(printf '%s\n' "${deb_files[@]}")" ] ||
    fail "$package holds $(echo $files), expected ${deb_files[*]}"
  local packaged=$root/usr/bin/queue-selftest
  expect_packaged_program "$package" "$packaged" "$arch" deb
  expect_libc_dependency "$package" "$packaged"
  expect_lintian_clean "$package"
}

# lintian, pedantic and experimental, tags nothing in the .deb $1.
expect_lintian_clean() {
  run_limit=300 limited lintian --pedantic --display-info --display-experimental "$1" >"$work/lintian" 2>&1
  ! grep -E '^[EWIPXO]: ' "$work/lintian" >&2 || fail "lintian tags $1"
}

# The program $2 of the package $1 (of the kind $4) is for the architecture
# $3's machine, as it ships, the one its build's cases ran, and writes the
# transcript, run here natively or under the emulator the architecture's
# toolchain file names.
expect_packaged_program() {
  local package=$1 packaged=$2 arch=$3 kind=$4 found runner
  found=$(machine_of "$packaged")
  [ "$found" == "${deb_machine[$arch]}" ] ||
    fail "$package holds a program for $found, not ${deb_machine[$arch]}"
  expect_shipped_program "$packaged"
  expect_tested_build "$packaged" "$(shipped_by "$kind" "$arch")"
  runner_for "$packaged" "$arch"
  capture "${runner[@]}"
  expect_transcript
  echo "ran: ${runner[*]} ($found)"
}

# The .deb $1 depends on libc6 from the lowest version that has every symbol
# version its program $2 needs.
expect_libc_dependency() {
  local package=$1 needed lowest=0 version_needed
  needed=$(readelf -V --wide "$2" | sed -n 's/.*Name: GLIBC_\([0-9.]*\) .*/\1/p')
  [ -n "$needed" ] || fail "the program of $package needs no GLIBC version"
  for version_needed in $needed; do
    if [ "$lowest" == 0 ] || dpkg --compare-versions "$version_needed" gt "$lowest"; then
      lowest=$version_needed
    fi
  done
  [ "$(dpkg-deb --field "$package" Depends)" == "libc6 (>= $lowest)" ] ||
    fail "$package depends on '$(dpkg-deb --field "$package" Depends)', expected 'libc6 (>= $lowest)'"
}

# One RPM package, as rpm reads it (expect_rpm_header) and as it installs
# (expect_rpm_installs); Debian's rpmlint finds no error in it, and no
# warning that RELEASING.md does not explain.
properties rpm plain needs=release params="$(release_archs rpm)"
case_rpm() {
  local arch=$1 dir=$build_dir/release package
  require_tool rpm
  require_tool rpmlint
  package=$dir/$(release_file rpm "$arch")
  [ -f "$package" ] || fail "$package is missing"
  expect_rpm_header "$package" "queue-selftest $version 1 $(package_arch rpm "$arch")"
  expect_rpm_installs "$package" "$arch"
  expect_rpmlint_clean "$package"
}

# Debian's rpmlint finds no error in the RPM $1, and no warning that
# RELEASING.md does not explain. (rpmlint checks the signature with the keys
# of the user's rpm database: one of the case's own, with the release's
# key.)
expect_rpmlint_clean() {
  local tag kind lint_home=$work/lint-home
  rm -rf "$lint_home"
  mkdir "$lint_home"
  echo "%_dbpath $lint_home/rpmdb" >"$lint_home/.rpmmacros"
  HOME=$lint_home limited rpmkeys --import "$build_dir/release/$(release_file key-armoured)" ||
    fail "rpm cannot import the release's key"
  HOME=$lint_home run_limit=300 limited rpmlint "$1" >"$work/rpmlint" 2>&1
  while read -r _ kind tag _; do
    case $kind in
      E:) fail "rpmlint: $(grep -F " E: $tag" "$work/rpmlint")" ;;
      W:) grep -qF "\`$tag\`" "$source_dir/RELEASING.md" ||
            fail "rpmlint warns $tag, which RELEASING.md does not explain: $(grep -F " W: $tag" "$work/rpmlint")" ;;
    esac
  done <"$work/rpmlint"
}

# The RPM $1 is signed, by rpmkeys' own reading, in a database of the root
# $2 that holds the release's key alone, with a header signature whose hash
# is SHA-256, which every RPM distribution's policy takes (Fedora's and RHEL
# 9's refuse SHA-1).
expect_rpm_signed() {
  local package=$1 root=$2 found
  limited rpm --root "$root" --initdb || fail "rpm cannot make a database in $root"
  limited rpmkeys --root "$root" --import "$build_dir/release/$(release_file key-armoured)" ||
    fail "rpm cannot import the release's key"
  [ "$(rpmkeys --root "$root" -K "$package" 2>&1)" == "$package: digests signatures OK" ] ||
    fail "rpmkeys -K: $(rpmkeys --root "$root" -K "$package" 2>&1)"
  found=$(rpm -qp --qf '%|DSAHEADER?{%{DSAHEADER:pgpsig}}:{%{RSAHEADER:pgpsig}}|' "$package" 2>/dev/null)
  [[ $found == EdDSA/SHA256,* || $found == RSA/SHA256,* ]] || fail "$package's header signature is '$found', not made with SHA-256"
}

# The keyring package, for apt and for dnf: of the release's version, for
# every architecture (all, noarch), by the program's maintainer, holding
# the release's keys exactly where its .sources (Signed-By) and its .repo
# (gpgkey) name them, with the licence and changelog, signed (the RPM) as
# the program's RPMs are, its files' checksums (the .deb) and its keys'
# replacement on an upgrade (the RPM) as the comments below say; lintian and rpmlint find nothing (but the
# warnings RELEASING.md explains).
properties keyring plain needs=release
case_keyring() {
  local dir=$build_dir/release deb rpm root=$work/root path found doc=./usr/share/doc/queue-selftest-archive-keyring
  require_tool lintian
  require_tool rpmlint
  deb=$dir/$(manifest_select kind=keyring-deb <<<"$manifest" | cut -f 1)
  rpm=$dir/$(manifest_select kind=keyring-rpm <<<"$manifest" | cut -f 1)
  found=$(dpkg-deb -f "$deb" Package Version Architecture Multi-Arch Maintainer)
  [ "$found" == "$(printf '%s\n' "Package: queue-selftest-archive-keyring" "Version: $version" "Architecture: all" \
    "Multi-Arch: foreign" "Maintainer: $(dpkg-deb -f "$dir/$(release_file deb "$(host_arch)")" Maintainer)")" ] ||
    fail "$deb is $(echo $found)"
  path=$(sed -n 's/^Signed-By: //p' "$dir/$(release_file apt-source)")
  mkdir -p "$root/deb"
  dpkg-deb -x "$deb" "$root/deb" || fail "dpkg-deb cannot unpack $deb"
  found=$(cd "$root/deb" && find . -type f | sort)
  [ "$found" == "$(printf '%s\n' ".$path" "$doc/changelog.gz" "$doc/copyright" | sort)" ] ||
    fail "$deb holds $(echo $found), expected .$path, $doc/changelog.gz and $doc/copyright"
  cmp "$root/deb$path" "$dir/$(release_file key)" || fail "$deb's $path is not the release's keys"
  # (Its md5sums, which dpkg --verify checks the installed files against:
  # every file's.)
  dpkg-deb -e "$deb" "$root/control" || fail "dpkg-deb cannot read $deb's control files"
  found=$(sort -k 2 "$root/control/md5sums")
  [ "$found" == "$(cd "$root/deb" && find . -type f -printf '%P\n' | sort | xargs md5sum)" ] ||
    fail "$deb's md5sums are '$found', not its files'"
  expect_lintian_clean "$deb"

  found=$(rpm -qp --qf '%{NAME} %{VERSION} %{RELEASE} %{ARCH} %{PACKAGER}' "$rpm" 2>/dev/null)
  [ "$found" == "queue-selftest-archive-keyring $version 1 noarch $(dpkg-deb -f "$deb" Maintainer)" ] ||
    fail "$rpm is '$found'"
  path=$(sed -n 's|^gpgkey=file://||p' "$dir/$(release_file dnf-source)")
  found=$(rpm -qp --qf '[%{FILENAMES}\n]' "$rpm" 2>/dev/null | sort)
  [ "$found" == "$(printf '%s\n' "$path" /usr/share/licenses/queue-selftest-archive-keyring/LICENSE | sort)" ] ||
    fail "$rpm holds $(echo $found), expected $path and its licence"
  mkdir -p "$root/rpm"
  (cd "$root/rpm" && rpm2cpio "$rpm" | cpio -id --quiet) || fail "$rpm cannot be unpacked"
  cmp "$root/rpm$path" "$dir/$(release_file key-armoured)" || fail "$rpm's $path is not the release's keys"
  # (The keys a configuration file that an upgrade replaces, a changed one
  # kept aside as .rpmsave: not noreplace, which would keep the former keys
  # and put the new ones aside.)
  found=$(rpm -qp --qf '[%{FILEFLAGS:fflags} %{FILENAMES}\n]' "$rpm" 2>/dev/null | awk -v p="$path" '$2 == p { print $1 }')
  [ "$found" == c ] || fail "$rpm's $path has the flags '$found', not %config's alone"
  expect_rpm_signed "$rpm" "$root/rpmdb"
  expect_rpmlint_clean "$rpm"
}

# The RPM $1 is the package "$2" (name, version, release, architecture); it
# owns its files and its licence's folder, and no folder of the system's; no
# file of it is newer than the release's time, at which it was built; its
# changelog is the Debian changelog's changes, each whole; and nothing of the
# releaser's own rpm settings or machine is in it.
expect_rpm_header() {
  local package=$1 found built newer
  found=$(rpm -qp --qf '%{NAME} %{VERSION} %{RELEASE} %{ARCH}' "$package" 2>/dev/null)
  [ "$found" == "$2" ] || fail "$package is '$found', expected '$2'"
  found=$(rpm -qp --qf '[%{FILENAMES}\n]' "$package" 2>/dev/null | sort)
  [ "$found" == "$(printf '%s\n' "${rpm_files[@]#.}" /usr/share/licenses/queue-selftest | sort)" ] ||
    fail "$package owns $(echo $found), expected ${rpm_files[*]#.} and its licence's folder"
  built=$(rpm -qp --qf '%{BUILDTIME}' "$package" 2>/dev/null)
  [ "$built" == "$(release_time)" ] || fail "$package was built at $built, not at the release's time $(release_time)"
  newer=$(rpm -qp --qf '[%{FILEMTIMES} %{FILENAMES}\n]' "$package" 2>/dev/null | awk -v t="$built" '$1 > t')
  [ -z "$newer" ] || fail "$package holds files newer than the release: $newer"
  [ "$(rpm_changes "$package")" == "$(debian_changes)" ] ||
    fail "$package's changelog is not packaging/changelog's: $(rpm_changes "$package")"
  found=$(rpm -qp --qf '%{DISTRIBUTION}' "$package" 2>/dev/null)
  [ "$found" == "(none)" ] || fail "$package was made with the releaser's own rpm settings: distribution '$found'"
  found=$(rpm -qp --qf '%{BUILDHOST}' "$package" 2>/dev/null)
  [[ -n $found && $found != "$(uname -n)"* ]] ||
    fail "$package names the machine that built it, '$found', and differs from one built on another"
}

# The RPM $1, of the architecture $2, installs into a root of its own (an
# empty rpm database, the architecture allowed, the C library it requires
# being this machine's) whose rpm has the release's key (expect_rpm_signed)
# and takes only packages it signed, its files, marking its LICENSE as its licence; its
# program is for the architecture and writes the transcript, natively or
# under the target's emulator; and removing it leaves nothing but the
# database.
expect_rpm_installs() {
  local package=$1 arch=$2 root=$work/root database files after
  mkdir "$root"
  expect_rpm_signed "$package" "$root"
  database=$(rpm --root "$root" --eval '%{_dbpath}')
  limited "${rpm_as_root[@]}" rpm --root "$root" -i --nodeps --ignorearch --define '_pkgverify_level signature' "$package" 2>"$work/rpm.log" ||
    { cat "$work/rpm.log" >&2; fail "$package does not install"; }
  files=$(cd "$root" && find . ! -type d ! -path ".$database/*" | sort)
  [ "$files" == "$(printf '%s\n' "${rpm_files[@]}")" ] ||
    fail "$package installs $(echo $files), expected ${rpm_files[*]}"
  rpm -qpL "$package" 2>/dev/null | grep -qx /usr/share/licenses/queue-selftest/LICENSE ||
    fail "$package does not mark its LICENSE as its licence"
  expect_packaged_program "$package" "$root/usr/bin/queue-selftest" "$arch" rpm
  limited "${rpm_as_root[@]}" rpm --root "$root" -e queue-selftest 2>"$work/rpm.log" ||
    { cat "$work/rpm.log" >&2; fail "$package cannot be removed"; }
  after=$(cd "$root" && find . ! -type d ! -path ".$database/*")
  [ -z "$after" ] || fail "removing $package leaves $(echo $after)"
}

# The changes the changelogs list, one a line, each whole: the Debian one's
# ("  * " and lines indented four, to "$source_dir/packaging/changelog"'s
# first trailer) and the RPM $1's ("- " and lines indented two).
debian_changes() {
  awk '/^  \* / { if (c != "") print c; c = substr($0, 5); next }
    /^    / { c = c " " substr($0, 5); next }
    /^ -- / { if (c != "") print c; exit }' "$source_dir/packaging/changelog"
}

rpm_changes() {
  rpm -qp --changelog "$1" 2>/dev/null | awk '/^- / { if (c != "") print c; c = substr($0, 3); next }
    /^  / { c = c " " substr($0, 3); next }
    /^$/ { if (c != "") print c; exit }'
}

run_case "$@"
