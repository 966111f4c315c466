#!/usr/bin/env bash
# The release's archives as their users get them: a static program's run
# alone in an empty folder and on the oldest CPUs of its architecture; a
# ZIP unpacked into a fresh wine prefix and its program run there.
# usage: see lib.sh
# shellcheck source=tests/lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=tests/lib/program.sh
source "$lib/program.sh"
# shellcheck source=tests/lib/release.sh
source "$lib/release.sh"
suite_label=install
default_on=host

# One statically linked program's archive (expect_static_archive) and its
# program: self-contained, as it ships (expect_static_program), run alone in
# an empty folder (expect_runs_alone) and on the oldest CPUs of its
# architecture (expect_runs_on_oldest_cpus).
properties static plain needs=release params="$(release_archs static)"
case_static() {
  local arch=$1 dir=$build_dir/release folder alone=$work/alone
  folder=$(release_file static "$arch")
  folder=${folder%.tar.xz}
  expect_static_archive "$dir/$folder.tar.xz" "$folder" "$version"
  expect_static_program "$work/$folder/queue-selftest" "$arch"
  expect_tested_build "$work/$folder/queue-selftest" "$(shipped_by static "$arch")"
  mkdir "$alone"
  cp "$work/$folder/queue-selftest" "$alone/"
  expect_runs_alone "$alone" "$arch"
  expect_runs_on_oldest_cpus "$alone" "$arch"
}

