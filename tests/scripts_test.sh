#!/usr/bin/env bash
# The project's own scripts, run as they are against stand-ins for the tools
# they drive (tests/stand-ins/): scripts/setup on a table of Debian machines,
# scripts/test's pool of builds, wine-run with a wine of its own, .ci/run's
# steps, scripts/coverage, and the harness's promise that a case leaves the
# caller's home and temporary folder as they were.
# usage: see lib.sh
# shellcheck source=tests/lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=scripts/toolchains.sh
source "$(dirname "$0")/../scripts/toolchains.sh"
# shellcheck source=scripts/release_files.sh
source "$(dirname "$0")/../scripts/release_files.sh"
# shellcheck source=tests/lib/signing.sh
source "$lib/signing.sh"
suite_label=scripts
default_on=host

# --- scripts/setup --------------------------------------------------------------

# The machine for the row $1 of the table below, in the folder $machine: its
# release, apt source, archive and what it has installed, as the stand-in apt
# reads them (tests/stand-ins/apt). Sets what scripts/setup must do there:
# `calls`, what it asks of apt-get and dpkg, a line each; `source_file` and
# `source_text`, the apt source it adds; `error`, the message it stops with.
# Every machine is amd64 with binfmt_misc, and has every package the suite
# needs but those named absent. Its archive holds every package but the
# cross compilers for amd64 itself (this machine's target's), as Debian's
# amd64 archive does.
setup_machine() {
  local codename=bookworm
  calls=() source_file='' source_text='' error=''
  local packages=("qemu-user bookworm 1:7.2+dfsg-7" "qemu-user bookworm-backports 1:10.0.2+ds-1"
                  "g++-11 bookworm 11.3.0-12" "g++-12 bookworm 12.2.0-14")
  local absent=(qemu-user g++-11 g++-12 wine32:i386) suites="bookworm bookworm-updates bookworm-backports"
  local one_line='' installed=() foreign=() registered=''
  local fresh=("dpkg --add-architecture i386" "apt-get update")
  local install="apt-get install -y --no-install-recommends"
  case $1 in
    bookworm)
      calls=("${fresh[@]}" "$install g++-11 wine32:i386" "$install -t bookworm-backports qemu-user") ;;
    bookworm_without_backports | bookworm_one_line_source)
      suites="bookworm bookworm-updates"
      source_file=etc/apt/sources.list.d/bookworm-backports.sources
      source_text=$'Types: deb\nURIs: http://archive.invalid/debian\nSuites: bookworm-backports\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg'
      if [ "$1" == bookworm_one_line_source ]; then
        one_line=1
        source_file=etc/apt/sources.list.d/bookworm-backports.list
        source_text="deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://archive.invalid/debian bookworm-backports main"
      fi
      calls=("${fresh[@]}" "apt-get update" "$install g++-11 wine32:i386"
             "$install -t bookworm-backports qemu-user") ;;
    trixie)
      codename=trixie suites="trixie trixie-updates"
      packages=("qemu-user trixie 1:10.0.6+ds-0+deb13u2" "g++-12 trixie 12.4.0-5" "g++-13 trixie 13.3.0-3"
                "g++-14 trixie 14.2.0-19")
      absent=(qemu-user g++-12 g++-13 g++-14 wine32:i386)
      calls=("${fresh[@]}" "$install g++-12 wine32:i386" "$install qemu-user") ;;
    unknown_release)
      codename=oldie suites=oldie
      packages=("qemu-user oldie 1:10.0" "g++-9 oldie 9.3.0" "g++-10 oldie 10.2.1")
      absent=(g++-9 g++-10) installed=("qemu-user 1:10.0") foreign=(i386) registered=1
      calls=("apt-get update")
      error="the archive of oldie has no g++-11 or a later g++-N: this release is not one the suite knows (Debian 12 and 13 are)" ;;
    package_not_in_archive)
      packages+=("lintian bookworm none" "lintian bookworm-backports none")
      absent+=(lintian)
      calls=("${fresh[@]}")
      error="the archive of bookworm has no lintian: this release is not one the suite knows (Debian 12 and 13 are)" ;;
    set_up)
      absent=(g++-12) installed=("qemu-user 1:10.0.2+ds-1~bpo12+1") foreign=(i386) registered=1 ;;
    *) fail "no such machine: $1" ;;
  esac
  mkdir -p "$machine/etc/apt/sources.list.d" "$machine/proc/sys/fs/binfmt_misc"
  printf 'PRETTY_NAME="Debian"\nID=debian\nVERSION_CODENAME=%s\n' "$codename" >"$machine/etc/os-release"
  if [ -n "$one_line" ]; then
    local suite
    for suite in $suites; do
      echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://archive.invalid/debian $suite main"
    done >"$machine/etc/apt/sources.list"
  else
    printf 'Types: deb\nURIs: http://archive.invalid/debian\nSuites: %s\nComponents: main\nSigned-By: %s\n' \
      "$suites" /usr/share/keyrings/debian-archive-keyring.gpg >"$machine/etc/apt/sources.list.d/debian.sources"
  fi
  printf '%s\n' "${packages[@]}" >"$machine/packages"
  toolchain_facts linux CROSS_PACKAGES | awk -F '\t' '$1 == "linux-amd64" { print $2 }' | tr ' ' '\n' >"$machine/missing"
  [ -s "$machine/missing" ] || fail "the amd64 target names no cross packages"
  printf '%s\n' ${absent[@]+"${absent[@]}"} >"$machine/absent"
  printf '%s\n' ${installed[@]+"${installed[@]}"} >"$machine/installed"
  printf '%s\n' ${foreign[@]+"${foreign[@]}"} >"$machine/foreign"
  : >"$machine/proc/sys/fs/binfmt_misc/register"
  [ -z "$registered" ] || echo enabled >"$machine/proc/sys/fs/binfmt_misc/qemu-i386"
  # apt has read the lists of a machine that is set up; a fresh one's are empty.
  [ -z "$registered" ] || sed -n 's/^Suites: //p' "$machine/etc/apt/sources.list.d/debian.sources" |
    tr ' ' '\n' >"$machine/lists"
}

