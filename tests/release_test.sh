#!/usr/bin/env bash
# The release as its users get it: scripts/release run into a folder, then
# each file checked the way a user of its platform would use it. A package is
# unpacked and its program run, natively or under the target's qemu; a ZIP is
# unpacked into a fresh wine prefix and its program run there.
# The release goes to release/ in the build folder.
# usage: see lib.sh
# shellcheck source=tests/lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=tests/wine.sh
source "$(dirname "$0")/wine.sh"
suite_label=install
default_on=host

deb_files=(./usr/bin/queue-selftest ./usr/share/doc/queue-selftest/changelog.gz
           ./usr/share/doc/queue-selftest/copyright ./usr/share/man/man1/queue-selftest.1.gz)

# The version of the release in the folder $1, read off its source archive.
release_version() {
  local archives=("$1"/queue-selftest-*.tar.xz)
  [ -f "${archives[0]}" ] || fail "$1 holds no source archive"
  local name=${archives[0]##*/queue-selftest-}
  echo "${name%.tar.xz}"
}

# Made from scratch in about 2.5 min on two cores.
properties made plain sets=release timeout=900
case_made() {
  "$source_dir/scripts/release" "$build_dir/release" >"$work/log" 2>&1 || { cat "$work/log" >&2; fail "scripts/release failed"; }
  tail -n 12 "$work/log"
}

# Exactly the release's files and their checksums, which sha256sum -c accepts.
properties checksums plain needs=release
case_checksums() {
  local dir=$build_dir/release version arch found expected
  version=$(release_version "$dir")
  expected=(SHA256SUMS "queue-selftest-$version.tar.xz")
  for arch in "${deb_archs[@]}"; do expected+=("queue-selftest_${version}_$arch.deb"); done
  for arch in "${!mingw_triple[@]}"; do expected+=("queue-selftest-$version-windows-$arch.zip"); done
  found=$(cd "$dir" && ls -A | sort)
  [ "$found" == "$(printf '%s\n' "${expected[@]}" | sort)" ] ||
    fail "the release holds $(echo $found), expected $(echo "${expected[@]}")"
  [ "$(wc -l <"$dir/SHA256SUMS")" -eq $((${#expected[@]} - 1)) ] ||
    fail "SHA256SUMS does not list the $((${#expected[@]} - 1)) other files"
  (cd "$dir" && sha256sum --strict -c SHA256SUMS) || fail "sha256sum -c fails"
}

# One package: its architecture and dependency, the files of every package,
# lintian, and its program's transcript, run here natively or under the
# emulator the architecture's toolchain file names.
properties deb plain needs=release params="$(dpkg --print-architecture 2>/dev/null),$(toolchain_archs linux)"
case_deb() {
  local arch=$1 dir=$build_dir/release version package root=$work/root
  require_tool dpkg-deb
  require_tool lintian
  version=$(release_version "$dir")
  package=$dir/queue-selftest_${version}_$arch.deb
  [ -f "$package" ] || fail "$package is missing"
  [ "$(dpkg-deb --field "$package" Architecture)" == "$arch" ] ||
    fail "$package is labelled $(dpkg-deb --field "$package" Architecture), not $arch"
  dpkg-deb -x "$package" "$root" || fail "dpkg-deb cannot unpack $package"
  local files
  files=$(cd "$root" && find . -type f | sort)
  [ "$files" == "$(printf '%s\n' "${deb_files[@]}")" ] ||
    fail "$package holds $(echo $files), expected ${deb_files[*]}"
  local packaged=$root/usr/bin/queue-selftest found expected needed lowest=0 version_needed
  found=$(readelf -h "$packaged" | sed -n 's/^ *Machine: *//p')
  # (This machine's own is what its build's program is for.)
  expected=${deb_machine[$arch]-$(readelf -h "$selftest_file" | sed -n 's/^ *Machine: *//p')}
  [ "$found" == "$expected" ] || fail "$package holds a program for $found, not $expected"
  # libc6 from the lowest version that has every symbol version the program needs.
  needed=$(readelf -V --wide "$packaged" | sed -n 's/.*Name: GLIBC_\([0-9.]*\) .*/\1/p')
  [ -n "$needed" ] || fail "the program of $package needs no GLIBC version"
  for version_needed in $needed; do
    if [ "$lowest" == 0 ] || dpkg --compare-versions "$version_needed" gt "$lowest"; then
      lowest=$version_needed
    fi
  done
  [ "$(dpkg-deb --field "$package" Depends)" == "libc6 (>= $lowest)" ] ||
    fail "$package depends on '$(dpkg-deb --field "$package" Depends)', expected 'libc6 (>= $lowest)'"

  local runner
  read -r -a runner <<<"${deb_runner[$arch]-}"
  [ ${#runner[@]} -eq 0 ] || require_tool "${runner[0]}"
  capture ${runner[@]+"${runner[@]}"} "$packaged"
  expect_transcript
  echo "ran: $packaged ($found)${runner[*]:+ under ${runner[*]}}"

  lintian --pedantic --display-info --display-experimental "$package" >"$work/lintian" 2>&1
  ! grep -E '^[EWIPXO]: ' "$work/lintian" >&2 || fail "lintian tags $package"
}

# One ZIP: one top folder with the program and its texts, every text's lines
# ended by CR LF, a program that needs no DLL beyond the system's own, run
# from a fresh wine prefix's C: drive: the transcript in CR LF.
properties zip plain needs=release params="$(toolchain_archs windows)"
case_zip() {
  local arch=$1 dir=$build_dir/release version zip folder
  version=$(release_version "$dir")
  zip=$dir/queue-selftest-$version-windows-$arch.zip
  folder=queue-selftest-$version-windows-$arch
  [ -f "$zip" ] || fail "$zip is missing"
  require_tool unzip
  local entries expected
  entries=$(unzip -Z1 "$zip" | sort)
  expected=$(printf "$folder/%s\n" LICENSE.txt MANUAL.txt README.txt queue-selftest.exe)
  [ "$entries" == "$expected" ] || fail "$zip holds $(echo $entries), expected $(echo $expected)"

  local prefix=$work/prefix text
  find_wine
  [ "$arch" != x86 ] || require_emulation
  WINEPREFIX=$prefix "$wine" wineboot --init >"$work/wineboot.log" 2>&1 ||
    { cat "$work/wineboot.log" >&2; fail "wineboot failed"; }
  unzip -q "$zip" -d "$prefix/drive_c" || fail "$zip cannot be unpacked"
  for text in LICENSE.txt MANUAL.txt README.txt; do
    text=$prefix/drive_c/$folder/$text
    [ -s "$text" ] || fail "$text is empty"
    ! grep -q $'[^\r]$' "$text" && ! grep -q $'^$' "$text" ||
      fail "$text has a line not ended by CR LF"
    [ "$(tail -c 2 "$text" | od -An -tx1)" == " 0d 0a" ] || fail "$text does not end with CR LF"
  done
  grep -q "queue-selftest $version" "$prefix/drive_c/$folder/README.txt" ||
    fail "README.txt does not name version $version"

  local exe=$prefix/drive_c/$folder/queue-selftest.exe
  expect_system_dlls_only "$exe" "${mingw_triple[$arch]}"
  # (The run that wine did not start is made again, as on the build's cases.)
  restart_unstarted=wine
  capture env WINEPREFIX="$prefix" "$wine" "C:\\$folder\\queue-selftest.exe"
  WINEPREFIX=$prefix "$(dirname "$wine")/wineserver" -k 2>/dev/null || true
  expect_status 0
  expect_stdout "${expected_transcript//$'\n'/$crlf}"
  expect_stderr ""
  windows_arch=$arch
  windows_ran[$exe]=1
}

# The source archive: the sources alone, with no build output and no version
# control in it, from which the program builds and runs.
properties source_archive plain needs=release timeout=900
case_source_archive() {
  local dir=$build_dir/release version archive found
  version=$(release_version "$dir")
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
