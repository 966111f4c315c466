#!/usr/bin/env bash
# The release as a whole: scripts/release run into a folder (release.made,
# which every case of the release waits for), a folder it must not replace,
# its files and their checksums, what each file needs at least as the README
# says, and its source archive, from which the program builds. What is in
# each file is checked by its own suite: packages_test.sh (the .deb and RPM
# packages), archives_test.sh (the static programs and ZIPs),
# signatures_test.sh, the Windows installers' and manifests'
# (installers_test.sh), and the repositories' (repository_test.sh,
# apt_test.sh, dnf_test.sh).
# The release goes to release/ in the build folder.
# usage: see lib.sh
# shellcheck source=tests/lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=tests/lib/program.sh
source "$lib/program.sh"
# shellcheck source=tests/lib/rpm.sh
source "$lib/rpm.sh"
# shellcheck source=tests/lib/signing.sh
source "$lib/signing.sh"
# shellcheck source=tests/lib/serving.sh
source "$lib/serving.sh"
# shellcheck source=tests/lib/release.sh
source "$lib/release.sh"
suite_label=install
default_on=host

# Packed from the presets' builds, which it brings up to date (scripts/test
# has built them all: then it compiles nothing), by a releaser whose own rpm
# settings name a distribution, which must not reach the RPMs (packages.rpm), and
# signed with a throwaway key made here (the first of the key's life,
# lib/release.sh), locked by a passphrase that the
# releaser's gpg-agent asks for, and with a throwaway code-signing
# certificate whose key a passphrase in a file of the releaser's locks
# (release_certificates), timestamped by a throwaway timestamp authority,
# to be published at the build's own port of this machine's loopback
# (choose_release_port); of the work tree as it is, where it has changes
# not committed (a developer's run). Its cpack runs keep the build folder's
# install manifest aside as the packaged case's do.
properties made plain cores sets=release lock=install_manifest timeout=900
case_made() {
  local home=$work/home keys key
  mkdir "$home"
  printf '%s\n' "%_dbpath $home/.rpmdb" "%distribution $releasers_distribution" >"$home/.rpmmacros"
  keys=$(release_keyring)
  [ ! -d "$keys" ] || { end_agent "$keys"; rm -rf "$keys"; }
  ends_with_case "$keys"
  key=$(throwaway_key "$keys" releaser ed25519 "the releaser's own" "$key_first_life") || fail "no key could be made"
  local certificates
  certificates=$(release_certificates)
  rm -rf "$certificates"
  throwaway_ca "$certificates" && throwaway_certificate "$certificates" releaser &&
    lock_certificate_key "$certificates" releaser && throwaway_tsa "$certificates" ||
    fail "no code-signing certificate or timestamp authority could be made"
  choose_release_port
  HOME=$home GNUPGHOME=$keys QUEUE_SELFTEST_SIGNING_KEY=$key QUEUE_SELFTEST_RELEASE_URL=$(release_url) \
    QUEUE_SELFTEST_RELEASE_UNCOMMITTED=yes run_limit=800 with_release_certificate limited "$source_dir/scripts/release" "$build_dir/release" >"$work/log" 2>&1 ||
    { cat "$work/log" >&2; fail "scripts/release failed"; }
  grep -qx "scripts/release: signing with the key $key at .*, for $(release_url)" "$work/log" ||
    fail "scripts/release did not say it signed with $key"
  grep -qx "scripts/release: signing the Windows files with the certificate $certificates/releaser.pem at .*" "$work/log" ||
    fail "scripts/release did not say it signed the Windows files"
  grep -qx "scripts/release: timestamping their signatures by http://127\.0\.0\.1:[0-9]*/" "$work/log" ||
    fail "scripts/release did not say it timestamped the Windows files' signatures"
  tail -n 12 "$work/log"
}

releasers_distribution="The releaser's own"

