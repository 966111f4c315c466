# The release the suite makes (release.made), in release/ of the build
# folder, as the cases that check it read it: what its files were packed
# from, its time and key, and the next version. Sourced by the scripts whose
# cases read the release, after tests/lib.sh.

# shellcheck shell=bash disable=SC2154,SC2034  # set by tests/lib.sh and the facts; read by the suites
# shellcheck source=scripts/release_files.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/release_files.sh"

# The release's manifest (cmake/release_manifest.cmake), of the sources'
# version: the name of every file, and what each is packed from.
manifest=$(release_manifest "")
# release_file KIND [ARCH]: the name of the release's file of the kind (for
# the architecture).
release_file() { manifest_select "kind=$1" "arch=${2:--}" <<<"$manifest" | cut -f 1; }
# release_archs KIND: the architectures of the kind's files, with commas
# between them, as params= takes them.
release_archs() { manifest_select "kind=$1" <<<"$manifest" | cut -f 3 | paste -s -d ,; }
# listed_files DIR: the files of the release in DIR that SHA256SUMS must
# list, in name order, as paths from DIR: every file, in a folder or not, but
# the checksums, their signature and the repositories' indexes, which their
# own signatures cover. (The rule itself, not the manifest's LISTED column,
# which the release writes from.)
listed_files() {
  local unlisted
  unlisted=$(awk -F '\t' '$2 ~ /^(sums|signature|apt-index|dnf-index)$/ { print $1 }' <<<"$manifest")
  (cd "$1" && find . -type f -printf '%P\n') |
    awk -v unlisted="$unlisted" '
      BEGIN { n = split(unlisted, u, "\n") }
      { for (i = 1; i <= n; i++) if ($0 == u[i] || index($0, u[i] "/") == 1) next; print }' | sort
}
# Fails unless the SHA256SUMS of the release in DIR ($1) lists exactly its
# listed_files.
expect_listed() {
  local found
  found=$(sed 's/^[0-9a-f]*  //' "$1/$(release_file sums)" | sort)
  [ "$found" == "$(listed_files "$1")" ] ||
    fail "$(release_file sums) $(diff <(listed_files "$1") <(echo "$found") | sed -n 's/^< /leaves out /p; s/^> /lists /p' | paste -s -d ' ')"
}
# package_arch KIND ARCH: the architecture, in the package's own words, of
# the kind's file for the architecture ARCH.
package_arch() { manifest_select "kind=$1" "arch=$2" <<<"$manifest" | cut -f 6; }
# program_name KIND ARCH: the name of the program that the kind's file for
# the architecture ARCH ships (a Windows file's holds it by that name).
program_name() { manifest_select "kind=$1" "arch=$2" <<<"$manifest" | cut -f 5; }
# shipped_by KIND ARCH: the build's program that the kind's file for the
# architecture ships, in the build's folder (scripts/build-folder).
shipped_by() {
  local build program
  read -r build program < <(manifest_select "kind=$1" "arch=$2" <<<"$manifest" | cut -f 4,5)
  echo "$("$source_dir/scripts/build-folder" "$build")/$program"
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

# The release's time, seconds since 1970: the sources' time, as the source
# archive records it.
release_time() {
  local dir=$build_dir/release
  local archive
  archive=$(release_file source)
  tar -xOJf "$dir/$archive" "${archive%.tar.xz}/packaging/source-date-epoch"
}

# The time the release's signatures were made at: the release's, or its
# key's (and subkeys') own, where that is later (gpg makes no signature
# older than the key that makes it).
signature_time() {
  local created
  created=$(gpg --batch --with-colons --show-keys "$build_dir/release/$(release_file key)" 2>/dev/null |
    awk -F: '$1 == "pub" || $1 == "sub" { print $6 }' | sort -n | tail -n 1)
  echo $(($(release_time) > created ? $(release_time) : created))
}

# release_date DIR: the time of the release in DIR, as its apt Release dates
# it, in seconds since 1970.
release_date() { date -d "$(sed -n 's/^Date: //p' "$1/$(suite_path)/Release")" +%s; }
# suite_path: the folder of the release's apt suite in a release folder, as
# apt finds it: in the apt indexes' folder, the suite that the release's
# .sources file names (dists/stable).
suite_path() { echo "$(release_file apt-index)/$(sed -n 's/^Suites: //p' "$build_dir/release/$(release_file apt-source)")"; }

# The version after $1: its last number one higher.
next_version() { awk -F . -v OFS=. '{ $NF = $NF + 1; print }' <<<"$1"; }

# The life of the release's key, as the releases the suite makes live it
# (release.made, repository.next_release): the release is signed by the key
# A, which expires $key_first_life after it is made; the next release, by A
# extended to $key_second_life from then, and its keyring package holds A
# and A's successor, B; the release after next, made a day after A's
# extended end, is signed by B alone, which its keyring package alone
# holds. The next releases' keys are in the build's next-release-key.
key_first_life=100d
key_second_life=200d
next_keyring() { echo "$build_dir/next-release-key"; }
# key_end KEYRING KEY: when the signatures of the key KEY of the keyring
# folder KEYRING end, in seconds since 1970 (key_signatures_end).
key_end() { GNUPGHOME=$1 gpg --batch --with-colons --list-keys -- "$2" 2>/dev/null | key_signatures_end; }
# key_end_of DIR: the same of the signing key of the release in DIR, as its
# keyring file has it.
key_end_of() {
  gpg --batch --with-colons --show-keys "$1/$(release_file key)" 2>/dev/null |
    awk -F: -v key="$(cat "$1/$(release_file key-fingerprint)")" '$1 == "pub" { pub = $0; primary = 1; next }
      $1 == "fpr" && primary { primary = 0; chosen = $10 == key; if (chosen) print pub; next }
      chosen && $1 == "sub"' | key_signatures_end
}
# key_signatures_end: of gpg's colon listing (pub and sub lines) of one
# key, the time its signatures end: its primary's end, or its last signing
# subkey's where that is earlier (an empty end: never).
key_signatures_end() {
  awk -F: 'function end(t) { return t == "" ? 9e18 : t }
    $1 == "pub" { primary = end($7); signs = $12 ~ /s/ ? primary : 0 }
    $1 == "sub" && $12 ~ /s/ && end($7) > signs { signs = end($7) }
    END { last = signs < primary ? signs : primary; if (last < 9e18) print last }'
}

# The fingerprint of the release's key as its announcement would give it:
# as the releaser's keyring has it, not as the release says it.
release_key() {
  GNUPGHOME=$(release_keyring) gpg --batch --with-colons --list-secret-keys 2>/dev/null | awk -F: '$1 == "fpr" { print $10; exit }'
}
# The same of its successor, which signs the release after next: the other
# key of next-release-key.
successor_key() {
  GNUPGHOME=$(next_keyring) gpg --batch --with-colons --list-secret-keys 2>/dev/null |
    awk -F: -v first="$(release_key)" '$1 == "sec" { primary = 1; next } $1 == "fpr" && primary { primary = 0; if ($10 != first) print $10 }'
}

host_arch() { dpkg --print-architecture; }

# installed_package PATTERN: of this machine's installed packages whose
# names PATTERN (dpkg-query's) matches, the newest by name (the default
# GCC's libraries, where several are).
installed_package() {
  dpkg-query -W -f '${db:Status-Status} ${Package}\n' "$1" 2>/dev/null | sed -n 's/^installed //p' | sort -V | tail -n 1
}

# The wine prefix the cases that run the release's Windows files start from
# (installers.wine_prefix makes it); and wine_prefix_copy ARCH PREFIX: makes
# PREFIX a fresh prefix for the architecture ARCH's programs, a copy of it
# (wine-run --from), with `wine_run` the command that runs a program there,
# its server ended as the case ends.
wine_prefix_template() { echo "$build_dir/wine-prefix"; }
wine_prefix_copy() {
  wine_run=("$source_dir/cmake/toolchains/wine-run" "$1" "$2")
  limited "${wine_run[@]}" --from "$(wine_prefix_template)" || fail "no copy of $(wine_prefix_template) in $2"
  at_end "$(printf '%q ' "${wine_run[@]}") --end"
}