# scripts/setup on each machine asks apt for what the machine lacks, from where
# it must come (qemu from the backports where the release's is too old, the
# oldest GCC the build takes), adds the backports' source in the machine's own
# format when it has none, and registers qemu with binfmt_misc; or stops
# before installing anything, naming what the archive lacks. Run again, it
# changes nothing.
properties setup plain params=bookworm,bookworm_without_backports,bookworm_one_line_source,trixie,unknown_release,package_not_in_archive,set_up
case_setup() {
  local machine=$work/machine calls source_file source_text error found
  setup_machine "$1"
  stand_in_bin "$work/bin" apt:apt-get apt:apt-cache apt:dpkg apt:dpkg-query apt:sudo
  local setup=(env "PATH=$work/bin:$PATH" "QUEUE_SELFTEST_SETUP_ROOT=$machine" "$source_dir/scripts/setup")
  capture "${setup[@]}"
  found=$(cat "$machine/calls" 2>/dev/null)
  [ "$found" == "$(printf '%s\n' ${calls[@]+"${calls[@]}"})" ] ||
    fail "scripts/setup called $(escaped "$found"), expected $(escaped "$(printf '%s\n' ${calls[@]+"${calls[@]}"})")"
  if [ -n "$error" ]; then
    expect_status 1
    expect_stderr "scripts/setup: $error"$'\n'
    return 0
  fi
  expect_status 0
  expect_stderr ""
  local file=$machine/$source_file
  if [ -n "$source_file" ]; then
    [ -f "$file" ] || fail "no apt source $source_file added: $(ls "$machine/etc/apt/sources.list.d")"
    read_whole found "$file"
    [ "$found" == "$source_text"$'\n' ] || fail "$source_file differs $(first_difference "$source_text"$'\n' "$found")"
  fi
  if [ "$1" != set_up ]; then
    grep -q '^:qemu-i386:' "$machine/proc/sys/fs/binfmt_misc/register" ||
      fail "qemu-user's entry was not registered with binfmt_misc"
    # (What the kernel does with it.)
    echo enabled >"$machine/proc/sys/fs/binfmt_misc/qemu-i386"
  fi
  rm -f "$machine/calls"
  context="run again"
  capture "${setup[@]}"
  expect_status 0
  expect_stdout ""
  [ ! -f "$machine/calls" ] || fail "scripts/setup changed a set-up machine: $(cat "$machine/calls")"
}

# --- scripts/test's pool of builds -----------------------------------------------