# A release folder holding, beside a former release's files (of another
# version), one that no release has, as a row of the table below: a file
# sorting after them, a hidden file (a web server's .htaccess), an editor's
# swap file of a release file, or a folder of notes. scripts/release (of a
# copy of the scripts, the build's modules and the packaging texts alone)
# stops with one line naming it, before it removes anything: every file of
# the folder is still there, unchanged.
properties foreign_file plain params=file,hidden,swap,folder
case_foreign_file() {
  local tree=$work/tree dir=$work/release before former foreign
  sources_copy "$tree" scripts cmake packaging CMakeLists.txt
  former=$(release_manifest 0.9.9)
  former_release "$dir" "$former"
  case $1 in
    file) foreign=zz-notes.txt ;;
    hidden) foreign=.htaccess ;;
    swap) foreign=.$(manifest_select kind=apt-source <<<"$former" | cut -f 1).swp ;;
    folder) foreign=notes; mkdir "$dir/notes" ;;
  esac
  [ -d "$dir/$foreign" ] || echo "$foreign" >"$dir/$foreign"
  before=$(cd "$dir" && find . -printf '%y %p\n' -type f -exec sha256sum {} + | sort)
  capture "$tree/scripts/release" "$dir"
  expect_status 1
  expect_stdout ""
  expect_stderr "scripts/release: FAILED: $dir: holds $foreign, which is not part of a release"$'\n'
  [ "$(cd "$dir" && find . -printf '%y %p\n' -type f -exec sha256sum {} + | sort)" == "$before" ] ||
    fail "scripts/release changed the folder it refused"
}

# former_release DIR MANIFEST: into DIR, some files of the release of the
# manifest MANIFEST (another version's), among them its repositories'
# indexes (of a suite of its own), each of which a release of this version
# does not write; each holds the line "former".
former_release() {
  local file
  local dists repodata
  dists=$(manifest_file apt-index <<<"$2")/former
  repodata=$(manifest_file dnf-index <<<"$2")
  mkdir -p "$1/$dists/main/binary-former" "$1/$repodata"
  for file in "$(manifest_file sums <<<"$2")" "$dists/InRelease" "$repodata/repomd.xml" \
    "$dists/main/binary-former/Packages" "$repodata/former-primary.xml.gz" \
    "$(manifest_select kind=deb <<<"$2" | head -n 1 | cut -f 1)" "$(manifest_select kind=source <<<"$2" | cut -f 1)"; do
    echo former >"$1/$file"
  done
}