# The archive $1 of the version $3 holds one top folder $2 with the program,
# its manual page, the licence, a read-me that names the version and the
# CPU the program needs, and the notices of the C library and GCC's runtime
# linked into it; unpacked into the work folder.
expect_static_archive() {
  local archive=$1 folder=$2 version=$3 entries expected
  [ -f "$archive" ] || fail "$archive is missing"
  entries=$(tar -tJf "$archive" | sort)
  expected=$(printf "$folder/%s\n" "" LICENSE README THIRD-PARTY-NOTICES queue-selftest queue-selftest.1 | sort)
  [ "$entries" == "$expected" ] || fail "$archive holds $(echo $entries), expected $(echo $expected)"
  tar -xJf "$archive" -C "$work" || fail "$archive cannot be unpacked"
  grep -q "queue-selftest $version for Linux" "$work/$folder/README" || fail "README does not name version $version"
  grep -q "needs a CPU of at least [^ ,]*, as GCC names it" "$work/$folder/README" ||
    fail "README does not name the CPU the program needs"
  local arch=${folder##*-linux-} libc=libc6-dev
  [ "$arch" == "$(dpkg --print-architecture)" ] || libc=libc6-dev-$arch-cross
  expect_notices "$work/$folder/THIRD-PARTY-NOTICES" "$libc" "libgcc-[0-9]*-dev${libc#libc6-dev}"
  grep -q '^  *Version 2\.1, February 1999$' "$work/$folder/THIRD-PARTY-NOTICES" ||
    fail "THIRD-PARTY-NOTICES holds no text of the LGPL 2.1, the GNU C library's licence"
}

# expect_notices FILE PACKAGE...: the notices FILE list each PACKAGE (a
# pattern of its name: of this machine's packages, the newest so named) at
# the version installed here, and hold its copyright file whole, and GCC's runtime library
# exception.
expect_notices() {
  local notices=$1 pattern package version text
  [ -f "$notices" ] || fail "$notices is missing"
  text=$(tr -d '\r' <"$notices")
  shift
  for pattern; do
    package=$(installed_package "$pattern")
    [ -n "$package" ] || fail "no package $pattern is installed here"
    version=$(dpkg-query -W -f '${Version}' "$package")
    grep -qx -- "- $package $version (.*)" <<<"$text" || fail "$notices does not list $package $version"
    grep -qF -- "$(cat "/usr/share/doc/$package/copyright")" <<<"$text" ||
      fail "$notices does not hold the copyright file of $package"
  done
  grep -q 'GCC RUNTIME LIBRARY EXCEPTION' <<<"$text" || fail "$notices holds no text of GCC's runtime library exception"
}

# The static program $1 names no loader and no library, is for the
# architecture $2's machine, ships stripped and without the build's path, and
# carries none of the C++ runtime's exception machinery.
expect_static_program() {
  local unpacked=$1 arch=$2 headers found
  headers=$(readelf -W --file-header --program-headers --dynamic "$unpacked") || fail "$unpacked is not an ELF file"
  expect_self_contained "$unpacked" "$headers"
  found=$(elf_machine_of "$unpacked")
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
    # (chroot is in /usr/sbin, which a user's PATH may leave out.)
    runner=("$(PATH=$PATH:/usr/sbin:/sbin command -v chroot)" "$alone" /queue-selftest)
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
# ended by CR LF, a program that needs no DLL beyond the system's own, the
# tested one signed (installers.authenticode checks the signature), run
# from a fresh wine prefix's C: drive: the transcript in CR LF.
properties zip plain needs=release,wine_prefix params="$(release_archs zip)"
case_zip() {
  local arch=$1 dir=$build_dir/release zip folder
  zip=$dir/$(release_file zip "$arch")
  folder=${zip##*/}
  folder=${folder%.zip}
  [ -f "$zip" ] || fail "$zip is missing"
  require_tool unzip
  local entries expected exe_name
  exe_name=$(program_name zip "$arch")
  entries=$(unzip -Z1 "$zip" | sort)
  expected=$(printf "$folder/%s\n" LICENSE.txt MANUAL.txt README.txt THIRD-PARTY-NOTICES.txt "$exe_name" | sort)
  [ "$entries" == "$expected" ] || fail "$zip holds $(echo $entries), expected $(echo $expected)"
  # (cpack in the build folder, as RELEASING.md has it, makes the same ZIP,
  # by name and entries.)
  local build
  build=$(dirname "$(shipped_by zip "$arch")")
  (cd "$build" && cpack -G ZIP -B "$work/cpack") >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack failed in $build"; }
  [ "$(cd "$work/cpack" && echo *.zip)" == "${zip##*/}" ] || fail "cpack in $build makes $(cd "$work/cpack" && echo *.zip), not ${zip##*/}"
  [ "$(unzip -Z1 "$work/cpack/${zip##*/}" | sort)" == "$entries" ] || fail "cpack's ${zip##*/} holds $(unzip -Z1 "$work/cpack/${zip##*/}" | paste -s -d ' ')"

  local prefix=$work/prefix
  wine_prefix_copy "$arch" "$prefix"
  unzip -q "$zip" -d "$prefix/drive_c" || fail "$zip cannot be unpacked"
  expect_windows_texts "$prefix/drive_c/$folder"/{LICENSE,MANUAL,README,THIRD-PARTY-NOTICES}.txt
  local gcc_arch=${mingw_triple[$arch]%%-*}
  expect_notices "$prefix/drive_c/$folder/THIRD-PARTY-NOTICES.txt" "mingw-w64-${gcc_arch/_/-}-dev" "gcc-mingw-w64-${gcc_arch/_/-}-posix"
  grep -q "queue-selftest $version" "$prefix/drive_c/$folder/README.txt" ||
    fail "README.txt does not name version $version"
  grep -qx "    $exe_name"$'\r' "$prefix/drive_c/$folder/README.txt" ||
    fail "README.txt does not say to run $exe_name: $(grep -A 2 'from the folder it is in' "$prefix/drive_c/$folder/README.txt" | escaped "$(cat)")"

  local exe=$prefix/drive_c/$folder/$exe_name
  expect_system_dlls_only "$exe" "${mingw_triple[$arch]}"
  # (A Windows image has no build ID: the tested one, stripped as the
  # install strips it, which stamps it with the release's time, is the same
  # file, less its signature: signing pads the image to 8 bytes, adds the
  # certificate table and sets the header's checksum.)
  SOURCE_DATE_EPOCH=$(release_time) \
    "${mingw_triple[$arch]}-strip" -o "$work/tested.exe" "$(shipped_by zip "$arch")" ||
    fail "$(shipped_by zip "$arch"), of which $exe is packed, cannot be read"
  require_tool osslsigncode
  osslsigncode remove-signature -in "$exe" -out "$work/unsigned.exe" >"$work/unsigned.log" 2>&1 ||
    fail "$exe is not signed: $(tail -n 1 "$work/unsigned.log")"
  /usr/bin/python3 - "$work/unsigned.exe" "$work/tested.exe" <<'PYEOF' || fail "$exe is not the tested $(shipped_by zip "$arch"), signed"
import sys
unsigned, tested = (bytearray(open(name, 'rb').read()) for name in sys.argv[1:])
padding = unsigned[len(tested):]
checksum = int.from_bytes(tested[60:64], 'little') + 88
for image in unsigned, tested:
    image[checksum:checksum + 4] = bytes(4)
sys.exit(not (unsigned[:len(tested)] == tested and len(padding) < 8 and not any(padding)))
PYEOF
  expect_no_build_path "$exe"
  capture "${wine_run[@]}" "C:\\$folder\\$exe_name"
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

run_case "$@"