# scripts/test in a copy of the scripts, with stand-in builds and tests
# (tests/stand-ins/build) on a machine of 8 cores of which it is given 3 (or,
# in the row many_cores, three more than there are builds): every build is
# configured and built once, all before any test runs; then one test run of
# every build's tests, on all the cores given, the optimised build's first;
# a failed build's tests do not run, and the suite fails naming it, as it
# does a build whose tests failed (the row failing_tests), or whose unit
# suite, run whole, reports a test of the host's skipped (whole_suite_skipped;
# reported run, it passes: whole_suite). A build folder another generator
# made is configured afresh, its cache gone, its files kept (other_generator).
# At no time do the
# running steps take more than the cores given between them, or run more
# steps than there are cores, and no step is given less than one core; the
# builds take every core given at once (in many_cores too, where the
# builds are fewer than the cores), none more than the first.
properties test_pool plain params=passing,failing_build,failing_tests,many_cores,whole_suite,whole_suite_skipped,other_generator
case_test_pool() {
  local tree=$work/tree events=$work/events cores=3 fails='' failing_tests='' whole='' skipped='' named other=''
  [ "$1" != failing_build ] || fails=linux-s390x
  [ "$1" != failing_tests ] || failing_tests=windows-x86
  [[ $1 != whole_suite* ]] || whole=linux-s390x
  [ "$1" != whole_suite_skipped ] || skipped=yes
  sources_copy "$tree" scripts cmake CMakePresets.json build:scripts/setup
  if [ "$1" == other_generator ]; then
    other=linux-arm64
    mkdir -p "$tree/build/$other/CMakeFiles" && touch "$tree/build/$other/CMakeCache.txt" "$tree/build/$other/built.o"
  fi
  stand_in_bin "$work/bin" build:cmake build:ctest build:nproc
  local builds
  mapfile -t builds < <(echo default; echo asan; cross_targets)
  [ "$1" != many_cores ] || cores=$((${#builds[@]} + 3))
  capture env "PATH=$work/bin:$PATH" "STAND_IN_EVENTS=$events" "STAND_IN_FAILS=$fails" \
    "STAND_IN_FAILS_TESTS=$failing_tests" "STAND_IN_WHOLE_SUITE=$whole" "STAND_IN_SKIPPED_IN_REPORT=$skipped" \
    "STAND_IN_OTHER_GENERATOR=$other" \
    "QUEUE_SELFTEST_CORES=$cores" "$tree/scripts/test"
  local run=() build
  for build in "${builds[@]}"; do [ "$build" == "$fails" ] || run+=("$build"); done
  local faults
  faults=$(awk -v cores="$cores" -v builds="${builds[*]}" -v run="$(IFS=,; echo "${run[*]}")" '
    function fault(text) { print text }
    BEGIN { n = split(builds, names, " ") }
    $1 == "configure" { configured[$2]++ }
    $1 == "start" {
      if ($2 == "test" && running > 0) fault("the tests started beside others")
      if ($2 == "test" && built < n) fault("the tests started before every build was built")
      if ($2 == "test" && $4 != cores) fault("the tests were given " $4 " cores, not " cores)
      if ($2 == "test") {
        k = split($3, got, ","); m = split(run, want, ",")
        for (i = 1; i <= m; i++) wanted[want[i]] = 1
        for (i = 1; i <= k; i++) if (!(got[i] in wanted) || seen[got[i]]++) fault("the tests of " got[i] " ran, or ran twice")
        if (k != m) fault("the tests were of " $3 ", not " run)
        if (got[1] != "default") fault("the tests of " got[1] ", not default, came first")
        ran_tests++
      }
      started[$2, $3]++; share[$2, $3] = $4; running++; taken += $4
      if ($4 !~ /^[1-9][0-9]*$/) fault("the " $2 " of " $3 " was given " $4 " cores")
      if (running > cores) fault(running " steps ran at once: more than " cores " cores")
      if (taken > cores) fault("the running steps took " taken " cores at once: more than " cores)
      if ($2 == "build" && taken > building) building = taken
      if ($2 == "build") built_with[$3] = $4
    }
    $1 == "end" {
      running--; taken -= share[$2, $3]
      if ($2 == "build") built++
    }
    END {
      for (i = 1; i <= n; i++) {
        b = names[i]
        if (configured[b] != 1) fault(b " was configured " configured[b] + 0 " times")
        if (started["build", b] != 1) fault(b " was built " started["build", b] + 0 " times")
        if (built_with[b] > built_with[names[1]]) fault(b " was built with " built_with[b] " cores, more than the first, " names[1] ", with " built_with[names[1]])
      }
      if (ran_tests != 1) fault("the tests ran " ran_tests + 0 " times, not once")
      if (building != cores) fault("the builds took at most " building + 0 " of the " cores " cores at once")
    }' "$events")
  [ -z "$faults" ] || fail "scripts/test's pool:"$'\n'"$faults"
  if [ -n "$other" ]; then
    [ ! -e "$tree/build/$other/CMakeCache.txt" ] && [ ! -e "$tree/build/$other/CMakeFiles" ] &&
      [ -f "$tree/build/$other/built.o" ] || fail "the cache of $other, which another generator made, is not all that went"
    grep -qx "scripts/test: $tree/build/$other was made by another generator: configuring it afresh" "$tree/build/$other.log" ||
      fail "scripts/test did not say that it configures $other afresh"
  fi
  named=$failing_tests${skipped:+$whole}
  if [ -n "$named" ]; then
    expect_status 1
    grep -qx "scripts/test: FAILED: $named (see the failing tests above)" "$err" ||
      fail "scripts/test did not name the build $named, whose tests failed or did not run: $(tail -n 1 "$err")"
  elif [ -z "$fails" ]; then
    expect_status 0
    local said
    said=$(sed -n 's/^scripts\/test: every suite passed: //p' "$out" | tr ' ' '\n' | sort)
    [ "$said" == "$(printf '%s\n' "${builds[@]}" | sort)" ] ||
      fail "scripts/test did not say that every suite passed: $(tail -n 1 "$out")"
  else
    expect_status 1
    grep -qx "scripts/test: FAILED: $fails (see the failing tests above)" "$err" ||
      fail "scripts/test did not name the failed build $fails"
  fi
}

# --- scripts/build-folder ----------------------------------------------------------

# scripts/build-folder in a copy of the scripts whose presets (below) put
# the builds elsewhere than the project's do, as a row of the table: a
# preset's folder, its own binaryDir's or one it inherits, through a list
# of presets whose first sets none; a target's (a toolchain file), through
# the cross preset and QUEUE_SELFTEST_TARGET, whatever the caller's; a
# hidden preset, the cross preset itself and a name of neither refused.
properties build_folder plain params=preset,own_folder,inherited,target,hidden,cross,unknown
case_build_folder() {
  local tree=$work/tree build folder='' preset=''
  sources_copy "$tree" scripts/build-folder
  mkdir -p "$tree/cmake/toolchains" && touch "$tree/cmake/toolchains/linux-sparc.cmake"
  cat >"$tree/CMakePresets.json" <<'JSON'
{"version": 6, "configurePresets": [
  {"name": "base", "hidden": true, "binaryDir": "${sourceDir}/out/${presetName}"},
  {"name": "warned", "hidden": true, "cacheVariables": {"W": "ON"}},
  {"name": "quick", "inherits": "base"},
  {"name": "apart", "inherits": "base", "binaryDir": "${sourceDir}/../apart-${presetName}"},
  {"name": "strict", "inherits": ["warned", "base"]},
  {"name": "cross", "inherits": "base", "binaryDir": "${sourceDir}/out/t-$env{QUEUE_SELFTEST_TARGET}"}]}
JSON
  case $1 in
    preset) build=quick folder=$tree/out/quick preset=quick ;;
    own_folder) build=apart folder=$work/apart-apart preset=apart ;;
    inherited) build=strict folder=$tree/out/strict preset=strict ;;
    target) build=linux-sparc folder=$tree/out/t-linux-sparc preset=cross ;;
    hidden) build=base ;;
    cross) build=cross ;;
    unknown) build=linux-vax ;;
  esac
  capture env QUEUE_SELFTEST_TARGET=linux-other "$tree/scripts/build-folder" "$build"
  if [ -z "$folder" ]; then
    expect_status 2
    expect_stdout ""
    grep -qx "scripts/build-folder: $build is neither a configure preset nor a target of cmake/toolchains/" "$err" ||
      fail "scripts/build-folder did not refuse $build: $(cat "$err")"
    return 0
  fi
  expect_status 0
  expect_stdout "$folder"$'\n'
  capture "$tree/scripts/build-folder" --preset "$build"
  expect_status 0
  expect_stdout "$preset"$'\n'
}