# A signed release to be published at a file: URL, which winget's and
# Scoop's manifests cannot name (their schemas take http and https alone),
# into a folder that holds a former release (former_release): it says in one
# line that it writes none, and holds the manifest's other files alone, none
# of the former release's left, every one SHA256SUMS lists as sha256sum -c
# takes it. Its Windows files are signed with release.made's certificate untimestamped,
# as the releaser asks with `none`: it says so, with the certificate's
# end, and no signature holds a timestamp. (Of the builds release.made
# brought up to date.)
properties file_url plain cores needs=release lock=install_manifest timeout=900
case_file_url() {
  local keys=$work/keys key dir=$work/release found expected certificates end
  ends_with_case "$keys"
  former_release "$dir" "$(release_manifest 0.9.9)"
  key=$(throwaway_key "$keys" releaser) || fail "no key could be made"
  certificates=$(release_certificates)
  GNUPGHOME=$keys QUEUE_SELFTEST_SIGNING_KEY=$key QUEUE_SELFTEST_RELEASE_URL=file:///srv/queue-selftest \
    QUEUE_SELFTEST_TIMESTAMP_URLS=none QUEUE_SELFTEST_RELEASE_UNCOMMITTED=yes run_limit=800 \
    with_release_certificate limited "$source_dir/scripts/release" "$dir" >"$work/log" 2>&1 ||
    { cat "$work/log" >&2; fail "scripts/release failed"; }
  grep -qx "scripts/release: writing no winget or Scoop manifest: winget and Scoop take an http or https URL, not file:///srv/queue-selftest" "$work/log" ||
    fail "scripts/release did not say it writes no manifest"
  end=$(date -u -d "$(openssl x509 -noout -enddate -in "$certificates/releaser.pem" | cut -d = -f 2)" +%F)
  grep -qx "scripts/release: writing their signatures untimestamped: QUEUE_SELFTEST_TIMESTAMP_URLS is none, so Windows takes them until the certificate ends, on $end" "$work/log" ||
    fail "scripts/release did not say it signs untimestamped: $(grep -i timestamp "$work/log")"
  local msi
  for msi in $(manifest_select kind=msi <<<"$manifest" | cut -f 1); do
    capture osslsigncode verify -CAfile "$certificates/ca.pem" -in "$dir/$msi"
    expect_status 0
    grep -qx 'Signature verification: ok' "$out" || fail "$msi's signature is not good: $(tail -n 3 "$out")"
    ! grep -qiE 'Timestamp time|signature is timestamped' "$out" || fail "$msi's signature holds a timestamp"
  done
  found=$(cd "$dir" && ls -A | sort)
  expected=$(awk -F '\t' '$2 != "winget" && $2 != "scoop" { print $1 }' <<<"$manifest" | sort)
  [ "$found" == "$expected" ] || fail "the release holds $(diff <(echo "$expected") <(echo "$found") | grep '^[<>]' | paste -s -d ' ')"
  found=$(grep -rlx former "$dir")
  [ -z "$found" ] || fail "the release left the former release's $(echo ${found//$dir\//})"
  (cd "$dir" && sha256sum --strict --quiet -c "$(release_file sums)") || fail "sha256sum -c fails"
  expect_listed "$dir"
}

# A release whose packing fails, cpack refusing every package (a stand-in's
# refusal): it stops with a last line that names a package and cpack's
# log, once every other build's packing has ended, and writes no checksums. (Of
# the builds release.made brought up to date.)
properties pack_failing plain needs=release lock=install_manifest timeout=900
case_pack_failing() {
  local dir=$work/release
  mkdir "$work/bin"
  printf '%s\n' '#!/bin/sh' 'echo "cpack: refused" >&2' 'exit 1' >"$work/bin/cpack"
  chmod +x "$work/bin/cpack"
  PATH=$work/bin:$PATH run_limit=800 capture "$source_dir/scripts/release" "$dir"
  expect_status 1
  tail -n 1 "$err" | grep -q "^scripts/release: FAILED: queue-selftest[^ ]*\\.\\(deb\\|rpm\\): cpack failed (log: .*)$" ||
    fail "scripts/release did not stop where cpack failed: $(tail -n 3 "$err")"
  [ ! -e "$dir/$(release_file sums)" ] || fail "scripts/release wrote its checksums"
}

# A release where apt can fetch no source of the C library (its lists,
# APT_CONFIG's, name no archive) stops, with a last line that names the
# source packages, before it packs anything: its folder stays empty. (Of
# the builds release.made brought up to date.)
properties source_unavailable plain needs=release lock=install_manifest timeout=900
case_source_unavailable() {
  local dir=$work/release
  mkdir "$work/parts"
  printf '%s\n' 'Dir::Etc::sourcelist "/dev/null";' "Dir::Etc::sourceparts \"$work/parts\";" >"$work/apt.conf"
  APT_CONFIG=$work/apt.conf run_limit=800 capture "$source_dir/scripts/release" "$dir"
  expect_status 1
  tail -n 1 "$err" | grep -qx "scripts/release: FAILED: third-party-source: apt could not fetch the source packages glibc=[^ ]*\( glibc=[^ ]*\)* (log: .*)" ||
    fail "scripts/release said '$(tail -n 1 "$err")'"
  [ -z "$(ls -A "$dir")" ] || fail "scripts/release wrote $(ls -A "$dir" | paste -s -d ' ') before it stopped"
}

