#!/usr/bin/env bash
# The release as its users get it: scripts/release run into a folder, then
# each file checked the way a user of its platform would use it. A .deb is
# unpacked and its program run, natively or under the target's qemu; an RPM
# is installed into a root of its own and removed again; a static program is
# run alone in an empty folder; a ZIP is unpacked into a fresh wine prefix and
# its program run there.
# The release goes to release/ in the build folder.
# usage: see lib.sh
# shellcheck source=tests/lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=tests/lib/serving.sh
source "$lib/serving.sh"
suite_label=install
default_on=host

deb_files=("${installed_files[@]/#/./usr/}")
rpm_files=(./usr/bin/queue-selftest ./usr/share/licenses/queue-selftest/LICENSE
           ./usr/share/man/man1/queue-selftest.1.gz)

# Packed from the presets' builds, which it brings up to date (scripts/test
# has built them all: then it compiles nothing), by a releaser whose own rpm
# settings name a distribution, which must not reach the RPMs (case_rpm), and
# signed with a throwaway key made here, locked by a passphrase that the
# releaser's gpg-agent asks for, to be published at the build's own port of
# this machine's loopback (choose_release_port). Its
# cpack runs keep the build folder's install manifest aside as the packaged
# case's do.
properties made plain cores sets=release lock=install_manifest timeout=900
case_made() {
  local home=$work/home keys key
  mkdir "$home"
  printf '%s\n' "%_dbpath $home/.rpmdb" "%distribution $releasers_distribution" >"$home/.rpmmacros"
  keys=$(release_keyring)
  [ ! -d "$keys" ] || { end_agent "$keys"; rm -rf "$keys"; }
  ends_with_case "$keys"
  key=$(throwaway_key "$keys" releaser ed25519 "the releaser's own") || fail "no key could be made"
  choose_release_port
  HOME=$home GNUPGHOME=$keys QUEUE_SELFTEST_SIGNING_KEY=$key QUEUE_SELFTEST_RELEASE_URL=$(release_url) \
    run_limit=800 limited "$source_dir/scripts/release" "$build_dir/release" >"$work/log" 2>&1 ||
    { cat "$work/log" >&2; fail "scripts/release failed"; }
  grep -qx "scripts/release: signing with the key $key at .*, for $(release_url)" "$work/log" ||
    fail "scripts/release did not say it signed with $key"
  tail -n 12 "$work/log"
}
releasers_distribution="The releaser's own"

# A key scripts/release must refuse, as a row of the table below: it stops
# with one line that says why, having written nothing. Each row's key is made
# with its own keyring folder; the release is made of these sources into a
# folder that must not come to be.
properties refused plain params=missing,two_of_the_name,expired,wrong_passphrase,rsa2048,ecdsa,url_with_newline
case_refused() {
  local row=$1 keys=$work/keys key url=file:///srv/queue-selftest expected
  ends_with_case "$keys"
  case $row in
    missing) key=$(throwaway_key "$keys" other) && key=0123456789ABCDEF0123456789ABCDEF01234567
             expected="the keyring ($keys) holds no secret key '$key'" ;;
    two_of_the_name) key=$(throwaway_key "$keys" twin) &&
                       GNUPGHOME=$keys gpg --batch --yes --pinentry-mode loopback --passphrase '' \
                         --quick-gen-key "twin <twin@example.invalid>" ed25519 sign never 2>/dev/null && key=twin
                     expected="'twin' names 2 secret keys: name one by its fingerprint" ;;
    expired) key=$(throwaway_key "$keys" old ed25519 "" expired)
             expected="the key $key expired on 2020-01-02" ;;
    wrong_passphrase) key=$(throwaway_key "$keys" locked ed25519 "the right one") &&
                        echo "a wrong one" >"$keys/passphrase"
                      expected="the passphrase given for the key $key is wrong" ;;
    rsa2048) key=$(throwaway_key "$keys" short rsa2048)
             expected="the key $key is RSA of 2048 bits: apt cuts off RSA under 3072 bits; use Ed25519" ;;
    ecdsa) key=$(throwaway_key "$keys" curved nistp256)
           expected="the key $key is ECDSA, whose signatures differ at each signing: use Ed25519" ;;
    url_with_newline) key=$(throwaway_key "$keys" releaser) && url=$'file:///srv/queue-selftest\ngpgcheck=0'
                      expected="'$url' is not an http, https or file URL with no blank and no trailing slash" ;;
  esac
  [ -n "$key" ] || fail "no key could be made"
  [ "$row" != url_with_newline ] || expected="QUEUE_SELFTEST_RELEASE_URL: $expected"
  [ "$row" == url_with_newline ] || expected="the signing key: $expected"
  GNUPGHOME=$keys QUEUE_SELFTEST_SIGNING_KEY=$key QUEUE_SELFTEST_RELEASE_URL=$url \
    run_status "$source_dir/scripts/release" "$work/release" >"$out" 2>"$err"
  expect_status 1
  expect_stderr "scripts/release: FAILED: $expected"$'\n'
  [ ! -e "$work/release" ] || fail "scripts/release made $work/release before it stopped"
}