# --- wine-run --------------------------------------------------------------------

# cmake/toolchains/wine-run with a stand-in wine (tests/stand-ins/wine): the
# program sees no TMPDIR (Debian 13's wine aborts on one), a home beside the
# prefix and a font cache there, not the system's, and a /run of its own
# beside it (scripts/own-run); a start that lost its
# server, or could not reach it, or ended silently, is made once more, and said so (on standard
# error when the output is captured, else in the prefix's log); a program
# that wrote and failed is not run again.
properties wine_run plain params=environment,lost_server,unreachable_server,silent_start,failing_program
case_wine_run() {
  local prefix=$work/wine/prefix behaviour=environment runs=1 expected_err=''
  local seen="TMPDIR=(unset)"$'\n'"HOME=$prefix.home"$'\n'"font cache=$prefix.home/fontconfig"$'\n'
  local expected=$seen expected_status=0 captured=(--captured)
  case $1 in
    lost_server | unreachable_server)
      behaviour=lose-once runs=2
      [ "$1" != unreachable_server ] || behaviour=unreachable-once
      expected_err="wine-run: wine did not start program.exe (status 1, nothing of its own written): made again"$'\n' ;;
    silent_start) behaviour=silent-once runs=2 captured=() ;;
    failing_program) behaviour=fail expected='' expected_err="program.exe failed"$'\n' expected_status=3 ;;
  esac
  stand_in_bin "$work/bin" wine:wine64 wine:wineserver
  capture env "PATH=$work/bin:$PATH" "STAND_IN_WINE=$behaviour" \
    "$source_dir/cmake/toolchains/wine-run" x64 "$prefix" ${captured[@]+"${captured[@]}"} program.exe
  expect_status "$expected_status"
  expect_stdout "$expected"
  expect_stderr "$expected_err"
  [ "$(wc -l <"$prefix.runs")" -eq "$runs" ] || fail "the program was run $(wc -l <"$prefix.runs") times, not $runs"
  [ "$1" != silent_start ] || grep -q '^wine did not start program.exe (status 1' "$prefix.log" ||
    fail "the run made again is not in $prefix.log"
  [ "$1" != environment ] || [ -d "$prefix.home/fontconfig" ] || fail "fontconfig's cache folder was not made"
  [ "$1" != environment ] || [ -f "$prefix.run/user/$(id -u)/wine-probe" ] ||
    fail "wine's /run/user/$(id -u) is not the prefix's own, $prefix.run/user/$(id -u)"
}