# A signed release of a git work tree with a change not committed, a file
# changed or a new one, is refused with one line, before anything is
# written (its source archive would not be the commit it names).
properties uncommitted plain params=changed,new
case_uncommitted() {
  local tree=$work/tree keys=$work/keys key
  sources_copy "$tree" scripts cmake packaging CMakeLists.txt
  git -C "$tree" init -q && git -C "$tree" add -A &&
    git -C "$tree" -c user.name=t -c user.email=t@example.invalid commit -q -m sources || fail "no commit of the copy"
  case $1 in
    changed) echo "# changed" >>"$tree/CMakeLists.txt" ;;
    new) echo "notes" >"$tree/notes.txt" ;;
  esac
  ends_with_case "$keys"
  key=$(throwaway_key "$keys" releaser) || fail "no key could be made"
  GNUPGHOME=$keys QUEUE_SELFTEST_SIGNING_KEY=$key QUEUE_SELFTEST_RELEASE_URL=https://example.org/r \
    capture "$tree/scripts/release" "$work/release"
  expect_status 1
  expect_stdout ""
  expect_stderr "scripts/release: FAILED: the sources: the work tree has changes not committed (git status): a signed release is made of a commit"$'\n'
  [ ! -e "$work/release" ] || fail "scripts/release made $work/release before it stopped"
}

# The check of the tested build tells programs apart: this machine's
# packaged program is its build's program, and is not the same build's
# statically linked one.
properties tested_build plain needs=release
case_tested_build() {
  local root=$work/root arch
  arch=$(host_arch)
  dpkg-deb -x "$build_dir/release/$(release_file deb "$arch")" "$root" || fail "the $arch .deb cannot be unpacked"
  expect_tested_build "$root/usr/bin/queue-selftest" "$(shipped_by deb "$arch")"
  (exec {notes}>"$work/refusal"; expect_tested_build "$root/usr/bin/queue-selftest" "$(shipped_by static "$arch")") &&
    fail "the packaged program passes for the statically linked one"
  grep -q "^FAIL: .* is not the tested $(shipped_by static "$arch") " "$work/refusal" ||
    fail "the check said $(cat "$work/refusal")"
}

# Exactly the files of the release's manifest, and checksums that sha256sum
# -c accepts of every file the manifest lists: all but the checksums, their
# signature and the repositories' indexes (which their own signatures
# cover).
properties checksums plain needs=release
case_checksums() {
  local dir=$build_dir/release found
  found=$(cd "$dir" && ls -A | sort)
  [ "$found" == "$(cut -f 1 <<<"$manifest" | sort)" ] ||
    fail "the release holds $(echo $found), expected $(cut -f 1 <<<"$manifest" | paste -s -d ' ')"
  expect_listed "$dir"
  (cd "$dir" && sha256sum --strict -c "$(release_file sums)") || fail "sha256sum -c fails"
}

# The bill of materials as a scanner reads it: an SPDX 2.3 document that
# SPDX's own schema takes (tests/schemas/); listing every file SHA256SUMS
# lists but itself, each with the SHA-256 sha256sum gives it, and no other;
# and, for each static program and each Windows program, the Debian
# packages linked into it: the C library's and GCC's runtime's, or
# mingw-w64's and GCC's, each at the version installed here, with its
# licence and its package URL.
properties sbom plain needs=release
case_sbom() {
  local dir=$build_dir/release sbom found expected arch gnu
  sbom=$(release_file sbom)
  require_tool /usr/bin/python3
  sbom_facts "$dir/$sbom" >"$work/facts" || fail "$sbom is not an SPDX 2.3 document the schema takes"
  found=$(sed -n 's/^file //p' "$work/facts" | sort)
  expected=$(cd "$dir" && listed_files . | grep -vx "$sbom" | xargs sha256sum | awk '{ print "./" $2, $1 }' | sort)
  [ "$found" == "$expected" ] || fail "$sbom lists $(diff <(echo "$expected") <(echo "$found") | grep '^[<>]' | head -n 3)"
  for arch in $(release_archs static | tr , ' '); do
    gnu=-$arch-cross
    [ "$arch" != "$(host_arch)" ] || gnu=
    expect_linked "$(release_file static "$arch")" "libc6-dev$gnu" LGPL-2.1-or-later
    expect_linked "$(release_file static "$arch")" "libgcc-[0-9]*-dev$gnu" "GPL-3.0-or-later WITH GCC-exception-3.1"
  done
  for arch in $(release_archs zip | tr , ' '); do
    gnu=$(sed 's/^x86$/i686/; s/^x64$/x86-64/' <<<"$arch")
    for file in "$(release_file zip "$arch")" "$(release_file msi "$arch")"; do
      expect_linked "$file" "mingw-w64-$gnu-dev" "ZPL-2.1 AND LicenseRef-mingw-w64-runtime-other"
      expect_linked "$file" "gcc-mingw-w64-$gnu-posix" "GPL-3.0-or-later WITH GCC-exception-3.1"
    done
  done
}

