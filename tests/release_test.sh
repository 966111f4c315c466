#!/usr/bin/env bash
# The release as its users get it: scripts/release run into a folder, then
# each file checked the way a user of its platform would use it. A package is
# unpacked and its program run, natively or under the target's qemu; a ZIP is
# unpacked into a fresh wine prefix and its program run there.
# usage: release_test.sh made SOURCE_DIR RELEASE_DIR
#        release_test.sh checksums|source_archive RELEASE_DIR TRANSCRIPT
#        release_test.sh deb ARCH RELEASE_DIR TRANSCRIPT
#        release_test.sh zip x86|x64 RELEASE_DIR TRANSCRIPT
# shellcheck source=tests/lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=tests/wine.sh
source "$(dirname "$0")/wine.sh"

debian_archs=(amd64 i386 armhf arm64 ppc64el s390x)
deb_files=(./usr/bin/queue-selftest ./usr/share/doc/queue-selftest/changelog.gz
           ./usr/share/doc/queue-selftest/copyright ./usr/share/man/man1/queue-selftest.1.gz)

# The version of the release in the folder $1, read off its source archive.
release_version() {
  local archives=("$1"/queue-selftest-*.tar.xz)
  [ -f "${archives[0]}" ] || fail "$1 holds no source archive"
  local name=${archives[0]##*/queue-selftest-}
  echo "${name%.tar.xz}"
}

case_made() {
  local source=$1 dir=$2
  "$source/scripts/release" "$dir" >"$work/log" 2>&1 || { cat "$work/log" >&2; fail "scripts/release failed"; }
  tail -n 12 "$work/log"
}

# Exactly the nine files and their checksums, which sha256sum -c accepts.
case_checksums() {
  local dir=$1 version arch found expected
  version=$(release_version "$dir")
  expected=(SHA256SUMS "queue-selftest-$version.tar.xz")
  for arch in "${debian_archs[@]}"; do expected+=("queue-selftest_${version}_$arch.deb"); done
  for arch in x86 x64; do expected+=("queue-selftest-$version-windows-$arch.zip"); done
  found=$(cd "$dir" && ls -A | sort)
  [ "$found" == "$(printf '%s\n' "${expected[@]}" | sort)" ] ||
    fail "the release holds $(echo $found), expected $(echo "${expected[@]}")"
  [ "$(wc -l <"$dir/SHA256SUMS")" -eq 9 ] || fail "SHA256SUMS does not list the nine files"
  (cd "$dir" && sha256sum --strict -c SHA256SUMS) || fail "sha256sum -c fails"
}

# What runs a program of the Debian architecture $1 on this machine.
runner_for() {
  case $1 in
    amd64) echo "" ;;
    i386) echo "qemu-i386 -L /usr/i686-linux-gnu" ;;
    armhf) echo "qemu-arm -L /usr/arm-linux-gnueabihf" ;;
    arm64) echo "qemu-aarch64 -L /usr/aarch64-linux-gnu" ;;
    ppc64el) echo "qemu-ppc64le -L /usr/powerpc64le-linux-gnu" ;;
    s390x) echo "qemu-s390x -L /usr/s390x-linux-gnu" ;;
    *) fail "no such architecture: $1" ;;
  esac
}

# ELF machine, as readelf names it, of each Debian architecture.
elf_machine_of() {
  case $1 in
    amd64) echo "Advanced Micro Devices X86-64" ;;
    i386) echo "Intel 80386" ;;
    armhf) echo "ARM" ;;
    arm64) echo "AArch64" ;;
    ppc64el) echo "PowerPC64" ;;
    s390x) echo "IBM S/390" ;;
  esac
}

# One package: its architecture and dependency, the files of every package,
# lintian, and its program's transcript where it runs.
case_deb() {
  local arch=$1 dir=$2 version package root=$work/root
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
  local program=$root/usr/bin/queue-selftest machine needed lowest=0 version_needed
  machine=$(readelf -h "$program" | sed -n 's/^ *Machine: *//p')
  [ "$machine" == "$(elf_machine_of "$arch")" ] || fail "$package holds a program for $machine"
  # libc6 from the lowest version that has every symbol version the program needs.
  needed=$(readelf -V --wide "$program" | sed -n 's/.*Name: GLIBC_\([0-9.]*\) .*/\1/p')
  [ -n "$needed" ] || fail "the program of $package needs no GLIBC version"
  for version_needed in $needed; do
    if [ "$lowest" == 0 ] || dpkg --compare-versions "$version_needed" gt "$lowest"; then
      lowest=$version_needed
    fi
  done
  [ "$(dpkg-deb --field "$package" Depends)" == "libc6 (>= $lowest)" ] ||
    fail "$package depends on '$(dpkg-deb --field "$package" Depends)', expected 'libc6 (>= $lowest)'"

  local runner
  read -r -a runner <<<"$(runner_for "$arch")"
  [ ${#runner[@]} -eq 0 ] || require_tool "${runner[0]}"
  capture ${runner[@]+"${runner[@]}"} "$program"
  expect_transcript
  echo "ran: $program ($machine)${runner[*]:+ under ${runner[*]}}"

  lintian --pedantic --display-info --display-experimental "$package" >"$work/lintian" 2>&1
  ! grep -E '^[EWIPXO]: ' "$work/lintian" >&2 || fail "lintian tags $package"
}

# One ZIP: one top folder with the program and its texts, every text's lines
# ended by CR LF, a program that needs no DLL beyond the system's own, run
# from a fresh wine prefix's C: drive: the transcript in CR LF.
case_zip() {
  local arch=$1 dir=$2 version zip folder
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

  windows_arch=$arch windows_program=$prefix/drive_c/$folder/queue-selftest.exe
  local triple=x86_64-w64-mingw32
  [ "$arch" != x86 ] || triple=i686-w64-mingw32
  expect_system_dlls_only "$windows_program" "$triple"
  local transcript_text
  read_whole transcript_text "$transcript"
  run_started "$out" "$err" -- env WINEPREFIX="$prefix" "$wine" "C:\\$folder\\queue-selftest.exe" \
    >"$out" 2>"$err"
  WINEPREFIX=$prefix "$(dirname "$wine")/wineserver" -k 2>/dev/null || true
  expect_status 0
  expect_stdout "${transcript_text//$'\n'/$crlf}"
  expect_stderr ""
}

# The source archive: the sources alone, with no build output and no version
# control in it, from which the program builds and runs.
case_source_archive() {
  local dir=$1 version archive found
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

case=$1
shift
case $case in
  made) ;;
  deb | zip) transcript=$3 ;;
  *) transcript=$2 ;;
esac
run_case "$case" "$@"