# wine-run --from TEMPLATE, as a row of the table: a copy of the template
# (a stand-in prefix whose user's folders are links into its home, beside
# a link elsewhere) whose links into the template's home, and only those,
# go into the copy's own; a prefix that exists refused, as is a template
# that is no prefix, each leaving nothing behind.
properties wine_run_from plain params=copy,existing,no_prefix
case_wine_run_from() {
  local original=$work/template prefix=$work/copy users=drive_c/users/tester
  mkdir -p "$original/$users" "$original.home/Documents" || fail "no stand-in prefix"
  echo registry >"$original/system.reg"
  ln -s "$original.home" "$original/$users/Desktop" && ln -s "$original.home/Documents" "$original/$users/Documents" &&
    ln -s ../drive_c "$original/dosdevices-c" && ln -s "$work/elsewhere" "$original/$users/Elsewhere" ||
    fail "no links in the stand-in prefix"
  case $1 in
    existing) mkdir "$prefix" && echo mine >"$prefix/file" ;;
    no_prefix) rm "$original/system.reg" ;;
  esac
  capture "$source_dir/cmake/toolchains/wine-run" x64 "$prefix" --from "$original"
  case $1 in
    copy)
      expect_status 0
      cmp -s "$original/system.reg" "$prefix/system.reg" || fail "the copy has not the template's registry"
      local link expected
      for link in Desktop:"$prefix.home" Documents:"$prefix.home/Documents" Elsewhere:"$work/elsewhere"; do
        expected=${link#*:} link=$prefix/$users/${link%%:*}
        [ "$(readlink "$link")" == "$expected" ] || fail "$link leads to $(readlink "$link"), not $expected"
      done
      [ "$(readlink "$prefix/dosdevices-c")" == ../drive_c ] || fail "the copy's relative link leads to $(readlink "$prefix/dosdevices-c")" ;;
    existing)
      expect_status 2
      expect_stderr "wine-run: $prefix exists: a copy goes into a folder of its own"$'\n'
      [ "$(ls "$prefix")" == file ] && [ "$(cat "$prefix/file")" == mine ] || fail "wine-run changed $prefix" ;;
    no_prefix)
      expect_status 2
      expect_stderr "wine-run: $original is no wine prefix"$'\n'
      [ ! -e "$prefix" ] || fail "wine-run made $prefix of no prefix" ;;
  esac
}

# --- The harness ---------------------------------------------------------------

# A build folder of its own for tests/stand-ins/suite.sh, in $work/build: this
# build's facts, but for the folder.
harness_build() {
  mkdir -p "$work/build/tests"
  { cat "$build_dir/tests/facts.sh"; echo "build_dir='$work/build'"; } >"$work/build/tests/facts.sh"
}

# A case (of tests/stand-ins/suite.sh) leaves the caller's home and temporary
# folder as they were, whether the caller names a temporary folder or not:
# what its tools leave there goes with the case, into its own home and
# temporary folder, in its work folder. rpm keeps its database in that home even where
# the system's rpm would keep it in /var/lib/rpm, as Debian 13's does (its
# settings here a copy of this machine's saying so).
properties harness_home_and_temporary plain
case_harness_home_and_temporary() {
  require_tool rpm
  local caller=$work/caller system_rpm=$work/rpm-settings file found
  mkdir -p "$caller/home" "$caller/tmp" "$system_rpm"
  for file in "$(rpm --eval '%{_rpmconfigdir}')"/*; do ln -s "$file" "$system_rpm/"; done
  rm "$system_rpm/macros"
  sed 's|^%_dbpath[[:space:]].*|%_dbpath /var/lib/rpm|' "$(rpm --eval '%{_rpmconfigdir}')/macros" >"$system_rpm/macros"
  harness_build
  local temporary
  for temporary in "$caller/tmp" ''; do
    context="TMPDIR '${temporary}'"
    local temporary_setting=(-u TMPDIR)
    [ -z "$temporary" ] || temporary_setting=("TMPDIR=$temporary")
    capture env "${temporary_setting[@]}" HOME="$caller/home" RPM_CONFIGDIR="$system_rpm" bash "$stand_ins/suite.sh" --build "$work/build" leaves_files
    expect_status 0
    found=$(sed -n 's/^temporary=//p' "$out")
    [ -n "$found" ] && [ ! -e "$found" ] || fail "the case left its temporary file $found"
    found=$(find "$caller/home" "$caller/tmp" -mindepth 1)
    [ -z "$found" ] || fail "the case wrote into the caller's folders: $found"
    local home
    home=$(sed -n 's/^home=//p' "$out")
    [[ $home == "$work/build/tests/cases/case."*/home ]] && [ ! -e "$home" ] ||
      fail "the case's home was '$home', not one of its own in its work folder, removed with it"
    grep -qx "rpm database=$home/.rpmdb" "$out" ||
      fail "rpm's database is not in the case's home: $(grep '^rpm database=' "$out")"
  done
}