# The C library's source, which its licence (the LGPL) asks to be offered
# from where the static programs are: for each static program, the Debian
# source package of the glibc its libc.a was built from, at that version
# (this machine's libc6-dev's own source; a cross package's, the glibc it
# was built using, as its Built-Using field says), in third-party-source/:
# its .dsc and every file the .dsc names, each with the SHA-256 the .dsc
# gives it, and no other file, which dpkg-source -x unpacks as the README
# says, with Debian's changes applied; the bill of materials names that
# .dsc as the source of the package linked in; and the program's read-me
# says where the source is.
properties third_party_source plain needs=release
case_third_party_source() {
  local dir=$build_dir/release folder arch package version dsc named=() readme
  folder=$(release_file third-party-source)
  [ -d "$dir/$folder" ] || fail "the release has no folder $folder"
  sbom_facts "$dir/$(release_file sbom)" >"$work/facts" || fail "the bill of materials cannot be read"
  for arch in $(release_archs static | tr , ' '); do
    if [ "$arch" == "$(host_arch)" ]; then
      package=libc6-dev
      version=$(dpkg-query -W -f '${source:Version}' "$package")
    else
      package=libc6-dev-$arch-cross
      version=$(dpkg-query -W -f '${Built-Using}' "$package" | grep -o 'glibc (= [^)]*)' | sed 's/^glibc (= //; s/)$//')
    fi
    [ -n "$version" ] || fail "no glibc version of $package is known here"
    dsc=glibc_${version#*:}.dsc
    [ -f "$dir/$folder/$dsc" ] || fail "$folder holds no $dsc, the source of $package: $(ls "$dir/$folder" | paste -s -d ' ')"
    [ "$(sed -n 's/^Source: //p; s/^Version: //p' "$dir/$folder/$dsc" | paste -s -d ' ')" == "glibc $version" ] ||
      fail "$dsc is not the source package glibc $version"
    grep -qxF "source $package $(dpkg-query -W -f '${Version}' "$package") $folder/$dsc" "$work/facts" ||
      fail "the bill of materials does not name $folder/$dsc the source of $package: $(grep "^source $package " "$work/facts")"
    named+=("$dsc")
    readme=$(tar -xOJf "$dir/$(release_file static "$arch")" --wildcards '*/README')
    grep -qF "$folder/" <<<"$readme" || fail "the read-me of $(release_file static "$arch") does not say where its C library's source is"
  done
  local sum size file
  for dsc in $(printf '%s\n' "${named[@]}" | sort -u); do
    while read -r sum size file; do
      [ "$(sha256sum <"$dir/$folder/$file" | cut -d ' ' -f 1)" == "$sum" ] && [ "$(stat -c %s "$dir/$folder/$file")" == "$size" ] ||
        fail "$folder/$file is not the file $dsc names"
      named+=("$file")
    done < <(awk '/^Checksums-Sha256:/ { take = 1; next } /^[^ ]/ { take = 0 } take' "$dir/$folder/$dsc")
    (cd "$work" && dpkg-source -x "$dir/$folder/$dsc" unpacked) >"$work/unpack.log" 2>&1 &&
      [ -f "$work/unpacked/debian/rules" ] && [ -s "$work/unpacked/.pc/applied-patches" ] ||
      { tail -n 5 "$work/unpack.log" >&2; fail "dpkg-source -x $dsc does not unpack the source with Debian's changes"; }
    rm -rf "$work/unpacked"
  done
  local other
  other=$(comm -23 <(ls "$dir/$folder" | sort) <(printf '%s\n' "${named[@]}" | sort -u))
  [ -z "$other" ] || fail "$folder holds $other, which no source package names"
  echo "the C library's source: $(ls "$dir/$folder" | paste -s -d ' ')"
}

# A bill of materials that disagrees with the release's files, as a row of
# the table below: one that leaves a file out, gives a file another's
# SHA-256, or lists a file the release does not hold; the release's own
# check of it (scripts/bill-of-materials check) refuses it with the one
# line that names the file.
properties sbom_refused plain needs=release params=left_out,other_hash,not_held
case_sbom_refused() {
  local dir=$build_dir/release sbom described expected
  sbom=$(release_file sbom)
  described=$(listed_files "$dir" | grep -vx "$sbom")
  /usr/bin/python3 - "$1" "$dir/$sbom" >"$work/$sbom" <<'PYTHON' || fail "no faulty copy of $sbom could be made"
import json, sys
row, path = sys.argv[1:3]
document = json.load(open(path))
files = document["files"]
if row == "left_out":
    del files[0]
elif row == "other_hash":
    files[0]["checksums"][0]["checksumValue"] = files[1]["checksums"][0]["checksumValue"]
else:
    files.append(dict(files[0], fileName="./queue-selftest-0.0.1.tar.xz", SPDXID="SPDXRef-File-other"))
json.dump(document, sys.stdout)
PYTHON
  local first
  first=$(head -n 1 <<<"$described" | cut -f 1)
  case $1 in
    left_out) expected="it does not list $first" ;;
    other_hash) expected="its SHA-256 of $first is not the file's" ;;
    not_held) expected="it lists queue-selftest-0.0.1.tar.xz, which the release does not hold" ;;
  esac
  run_status "$source_dir/scripts/bill-of-materials" check "$dir" "$work/$sbom" <<<"$described" >"$out" 2>"$err"
  expect_status 1
  expect_stderr "bill-of-materials: $work/$sbom: $expected"$'\n'
}