# A release folder holding, beside a former release's files, one that no
# release has, sorting after them: scripts/release (of a copy of the
# scripts and packaging texts alone) stops with one line naming it, before
# it removes anything: every file of the folder is still there, unchanged.
properties foreign_file plain
case_foreign_file() {
  local tree=$work/tree dir=$work/release before
  sources_copy "$tree" scripts packaging
  mkdir -p "$dir/dists/stable" "$dir/repodata"
  for file in SHA256SUMS dists/stable/InRelease repodata/repomd.xml "queue-selftest_${version}_amd64.deb" \
    "queue-selftest-$version.tar.xz" zz-notes.txt; do
    echo "$file" >"$dir/$file"
  done
  before=$(cd "$dir" && find . -printf '%y %p\n' -type f -exec sha256sum {} + | sort)
  capture "$tree/scripts/release" "$dir"
  expect_status 1
  expect_stdout ""
  expect_stderr "scripts/release: FAILED: $dir: holds zz-notes.txt, which is not part of a release"$'\n'
  [ "$(cd "$dir" && find . -printf '%y %p\n' -type f -exec sha256sum {} + | sort)" == "$before" ] ||
    fail "scripts/release changed the folder it refused"
}

# Fails unless the ELF program $1, as it ships, is stripped (no symbol table,
# no debugging information) and carries no path of the machine that built it:
# the release's builds are inside the sources' folder, which every file name
# the compiler writes leaves out.
expect_shipped_program() {
  local sections
  sections=$(readelf -S -W "$1") || fail "$1 is not an ELF file"
  ! grep -Eq ' \.(symtab|debug_[a-z_]*) ' <<<"$sections" || fail "$1 is not stripped"
  expect_no_build_path "$1"
}

# The shipped program $1 is the build's program $2, which the build's own
# cases ran, stripped: the same GNU build ID, which the linker makes of the
# whole of the program's code and data.
expect_tested_build() {
  local shipped built
  [ -f "$2" ] || fail "$2, of which $1 is packed, is missing"
  shipped=$(build_id "$1")
  built=$(build_id "$2")
  [ -n "$built" ] || fail "$2 has no build ID"
  [ "$shipped" == "$built" ] || fail "$1 (build ID '$shipped') is not the tested $2 ($built)"
}
build_id() { readelf -n "$1" | sed -n 's/^ *Build ID: *//p'; }

# The check of the tested build tells programs apart: this machine's
# packaged program is its build's program, and is not the same build's
# statically linked one.
properties tested_build plain needs=release
case_tested_build() {
  local root=$work/root arch
  arch=$(dpkg --print-architecture)
  dpkg-deb -x "$build_dir/release/queue-selftest_${version}_$arch.deb" "$root" || fail "the $arch .deb cannot be unpacked"
  expect_tested_build "$root/usr/bin/queue-selftest" "${release_build[$arch]}/queue-selftest"
  (exec {notes}>"$work/refusal"; expect_tested_build "$root/usr/bin/queue-selftest" "${release_build[$arch]}/queue-selftest-static") &&
    fail "the packaged program passes for the statically linked one"
  grep -q "^FAIL: .* is not the tested ${release_build[$arch]}/queue-selftest-static " "$work/refusal" ||
    fail "the check said $(cat "$work/refusal")"
}