# A case that runs several processes at once may run as many as CTest gives
# it, up to half the machine's cores (8, says a stand-in nproc) and four at
# most (CTest running six tests at once in the row many_jobs; two on a
# machine of two, in small_machine), and so may the builds it starts; any
# other case runs one.
properties harness_jobs plain params=jobs,many_jobs,small_machine,one_job
case_harness_jobs() {
  local expected=3 level=3 case=jobs cores=8
  case $1 in
    many_jobs) level=6 expected=4 ;;
    small_machine) level=2 expected=1 cores=2 ;;
    one_job) expected=1 case=one_job ;;
  esac
  stand_in_bin "$work/bin" build:nproc
  harness_build
  capture env "PATH=$work/bin:$PATH" STAND_IN_CORES=$cores CTEST_PARALLEL_LEVEL=$level \
    bash "$stand_ins/suite.sh" --build "$work/build" "$case"
  expect_status 0
  grep -qx "jobs=$expected builds=$expected" "$out" || fail "the case $(grep '^jobs=' "$out"), expected $expected"
}

# What CTest is given of a case's properties, for each kind of build: its
# limit, its cores (four of the machine's 8, says a stand-in nproc; one of
# a machine's 3), its
# fixtures, its lock, its place among the cases that can start (COST: first
# a case that sets a fixture, then one that takes a lock), and a second test
# against the statically linked program where the build has one; in a cross
# or Windows build every case needs the emulation's fixture.
properties harness_registration plain
case_harness_registration() {
  local registered="registered LABELS=e2e PROCESSORS=4 TIMEOUT=900 FIXTURES_SETUP=thing RESOURCE_LOCK=resource COST=1000000"
  local kind found expected
  stand_in_bin "$work/bin" build:nproc
  for kind in "host" "host static" "cross static" "windows"; do
    context="a $kind build"
    case $kind in
      host) expected="suite.sh.registered $registered" ;;
      "host static") expected="suite.sh.registered $registered"$'\n'"static_suite.sh.registered --static $registered" ;;
      "cross static")
        local emulated="${registered% COST=*} FIXTURES_REQUIRED=emulation COST=1000000"
        expected="suite.sh.registered $emulated"$'\n'"static_suite.sh.registered --static $emulated" ;;
      windows) expected="suite.sh.on_windows on_windows LABELS=e2e RESOURCE_LOCK=resource FIXTURES_REQUIRED=thing,emulation COST=100000" ;;
    esac
    capture env "PATH=$work/bin:$PATH" bash "$stand_ins/suite.sh" --tests $kind
    expect_status 0
    found=$(grep -E '(^|_)suite\.sh\.(registered|on_windows) ' "$out")
    [ "$found" == "$expected" ] || fail "the tests are $(escaped "$found"), expected $(escaped "$expected")"
  done
  context="a host build on a machine of 3 cores"
  capture env "PATH=$work/bin:$PATH" STAND_IN_CORES=3 bash "$stand_ins/suite.sh" --tests host
  expect_status 0
  found=$(grep '^suite\.sh\.registered ' "$out")
  [ "$found" == "suite.sh.registered ${registered/PROCESSORS=4/PROCESSORS=1}" ] ||
    fail "the tests are $(escaped "$found"), expected PROCESSORS=1"
}

# A property no case can have, a misspelt one among them, fails the listing
# of the cases, naming it: it is never taken for no property at all.
properties harness_unknown_property plain params=timout=900,need=release
case_harness_unknown_property() {
  capture env "STAND_IN_PROPERTY=$1" bash "$stand_ins/suite.sh" --tests host
  expect_status 1
  expect_stderr "FAIL: one_job: no such property: $1"$'\n'
}