# The bill of materials refused as it is written, as a row of the table
# below: for a release that holds no source of the C library (its files
# described without their third-party-source rows), or with a table of
# licences that does not know GCC's runtime's source package; each in one
# line that names the package, and nothing on standard output.
properties sbom_write_refused plain needs=release params=no_source,no_licence
case_sbom_write_refused() {
  local dir=$build_dir/release sbom folder described table=$source_dir/packaging/licences.tsv expected
  sbom=$(release_file sbom)
  folder=$(release_file third-party-source)
  described=$(manifest_select listed=yes <<<"$manifest" | awk -F '\t' -v sbom="$sbom" -v folder="$folder" '$1 != sbom && $1 != folder'
    cd "$dir" && find "$folder" -type f | awk '{ print $0 "\tthird-party-source\t-\t-\t-\t-\tno\tyes" }')
  case $1 in
    no_source)
      described=$(grep -v "^$folder/" <<<"$described")
      expected="bill-of-materials: the release holds no source of glibc [^ ]* (glibc_[^ ]*\.dsc), which libc6-dev[a-z0-9-]* is built from" ;;
    no_licence)
      table=$work/licences.tsv
      grep -v '^gcc' "$source_dir/packaging/licences.tsv" >"$table"
      expected="bill-of-materials: packaging/licences.tsv gives no licence of the source package gcc-[a-z0-9-]*" ;;
  esac
  run_status "$source_dir/scripts/bill-of-materials" write "$dir" 1.0.0 0 "$table" <<<"$described" >"$out" 2>"$err"
  expect_status 1
  expect_stdout ""
  grep -qx "$expected" "$err" || fail "bill-of-materials said '$(cat "$err")'"
}