# Exactly the release's files and their checksums, which sha256sum -c
# accepts: every file but the checksums, their signature and the
# repositories' indexes (which their own signatures cover).
properties checksums plain needs=release
case_checksums() {
  local dir=$build_dir/release arch found expected unlisted=(SHA256SUMS SHA256SUMS.asc dists repodata)
  expected=(SHA256SUMS "queue-selftest-$version.tar.xz" "${signed_release_files[@]}")
  for arch in "${deb_archs[@]}"; do
    expected+=("queue-selftest_${version}_$arch.deb" "queue-selftest-$version-linux-$arch.tar.xz")
    [ -z "${rpm_arch[$arch]-}" ] || expected+=("queue-selftest-$version-1.${rpm_arch[$arch]}.rpm")
  done
  for arch in "${!mingw_triple[@]}"; do expected+=("queue-selftest-$version-windows-$arch.zip"); done
  found=$(cd "$dir" && ls -A | sort)
  [ "$found" == "$(printf '%s\n' "${expected[@]}" | sort)" ] ||
    fail "the release holds $(echo $found), expected $(echo "${expected[@]}")"
  [ "$(wc -l <"$dir/SHA256SUMS")" -eq $((${#expected[@]} - ${#unlisted[@]})) ] ||
    fail "SHA256SUMS does not list the $((${#expected[@]} - ${#unlisted[@]})) other files"
  (cd "$dir" && sha256sum --strict -c SHA256SUMS) || fail "sha256sum -c fails"
}

# The release's key, as a user checks what they downloaded with it: the
# fingerprint published beside it is of the one key in each keyring file, an
# Ed25519 one; gpg, the key imported into a keyring of the user's, finds
# SHA256SUMS.asc a good signature of SHA256SUMS by it, made at the release's
# time (or the key's own, where it is later); and a byte changed in
# SHA256SUMS, a bad one.
properties signatures plain needs=release
case_signatures() {
  local dir=$build_dir/release key file found status time created
  key=$(cat "$dir/queue-selftest-archive-keyring.fingerprint")
  export GNUPGHOME=$work/user
  mkdir -m 700 "$GNUPGHOME"
  ends_with_case "$GNUPGHOME"
  for file in queue-selftest-archive-keyring.{gpg,asc}; do
    found=$(gpg --batch --with-colons --show-keys "$dir/$file" 2>/dev/null |
      awk -F: '$1 == "pub" { algorithm = $4 ":" $17 } $1 == "fpr" && !seen++ { print algorithm, $10 }')
    [ "$found" == "22:ed25519 $key" ] || fail "$file holds '$found', expected the Ed25519 key $key alone"
  done
  gpg --batch --import "$dir/queue-selftest-archive-keyring.asc" 2>/dev/null || fail "gpg cannot import the key"
  status=$(gpg --batch --status-fd 1 --verify "$dir/SHA256SUMS.asc" "$dir/SHA256SUMS" 2>"$work/gpg.log")
  grep -q "^\[GNUPG:\] GOODSIG " <<<"$status" || { cat "$work/gpg.log" >&2; fail "gpg does not find SHA256SUMS.asc good"; }
  # VALIDSIG FINGERPRINT DATE TIMESTAMP ...
  read -r _ _ found _ time _ <<<"$(grep '^\[GNUPG:\] VALIDSIG ' <<<"$status")"
  [ "$found" == "$key" ] || fail "SHA256SUMS is signed by $found, not by $key"
  created=$(gpg --batch --with-colons --list-keys "$key" | awk -F: '$1 == "pub" { print $6 }')
  [ "$time" -eq "$(( $(release_time) > created ? $(release_time) : created ))" ] ||
    fail "SHA256SUMS was signed at $time, not at the release's time $(release_time) (or the key's, $created)"
  cp "$dir/SHA256SUMS" "$work/SHA256SUMS"
  change_byte "$work/SHA256SUMS"
  gpg --batch --verify "$dir/SHA256SUMS.asc" "$work/SHA256SUMS" 2>"$work/gpg.log" &&
    fail "gpg finds SHA256SUMS.asc good for a SHA256SUMS with a byte changed"
  grep -q 'BAD signature' "$work/gpg.log" || { cat "$work/gpg.log" >&2; fail "gpg did not call it a BAD signature"; }
  echo "refused: $(grep 'BAD signature' "$work/gpg.log")"
}

# One package: its architecture and dependency, the files of every package,
# lintian, and its program's transcript, run here natively or under the
# emulator the architecture's toolchain file names.
properties deb plain needs=release params="$(toolchain_archs linux)"
case_deb() {
  local arch=$1 dir=$build_dir/release package root=$work/root
  require_tool dpkg-deb
  require_tool lintian
  package=$dir/queue-selftest_${version}_$arch.deb
  [ -f "$package" ] || fail "$package is missing"
  [ "$(dpkg-deb --field "$package" Architecture)" == "$arch" ] ||
    fail "$package is labelled $(dpkg-deb --field "$package" Architecture), not $arch"
  dpkg-deb -x "$package" "$root" || fail "dpkg-deb cannot unpack $package"
  local files
  files=$(cd "$root" && find . -type f | sort)
  [ "$files" == "$(printf '%s\n' "${deb_files[@]}")" ] ||
    fail "$package holds $(echo $files), expected ${deb_files[*]}"
  local packaged=$root/usr/bin/queue-selftest
  expect_packaged_program "$package" "$packaged" "$arch"
  expect_libc_dependency "$package" "$packaged"
  lintian --pedantic --display-info --display-experimental "$package" >"$work/lintian" 2>&1
  ! grep -E '^[EWIPXO]: ' "$work/lintian" >&2 || fail "lintian tags $package"
}

# The program $2 of the package $1 is for the architecture $3's machine, as
# it ships, and writes the transcript, run here natively or under the
# emulator the architecture's toolchain file names.
expect_packaged_program() {
  local package=$1 packaged=$2 arch=$3 found runner
  found=$(machine_of "$packaged")
  [ "$found" == "${deb_machine[$arch]}" ] ||
    fail "$package holds a program for $found, not ${deb_machine[$arch]}"
  expect_shipped_program "$packaged"
  expect_tested_build "$packaged" "${release_build[$arch]}/queue-selftest"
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

# Sets `runner` to what runs the program $1 of the architecture $2 here:
# natively, or under the emulator of its architecture's toolchain file with
# the target's libraries from the folder $3 (default: the cross tree the
# toolchain file names).
runner_for() {
  local file=$1 arch=$2 libraries=${3-}
  read -r -a runner <<<"${deb_runner[$arch]-}"
  [ ${#runner[@]} -eq 0 ] || require_tool "${runner[0]}"
  if [ ${#runner[@]} -gt 0 ] && [ -n "$libraries" ]; then runner=("${runner[0]}" -L "$libraries"); fi
  runner+=("$file")
}

# One RPM package, as rpm reads it (expect_rpm_header) and as it installs
# (expect_rpm_installs); Debian's rpmlint finds no error in it, and no
# warning that RELEASING.md does not explain.
properties rpm plain needs=release params="$(toolchain_archs linux rpm)"
case_rpm() {
  local arch=$1 dir=$build_dir/release package
  require_tool rpm
  require_tool rpmlint
  package=$dir/queue-selftest-$version-1.${rpm_arch[$arch]}.rpm
  [ -f "$package" ] || fail "$package is missing"
  expect_rpm_header "$package" "queue-selftest $version 1 ${rpm_arch[$arch]}"
  expect_rpm_installs "$package" "$arch"
  # (rpmlint checks the signature with the keys of the user's rpm database:
  # one of the case's own, with the release's key.)
  local tag lint_home=$work/lint-home
  mkdir "$lint_home"
  echo "%_dbpath $lint_home/rpmdb" >"$lint_home/.rpmmacros"
  HOME=$lint_home rpmkeys --import "$build_dir/release/queue-selftest-archive-keyring.asc" ||
    fail "rpm cannot import the release's key"
  HOME=$lint_home rpmlint "$package" >"$work/rpmlint" 2>&1
  while read -r _ kind tag _; do
    case $kind in
      E:) fail "rpmlint: $(grep -F " E: $tag" "$work/rpmlint")" ;;
      W:) grep -qF "\`$tag\`" "$source_dir/RELEASING.md" ||
            fail "rpmlint warns $tag, which RELEASING.md does not explain: $(grep -F " W: $tag" "$work/rpmlint")" ;;
    esac
  done <"$work/rpmlint"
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
# being this machine's) whose rpm has the release's key and takes only
# packages it signed, its files, marking its LICENSE as its licence; its
# program is for the architecture and writes the transcript, natively or
# under the target's emulator; and removing it leaves nothing but the
# database.
expect_rpm_installs() {
  local package=$1 arch=$2 root=$work/root database files after
  mkdir "$root"
  limited rpm --root "$root" --initdb || fail "rpm cannot make a database in $root"
  database=$(rpm --root "$root" --eval '%{_dbpath}')
  limited rpmkeys --root "$root" --import "$build_dir/release/queue-selftest-archive-keyring.asc" ||
    fail "rpm cannot import the release's key"
  [ "$(rpmkeys --root "$root" -K "$package" 2>&1)" == "$package: digests signatures OK" ] ||
    fail "rpmkeys -K: $(rpmkeys --root "$root" -K "$package" 2>&1)"
  limited rpm --root "$root" -i --nodeps --ignorearch --define '_pkgverify_level signature' "$package" 2>"$work/rpm.log" ||
    { cat "$work/rpm.log" >&2; fail "$package does not install"; }
  files=$(cd "$root" && find . ! -type d ! -path ".$database/*" | sort)
  [ "$files" == "$(printf '%s\n' "${rpm_files[@]}")" ] ||
    fail "$package installs $(echo $files), expected ${rpm_files[*]}"
  rpm -qpL "$package" 2>/dev/null | grep -qx /usr/share/licenses/queue-selftest/LICENSE ||
    fail "$package does not mark its LICENSE as its licence"
  expect_packaged_program "$package" "$root/usr/bin/queue-selftest" "$arch"
  limited rpm --root "$root" -e queue-selftest 2>"$work/rpm.log" ||
    { cat "$work/rpm.log" >&2; fail "$package cannot be removed"; }
  after=$(cd "$root" && find . ! -type d ! -path ".$database/*")
  [ -z "$after" ] || fail "removing $package leaves $(echo $after)"
}

# The release's time, seconds since 1970: the sources' time, as the source
# archive records it.
release_time() {
  local dir=$build_dir/release
  tar -xOJf "$dir/queue-selftest-$version.tar.xz" "queue-selftest-$version/packaging/source-date-epoch"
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

# One statically linked program's archive (expect_static_archive) and its
# program: self-contained, as it ships (expect_static_program), run alone in
# an empty folder (expect_runs_alone) and on the oldest CPUs of its
# architecture (expect_runs_on_oldest_cpus).
properties static plain needs=release params="$(toolchain_archs linux)"
case_static() {
  local arch=$1 dir=$build_dir/release folder alone=$work/alone
  folder=queue-selftest-$version-linux-$arch
  expect_static_archive "$dir/$folder.tar.xz" "$folder" "$version"
  expect_static_program "$work/$folder/queue-selftest" "$arch"
  expect_tested_build "$work/$folder/queue-selftest" "${release_build[$arch]}/queue-selftest-static"
  mkdir "$alone"
  cp "$work/$folder/queue-selftest" "$alone/"
  expect_runs_alone "$alone" "$arch"
  expect_runs_on_oldest_cpus "$alone" "$arch"
}

# The archive $1 of the version $3 holds one top folder $2 with the program,
# its manual page, the licence and a read-me that names the version and the
# CPU the program needs; unpacked into the work folder.
expect_static_archive() {
  local archive=$1 folder=$2 version=$3 entries expected
  [ -f "$archive" ] || fail "$archive is missing"
  entries=$(tar -tJf "$archive" | sort)
  expected=$(printf "$folder/%s\n" "" LICENSE README queue-selftest queue-selftest.1 | sort)
  [ "$entries" == "$expected" ] || fail "$archive holds $(echo $entries), expected $(echo $expected)"
  tar -xJf "$archive" -C "$work" || fail "$archive cannot be unpacked"
  grep -q "queue-selftest $version for Linux" "$work/$folder/README" || fail "README does not name version $version"
  grep -q "needs a CPU of at least [^ ,]*, as GCC names it" "$work/$folder/README" ||
    fail "README does not name the CPU the program needs"
}

# The static program $1 names no loader and no library, is for the
# architecture $2's machine, ships stripped and without the build's path, and
# carries none of the C++ runtime's exception machinery.
expect_static_program() {
  local unpacked=$1 arch=$2 headers found
  headers=$(readelf -W --file-header --program-headers --dynamic "$unpacked") || fail "$unpacked is not an ELF file"
  expect_self_contained "$unpacked" "$headers"
  found=$(sed -n 's/^ *Machine: *//p' <<<"$headers")
  [ "$found" == "${deb_machine[$arch]}" ] || fail "$unpacked is for $found, not ${deb_machine[$arch]}"
  expect_shipped_program "$unpacked"
  expect_no_exception_types "$unpacked"
}

# The static program, alone in the folder $1, writes the transcript, and on a
# full device the report: here with the folder as the root (chroot), on the
# architecture $2's emulator with the folder as qemu's library folder, so
# that nothing of this machine's could serve it.
expect_runs_alone() {
  local alone=$1 arch=$2 runner
  if [ -z "${deb_runner[$arch]-}" ]; then
    runner=(chroot "$alone" /queue-selftest)
    [ "$(id -u)" -eq 0 ] || runner=(unshare --map-root-user "${runner[@]}")
  else
    runner_for "$alone/queue-selftest" "$arch" "$alone"
  fi
  capture "${runner[@]}"
  expect_transcript
  run_status "${runner[@]}" >/dev/full 2>"$err"
  expect_status 1
  expect_device_error_report
  echo "ran: ${runner[*]}"
}

# The static program in the folder $1 writes the transcript on qemu's model
# of each oldest CPU of the architecture $2 (its toolchain file's
# CROSS_QEMU_CPUS).
expect_runs_on_oldest_cpus() {
  local alone=$1 arch=$2 qemu=${cpu_qemu[$2]-} name model lacking feature
  [ -n "$qemu" ] && [ -n "${cpu_models[$arch]-}" ] || fail "no oldest CPU is named for $arch"
  require_tool "$qemu"
  for name in ${cpu_models[$arch]}; do
    lacking=$(emulation_lacks "$qemu" "$name" "$alone")
    model=$name
    for feature in $lacking; do model+=",$feature=off"; done
    capture "$qemu" -L "$alone" -cpu "$model" "$alone/queue-selftest"
    expect_transcript
    echo "ran: $qemu -L $alone -cpu $name$([ -z "$lacking" ] || echo " (less the $(wc -w <<<"$lacking") facilities qemu lacks)") $alone/queue-selftest"
  done
}

# The facilities of qemu $1's CPU model $2 that its emulation lacks, where it
# says so when it runs the static program in $3 on it: s390x's z196 has
# cryptographic and decimal facilities that qemu does not emulate, and that
# a compiler's code never uses unasked. Less them, the model is older still.
emulation_lacks() {
  "$1" -L "$3" -cpu "$2" "$3/queue-selftest" 2>&1 >/dev/null |
    sed -n 's/.*not available in the current configuration: *//p'
}

# One ZIP: one top folder with the program and its texts, every text's lines
# ended by CR LF, a program that needs no DLL beyond the system's own, run
# from a fresh wine prefix's C: drive: the transcript in CR LF.
properties zip plain needs=release params="$(toolchain_archs windows)"
case_zip() {
  local arch=$1 dir=$build_dir/release zip folder
  zip=$dir/queue-selftest-$version-windows-$arch.zip
  folder=queue-selftest-$version-windows-$arch
  [ -f "$zip" ] || fail "$zip is missing"
  require_tool unzip
  local entries expected
  entries=$(unzip -Z1 "$zip" | sort)
  expected=$(printf "$folder/%s\n" LICENSE.txt MANUAL.txt README.txt queue-selftest.exe)
  [ "$entries" == "$expected" ] || fail "$zip holds $(echo $entries), expected $(echo $expected)"

  local prefix=$work/prefix wine_run=("$source_dir/cmake/toolchains/wine-run" "$arch" "$work/prefix")
  run_limit=300 limited "${wine_run[@]}" --init || fail "the wine prefix $prefix cannot be made"
  at_end "$(printf '%q ' "${wine_run[@]}") --end"
  unzip -q "$zip" -d "$prefix/drive_c" || fail "$zip cannot be unpacked"
  expect_windows_texts "$prefix/drive_c/$folder"/{LICENSE,MANUAL,README}.txt
  grep -q "queue-selftest $version" "$prefix/drive_c/$folder/README.txt" ||
    fail "README.txt does not name version $version"

  local exe=$prefix/drive_c/$folder/queue-selftest.exe
  expect_system_dlls_only "$exe" "${mingw_triple[$arch]}"
  # (A Windows image has no build ID: the tested one, stripped as the
  # install strips it, which stamps it with the release's time, is the same
  # file.)
  SOURCE_DATE_EPOCH=$(release_time) \
    "${mingw_triple[$arch]}-strip" -o "$work/tested.exe" "${release_build[$arch]}/queue-selftest.exe" ||
    fail "${release_build[$arch]}/queue-selftest.exe, of which $exe is packed, cannot be read"
  cmp -s "$exe" "$work/tested.exe" || fail "$exe is not the tested ${release_build[$arch]}/queue-selftest.exe"
  expect_no_build_path "$exe"
  capture "${wine_run[@]}" "C:\\$folder\\queue-selftest.exe"
  expect_status 0
  # (Text mode's line ends, as in a Windows build.)
  expect_stdout "${expected_transcript//$'\n'/$'\r\n'}"
  expect_stderr ""
  echo "ran: $exe ($(objdump -f "$exe" | sed -n 's/.*file format //p')) under ${wine_run[*]}"
}

# Each text file is not empty, and each of its lines is ended by CR LF.
expect_windows_texts() {
  local text
  for text in "$@"; do
    [ -s "$text" ] || fail "$text is empty"
    ! grep -q $'[^\r]$' "$text" && ! grep -q $'^$' "$text" ||
      fail "$text has a line not ended by CR LF"
    [ "$(tail -c 2 "$text" | od -An -tx1)" == " 0d 0a" ] || fail "$text does not end with CR LF"
  done
}

# The README's table of what each file needs at least is what the files
# themselves say, as scripts/minimums reads them, row for row: a row for
# every file of the release but the source archive, and no other. In a copy
# of the sources whose table has a row changed and one missing, --update
# makes the table that again, and changes nothing else of the README.
properties minimums plain needs=release
case_minimums() {
  local found said
  require_tool rpm
  found=$("$source_dir/scripts/minimums" "$build_dir/release") || fail "the release's minimums cannot be read"
  said=$(grep '^| `queue-selftest' "$source_dir/README.md") || fail "README.md has no table of what each file needs"
  [ "$said" == "$found" ] || {
    diff <(echo "$said") <(echo "$found") >&2
    fail "README.md's table (<) is not what the files say (>); scripts/minimums --update DIR rewrites it"
  }
  local tree=$work/tree others
  sources_copy "$tree" scripts cmake
  grep -v -F "$(tail -n 1 <<<"$said")" "$source_dir/README.md" |
    awk '/^\| `queue-selftest/ && !changed { sub(/\| [^|]* \|$/, "| Linux 1.0 |"); changed = 1 } { print }' >"$tree/README.md"
  "$tree/scripts/minimums" --update "$build_dir/release" || fail "scripts/minimums --update failed"
  said=$(grep '^| `queue-selftest' "$tree/README.md")
  [ "$said" == "$found" ] || fail "scripts/minimums --update made the table $(diff <(echo "$said") <(echo "$found"))"
  others=$(grep -v '^| `queue-selftest' "$tree/README.md")
  [ "$others" == "$(grep -v '^| `queue-selftest' "$source_dir/README.md")" ] ||
    fail "scripts/minimums --update changed more of README.md than its table"
}

# The source archive: the sources alone, with no build output and no version
# control in it, from which the program builds and runs.
properties source_archive plain cores needs=release timeout=900
case_source_archive() {
  local dir=$build_dir/release archive found
  archive=$dir/queue-selftest-$version.tar.xz
  found=$(tar -tJf "$archive" | grep -v "^queue-selftest-$version/") &&
    fail "the source archive holds $(head -n 3 <<<"$found" | tr '\n' ' ') outside its folder"
  found=$(tar -tJf "$archive" | grep -E '/(build|\.git)/|/\.git(ignore)?$|CMakeCache') &&
    fail "the source archive holds $(head -n 3 <<<"$found" | tr '\n' ' ')"
  tar -xJf "$archive" -C "$work"
  local tree=$work/queue-selftest-$version
  { cmake -S "$tree" -B "$work/build" -DBUILD_TESTING=OFF &&
    cmake --build "$work/build" --target queue-selftest; } >"$work/log" 2>&1 ||
    { tail -n 20 "$work/log" >&2; fail "the program does not build from the source archive"; }
  capture "$work/build/queue-selftest"
  expect_transcript
}

run_case "$@"