# Under CTest's own -j, with no CTEST_PARALLEL_LEVEL, a case that runs
# several processes at once runs as many as CTest runs tests at once: with
# the level given in each form CTest takes, as a row of the table below
# (-j 3, -j3, --parallel 3).
properties harness_ctest_jobs plain params=separate,glued,long
case_harness_ctest_jobs() {
  local tests=$work/ctest level
  case $1 in
    separate) level=(-j 3) ;;
    glued) level=(-j3) ;;
    long) level=(--parallel 3) ;;
  esac
  stand_in_bin "$work/bin" build:nproc
  harness_build
  mkdir -p "$tests"
  printf '%s\n' "add_test(jobs bash $stand_ins/suite.sh --build $work/build jobs)" \
    "set_tests_properties(jobs PROPERTIES PROCESSORS 8)" >"$tests/CTestTestfile.cmake"
  capture env -u CTEST_PARALLEL_LEVEL "PATH=$work/bin:$PATH" ctest --test-dir "$tests" "${level[@]}" -V
  expect_status 0
  grep -q ": jobs=3 builds=3\$" "$out" || fail "the case $(grep -o 'jobs=.*' "$out"), expected jobs=3 builds=3"
}

# A run that ignores SIGTERM past its limit is killed 5 s later, with what it
# started, and fails its case by name; its case does not wait for it.
properties harness_hang plain
case_harness_hang() {
  harness_build
  capture bash "$stand_ins/suite.sh" --build "$work/build" hangs
  expect_status 1
  grep -q '^FAIL: the run did not end within 1 s: ' "$err" || fail "the case did not fail for the run's limit"
}

# --- .ci/run and scripts/coverage ---------------------------------------------------

# .ci/run, in a copy whose steps are stand-ins (tests/stand-ins/step): the
# suite runs with a home of its own, then each later step in turn; a file the
# suite leaves in that home, directly in it or deeper, fails the run naming
# it, as a failing suite does, and no later step runs.
properties ci_run plain params=passing,file_in_home,file_deep_in_home,failing_suite
case_ci_run() {
  local suite=pass events=$work/events left=''
  case $1 in
    file_in_home) suite=write:.rpmmacros left=.rpmmacros ;;
    file_deep_in_home) suite=write:.cache/enchant/x left=.cache ;;
    failing_suite) suite=fail ;;
  esac
  sources_copy "$work/tree" .ci/run scripts/debian-root scripts/build-folder CMakePresets.json step:scripts/test step:bench/measure.sh step:.ci/reproducible step:scripts/fresh-debian \
    step:tests/as-releaser
  capture env STAND_IN_EVENTS="$events" STAND_IN_SUITE="$suite" bash "$work/tree/.ci/run"
  local home
  home=$(sed -n '1s/^scripts\/test  *(home \(.*\))$/\1/p' "$events")
  [ -n "$home" ] && [ "$home" != "$HOME" ] || fail "the suite did not run first, with a home of its own: $(head -n 1 "$events")"
  if [ "$1" != passing ]; then
    expect_status 1
    [ "$(wc -l <"$events")" -eq 1 ] || fail "steps ran after the suite failed: $(tail -n +2 "$events")"
    [ -z "$left" ] || grep -qx "$home/$left" "$err" || fail ".ci/run did not name $home/$left"
    rm -rf "$home"
    return 0
  fi
  expect_status 0
  [ ! -e "$home" ] || fail "the suite's home $home was left behind"
  local this other
  this=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  other=$(sed -n '5s/^scripts\/fresh-debian \([a-z]*\) .*/\1/p' "$events")
  [[ " bookworm trixie " == *" $other "* ]] && [ "$other" != "$this" ] ||
    fail "the fresh root is of '$other', not the release this machine does not run"
  local default=$work/tree/build/default
  local expected=("bench/measure.sh $default (home $HOME)"
                  "tests/as-releaser $default bash .ci/reproducible --from-git $default/release (home $HOME)"
                  ".ci/reproducible --from-git $default/release (home $HOME)"
                  "scripts/fresh-debian $other (home $HOME)")
  [ "$(tail -n +2 "$events")" == "$(printf '%s\n' "${expected[@]}")" ] ||
    fail "after the suite, .ci/run ran $(tail -n +2 "$events" | escaped "$(cat)")"
}