# sbom_facts SBOM: the SPDX document SBOM, valid by the SPDX 2.3 schema, as
# lines: "file NAME SHA-256" for each file, and "link FILE PACKAGE VERSION
# PURL LICENCE" for each package linked into a file.
sbom_facts() {
  /usr/bin/python3 - "$source_dir/tests/schemas/spdx-2.3.schema.json" "$1" <<'PYTHON'
import json, sys
import jsonschema
schema, document = (json.load(open(path)) for path in sys.argv[1:3])
jsonschema.Draft7Validator(schema).validate(document)
assert document["spdxVersion"] == "SPDX-2.3", document["spdxVersion"]
files = {entry["SPDXID"]: entry for entry in document["files"]}
packages = {entry["SPDXID"]: entry for entry in document["packages"]}
for entry in files.values():
    print("file", entry["fileName"], *(c["checksumValue"] for c in entry["checksums"] if c["algorithm"] == "SHA256"))
for link in document["relationships"]:
    if link["relationshipType"] == "STATIC_LINK":
        package = packages[link["relatedSpdxElement"]]
        purl = [r["referenceLocator"] for r in package["externalRefs"] if r["referenceType"] == "purl"]
        print("link", files[link["spdxElementId"]]["fileName"][2:], package["name"], package["versionInfo"], *purl,
              package["licenseDeclared"])
    elif link["relationshipType"] == "GENERATED_FROM":
        package = packages[link["spdxElementId"]]
        print("source", package["name"], package["versionInfo"], files[link["relatedSpdxElement"]]["fileName"][2:])
PYTHON
}

# expect_linked FILE PACKAGE LICENCE: the bill of materials says the newest
# installed package named PACKAGE (a pattern), at its version here, is
# linked into FILE, under LICENCE, with its package URL.
expect_linked() {
  local package version purl
  package=$(installed_package "$2")
  [ -n "$package" ] || fail "no package $2 is installed here"
  version=$(dpkg-query -W -f '${Version}' "$package")
  purl="pkg:deb/debian/$package@$(sed 's/+/%2B/g; s/:/%3A/g' <<<"$version")?arch=$(dpkg-query -W -f '${Architecture}' "$package")&distro=debian-$(. /etc/os-release && echo "$VERSION_ID")"
  grep -qxF "link $1 $package $version $purl $3" "$work/facts" ||
    fail "the bill of materials does not say $package $version ($3, $purl) is linked into $1: $(grep "^link $1 " "$work/facts" | cut -d ' ' -f 3,4 | paste -s -d ' ')"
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
  sources_copy "$tree" scripts cmake packaging/systems.tsv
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
  archive=$dir/$(release_file source)
  found=$(tar -tJf "$archive" | grep -v "^queue-selftest-$version/") &&
    fail "the source archive holds $(head -n 3 <<<"$found" | tr '\n' ' ') outside its folder"
  found=$(tar -tJf "$archive" | grep -E '/(build|\.git)/|/\.git(ignore)?$|CMakeCache') &&
    fail "the source archive holds $(head -n 3 <<<"$found" | tr '\n' ' ')"
  tar -xJf "$archive" -C "$work"
  local tree=$work/queue-selftest-$version
  { limited cmake -S "$tree" -B "$work/build" -DBUILD_TESTING=OFF &&
    run_limit=600 limited cmake --build "$work/build" --target queue-selftest; } >"$work/log" 2>&1 ||
    { tail -n 20 "$work/log" >&2; fail "the program does not build from the source archive"; }
  capture "$work/build/queue-selftest"
  expect_transcript
}

run_case "$@"