# .ci/reproducible --from-git, on a clean clone of a commit, with a stand-in
# reprotest: the release from git, copied whole, is the control that the
# release from the source archive alone is compared with, file by file; a
# signed one is signed again as it was, with the keys of a copy of the
# caller's keyring, whose agent ends with the script, while the caller's
# own agent goes on; the caller's code-signing certificate signs it too.
properties ci_reproducible plain
case_ci_reproducible() {
  local tree=$work/tree release=$work/release events=$work/events keys=$work/keys key
  sources_copy "$tree" .ci/reproducible scripts/release_files.sh cmake
  git -C "$tree" init -q && git -C "$tree" add -A &&
    git -C "$tree" -c user.name=t -c user.email=t@example.invalid commit -q -m sources || fail "no commit of the copy"
  mkdir -p "$release" "$work/archive/queue-selftest-9.8.7"
  echo "the sources" >"$work/archive/queue-selftest-9.8.7/README.md"
  tar -C "$work/archive" -cJf "$release/queue-selftest-9.8.7.tar.xz" queue-selftest-9.8.7
  ends_with_case "$keys"
  key=$(throwaway_key "$keys" releaser) || fail "no key could be made"
  local manifest
  manifest=$(release_manifest 9.8.7)
  GNUPGHOME=$keys gpg --batch --export "$key" >"$release/$(manifest_file key <<<"$manifest")"
  echo "$key" >"$release/$(manifest_file key-fingerprint <<<"$manifest")"
  printf '%s\n' "Types: deb" "URIs: https://example.org/r" >"$release/$(manifest_file apt-source <<<"$manifest")"
  (cd "$release" && sha256sum -- * >"$(manifest_file sums <<<"$manifest")")
  GNUPGHOME=$keys gpg-connect-agent /bye >/dev/null 2>&1 || fail "the caller's agent does not start"
  stand_in_bin "$work/bin" reprotest:reprotest gpgconf:gpgconf
  capture env "PATH=$work/bin:$PATH" STAND_IN_EVENTS="$events" GNUPGHOME="$keys" \
    QUEUE_SELFTEST_CODE_SIGNING_CERT="$work/cs.pem" QUEUE_SELFTEST_CODE_SIGNING_KEY="$work/cs.key" \
    QUEUE_SELFTEST_CODE_SIGNING_PASSPHRASE_FILE="$work/cs.passphrase" QUEUE_SELFTEST_TIMESTAMP_URLS="http://127.0.0.1:9/ https://tsa.example.org/" \
    bash "$tree/.ci/reproducible" --from-git "$release"
  expect_status 0
  local expected=("control: $(cd "$release" && ls | sed 's|^|build/release/|' | paste -s -d ' ')"
                  "pattern: build/release/*")
  [ "$(grep -E '^(control|pattern): ' "$events")" == "$(printf '%s\n' "${expected[@]}")" ] ||
    fail "reprotest was asked to compare $(escaped "$(cat "$events")")"
  grep -q '^source: .*/queue-selftest-9\.8\.7/$' "$events" || fail "reprotest did not build the unpacked source archive"
  local command copy
  command=$(sed -n 's/^command: //p' "$events")
  [[ $command == *"QUEUE_SELFTEST_SIGNING_KEY=$key QUEUE_SELFTEST_ARCHIVE_KEYS=$key QUEUE_SELFTEST_RELEASE_URL=https://example.org/r QUEUE_SELFTEST_CODE_SIGNING_CERT=$work/cs.pem QUEUE_SELFTEST_CODE_SIGNING_KEY=$work/cs.key QUEUE_SELFTEST_CODE_SIGNING_PASSPHRASE_FILE=$work/cs.passphrase QUEUE_SELFTEST_CODE_SIGNING_PKCS11_MODULE='' QUEUE_SELFTEST_TIMESTAMP_URLS=http://127.0.0.1:9/\\ https://tsa.example.org/ scripts/release build/release" ]] ||
    fail "the release is made again with '$command'"
  copy=$(sed -n 's/^GNUPGHOME=\([^ ]*\) .*/\1/p' <<<"$command")
  [ -n "$copy" ] && [ "$copy" != "$keys" ] || fail "the release is signed with the caller's own keyring, $copy"
  [ ! -e "$copy" ] || fail "the copy of the keyring, $copy, is left"
  grep -q '^agent: ' "$events" || fail "the stand-in reprotest started no agent for $copy"
  grep -q "^gpgconf $copy: .*--kill gpg-agent" "$events" || fail "the copy's agent is not ended"
  ! grep "^gpgconf $keys: " "$events" >&2 || fail "the caller's agent is ended"
  GNUPGHOME=$keys gpg-connect-agent --no-autostart /bye >/dev/null 2>&1 || fail "the caller's agent went away"
}

# scripts/coverage counts from nothing: the counts of an earlier run are gone
# before its build and tests run (a stand-in cmake says what it found).
properties coverage_from_nothing plain
case_coverage_from_nothing() {
  local events=$work/events
  sources_copy "$work/tree" scripts/coverage scripts/build-folder CMakePresets.json
  mkdir -p "$work/tree/build/coverage/tests" "$work/tree/build/coverage/base/CMakeFiles"
  touch "$work/tree/build/coverage/base/CMakeFiles/queue.cpp.gcda"
  echo "modules=(base)" >"$work/tree/build/coverage/tests/facts.sh"
  stand_in_bin "$work/bin" build:cmake build:gcovr
  capture env "PATH=$work/bin:$PATH" STAND_IN_EVENTS="$events" "$work/tree/scripts/coverage"
  expect_status 0
  grep -qx "workflow coverage" "$events" || fail "scripts/coverage did not run the coverage workflow"
  ! grep '^counts ' "$events" || fail "scripts/coverage ran with the counts of an earlier run"
  grep -q "^gcovr .*--html-details $work/tree/build/coverage/coverage.html" "$events" || fail "scripts/coverage wrote no report"
}

run_case "$@"
