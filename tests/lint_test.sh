#!/usr/bin/env bash
# Format, static analysis, warnings and the modules' floors over every source
# file of the project, on the ordinary build's compile commands.
# usage: see lib.sh
# shellcheck source=tests/lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=tests/lib/program.sh
source "$lib/program.sh"
# shellcheck source=tests/lib/signing.sh
source "$lib/signing.sh"
suite_label=lint
default_on=host

# Every C and C++ source file, as paths below the source folder: every one but
# the build folders' and version control's.
sources() {
  (cd "$source_dir" && find . \( -path ./build -o -path ./.git \) -prune -o \
    \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -type f -print | sed 's|^\./||' | sort)
}

properties clang_format plain
case_clang_format() {
  require_tool clang-format
  local files
  mapfile -t files < <(sources)
  (cd "$source_dir" && clang-format --dry-run -Werror "${files[@]}") || fail "sources not formatted as .clang-format says"
}

# Every file the Linux build compiles (the Windows-only probe needs the Windows
# headers and is left to the format check), on the case's cores. A file whose check
# passed before is checked again only when something it may depend on has
# changed since: its own text or compile command, any header of the project,
# the .clang-tidy or clang-tidy itself. What passed is kept in the build
# folder, one stamp per file. The first pass takes about a minute on two cores.
properties clang_tidy plain cores timeout=900
case_clang_tidy() {
  require_tool run-clang-tidy
  require_tool clang-tidy
  local stamps=$build_dir/clang-tidy-passed common file key stamp
  local -a files=() changed=() keys=()
  mkdir -p "$stamps"
  common=$( (clang-tidy --version; cat "$source_dir/.clang-tidy";
             cd "$source_dir" && sources | grep '\.h$' | xargs cat) | sha256sum)
  mapfile -t files < <(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$build_dir/compile_commands.json")
  [ ${#files[@]} -gt 0 ] || fail "no compiled files in $build_dir/compile_commands.json"
  for file in "${files[@]}"; do
    key=$( (echo "$common"; grep -F -B 3 "\"file\": \"$file\"" "$build_dir/compile_commands.json";
            cat "$file") | sha256sum | cut -c1-64)
    stamp=$stamps/$(sha256sum <<<"$file" | cut -c1-16)
    if [ "$(cat "$stamp" 2>/dev/null)" != "$key" ]; then
      changed+=("$file")
      keys+=("$stamp $key")
    fi
  done
  echo "clang-tidy: ${#changed[@]} of ${#files[@]} files changed since their last pass"
  [ ${#changed[@]} -gt 0 ] || return 0
  # The files are given as patterns that match each path alone. The build's
  # link-time optimisation flags are GCC's; clang has no use for them.
  local patterns=()
  for file in "${changed[@]}"; do patterns+=("^$(sed 's/[][\.*^$+?(){}|]/\\&/g' <<<"$file")\$"); done
  run-clang-tidy -quiet -p "$build_dir" -j "$jobs" \
    -extra-arg=-Wno-ignored-optimization-argument "${patterns[@]}" >"$work/log" 2>&1 ||
    { grep -E 'warning:|error:' "$work/log" >&2; fail "clang-tidy found faults"; }
  local entry
  for entry in "${keys[@]}"; do echo "${entry#* }" >"${entry%% *}"; done
}

# Every shell script of the project (the .sh files, and the files whose first
# line starts a shell), with the files they source: the cases' facts among
# them, as this build wrote them.
properties shellcheck plain
case_shellcheck() {
  require_tool shellcheck
  local files
  mapfile -t files < <(cd "$source_dir" && find . \( -path ./build -o -path ./.git \) -prune -o \
    -type f -print | sort | while read -r file; do
      case $file in
        *.sh) echo "$file" ;;
        *) head -n 1 "$file" | grep -Eq '^#!(/usr)?/bin/(env )?(ba)?sh' && echo "$file" ;;
      esac
    done)
  [ ${#files[@]} -gt 0 ] || fail "no shell scripts found"
  (cd "$source_dir" && shellcheck -x -P "$build_dir" -S warning "${files[@]}") || fail "shellcheck finds faults"
  echo "shellcheck: ${#files[@]} scripts"
}

# Every branch is followed, where cppcheck can be told so (2.11 and later
# follow only some unless told, and say so as a finding). A finding the code
# means to have is suppressed where it is, with the reason beside it.
properties cppcheck plain cores
case_cppcheck() {
  require_tool cppcheck
  local depth=()
  cppcheck --help | grep -q -- '--check-level=' && depth=(--check-level=exhaustive)
  cppcheck --project="$build_dir/compile_commands.json" --enable=warning,style,performance,portability \
    --library=googletest --library=posix --std=c++20 --suppress=missingIncludeSystem \
    --inline-suppr ${depth[@]+"${depth[@]}"} --error-exitcode=1 -q -j "$jobs" || fail "cppcheck found faults"
}

# The modules are floors, and a module's files include only headers of the
# modules its folder's targets link, directly or through another module (the
# build works them out: module_uses in facts.sh), which are below it in the
# one list of modules. Test-only code, in a module's testing/ folder, is
# included by tests alone: a product file may include a testing header only
# where the header names that file as the one that defines it ("Defined by:").
properties layers plain
case_layers() {
  local faults=(${module_faults[@]+"${module_faults[@]/%/, above its floor}"})
  local module file place included used defined_by
  for module in "${modules[@]}"; do
    while IFS=: read -r file place included; do
      used=${included%%/*}
      [[ " $module ${module_uses[$module]} " == *" $used "* ]] ||
        faults+=("$file:$place includes $included, of a module $module does not use")
      [[ $included == */testing/* ]] || continue
      [[ $file == */testing/* || $file == *_test.cpp ]] && continue
      defined_by=$(sed -n 's|^// Defined by: ||p' "$source_dir/$included" 2>/dev/null)
      [ "$defined_by" == "$file" ] ||
        faults+=("$file:$place includes the test-only $included")
    done < <(cd "$source_dir" && grep -rn -o '^#include "[^"]*"' "$module" |
      sed -E 's/^([^:]*):([0-9]+):#include "(.*)"$/\1:\2:\3/')
  done
  [ ${#faults[@]} -eq 0 ] || fail "the floors are crossed:$(printf '\n  %s' "${faults[@]}")"
}

# The README shows the transcript as the program writes it: the block under
# "What it writes" is the hand-written transcript, line for line, blanks at
# the ends of lines included.
case_readme_transcript() {
  local shown expected
  shown=$(awk '/^## What it writes$/ { section = 1 }
    section && /^```$/ { if (inside) exit; inside = 1; next }
    inside' "$source_dir/README.md")
  read_whole expected "$transcript"
  [ "$shown"$'\n' == "$expected" ] ||
    fail "README.md's transcript differs from the hand-written one $(first_difference "$expected" "$shown"$'\n')"
}

# The README names its files by `<version>`, as its table of minimums
# (scripts/minimums writes it) does by the project's own version: no other
# line names a version of the release by hand, which a new version would
# leave behind.
case_readme_versions() {
  local found
  found=$(grep -n -E 'queue-selftest[-_][0-9]+\.[0-9]+' "$source_dir/README.md" | grep -v -F "| \`queue-selftest" ||
    true)
  [ -z "$found" ] || fail "README.md names a version by hand: $found"
  found=$(grep -c -F "| \`queue-selftest-$version-" "$source_dir/README.md")
  [ "$found" -gt 0 ] || fail "README.md's table of minimums is not of version $version"
}

# Every file compiled for the project carries the project's warnings, as
# errors where the build asks for them; and there every program and module
# the build links is linked with the linker's warnings as errors too (of
# this build's own targets: not the other compilers' builds inside it, nor
# CMake's own checks).
properties warnings plain
case_warnings() {
  local flag required=(-Wall -Wextra -Wpedantic -Wconversion -Wshadow)
  [ "$werror" != ON ] || required+=(-Werror)
  for flag in "${required[@]}"; do expect_compiled_with "$flag"; done
  [ "$werror" == ON ] || return 0
  local links without
  links=$(link_commands)
  [ -n "$links" ] || fail "no link commands in $build_dir"
  without=$(grep -v -e '-Wl,--fatal-warnings' <<<"$links" | cut -f 1 | paste -s -d ' ')
  [ -z "$without" ] || fail "linked without the linker's --fatal-warnings: $without"
}

# The build's links, a line each: what it links, a tab, the command's flags.
# Ninja's are its edges of a linker's rule (not an archive's, which nothing
# links), make's its link.txt files (not an archive's, which has no -o).
link_commands() {
  if [ -f "$build_dir/build.ninja" ]; then
    awk '/^build / {
           rule = ""; flags = ""
           for (i = 2; i <= NF; i++) if ($i ~ /:$/) { rule = $(i + 1); break }
           link = rule ~ /_LINKER__/ && rule !~ /STATIC_LIBRARY_LINKER__/
           next
         }
         link && /^  LINK_FLAGS = / { flags = $0 }
         link && /^  TARGET_FILE = / { print $3 "\t" flags }' "$build_dir/build.ninja"
    return
  fi
  local link
  find "$build_dir" \( -path "$build_dir/compiler-*" -o -name '_CMake*' \) -prune -o -name link.txt -print |
    while read -r link; do
      grep -q -- ' -o ' "$link" || continue
      printf '%s\t%s\n' "${link#"$build_dir"/}" "$(paste -s -d ' ' "$link")"
    done
}

# The guides' commands for a developer run as written, in a copy of the
# sources with no build in it: the README's build and run writes the
# transcript, and HACKING.md's inner loop, from the dev workflow to its
# narrower commands, passes (on the case's cores, which a stand-in nproc
# says). Every preset a guide names is one CMake knows.
properties guide_commands plain cores timeout=1800
case_guide_commands() {
  local copy=$work/sources guide preset kind
  for guide in README.md HACKING.md; do
    while read -r kind preset; do
      (cd "$source_dir" && cmake --list-presets="$kind" 2>/dev/null) | grep -qx "  \"$preset\"" ||
        fail "$guide names the $kind preset $preset, which CMakePresets.json has not"
    done < <(grep -o -E '(cmake --workflow|ctest) --preset [a-z]+' "$source_dir/$guide" |
      sed -E 's/^cmake --workflow --preset/workflow/; s/^ctest --preset/test/' | sort -u)
  done
  sources_copy "$copy"
  stand_in_bin "$work/bin" build:nproc
  local run=(env -C "$copy" "PATH=$work/bin:$PATH" "STAND_IN_CORES=$jobs" bash -e -o pipefail)
  run_limit=1700 capture "${run[@]}" -c "$(guide_block "$source_dir/README.md" "## Build and run" 1)"
  context="README.md's build and run"
  expect_status 0
  local text
  read_whole text "$out"
  [[ $text == *"$expected_transcript" ]] || fail "the program did not write the transcript last: $(tail -n 3 "$out")"
  context="HACKING.md's inner loop"
  run_limit=1700 capture "${run[@]}" -c "$(guide_block "$source_dir/HACKING.md" "## The inner loop" 1; guide_block "$source_dir/HACKING.md" "## The inner loop" 2)"
  expect_status 0
}

# RELEASING.md's commands run as they stand, a line at a time, by a
# releaser with a keyring of their own (its passphrase typed by the stand-in
# pinentry): the key's commands make the key, whose fingerprint is then
# FINGERPRINT, and its signing subkey; the commands of making a release
# clone the sources (a git repository of a copy of them) into a folder of
# their own and run there scripts/test, .ci/reproducible and a
# scripts/release that builds nothing but checks the key and URL as the
# release does (stand-ins); the commands of the key's life, in that folder,
# 400 days after (libfaketime), extend the key, its signing subkey with it,
# make its successor (NEXT) and
# release with both, then with the successor alone; each release signed by
# the key and with the keys the guide says.
properties releasing_commands plain
case_releasing_commands() {
  local tree=$work/sources keyring=$work/keys events=$work/events made making life line key next first primary signing
  sources_copy "$tree" scripts/signing.sh scripts/repositories.sh step:scripts/test step:.ci/reproducible release:scripts/release
  git -C "$tree" init -q && git -C "$tree" add -A &&
    git -C "$tree" -c user.name=t -c user.email=t@example.invalid commit -q -m sources || fail "no commit of the copy"
  ends_with_case "$keyring"
  throwaway_keyring "$keyring" "the releaser's own" || fail "no keyring could be made"
  made=$(guide_block "$source_dir/RELEASING.md" "## The key" 1)
  making=$(guide_block "$source_dir/RELEASING.md" "## Making one" 1)
  life=$(guide_block "$source_dir/RELEASING.md" "### Its life: extended, then replaced" 1)
  [ -n "$made" ] && [ -n "$making" ] && [ -n "$life" ] ||
    fail "RELEASING.md has no commands of making the key, making a release and the key's life"
  mkdir "$work/releaser"
  while IFS= read -r line; do
    releasing "$work/releaser" "$line"
    [ -n "${key-}" ] || key=$(GNUPGHOME=$keyring gpg --batch --with-colons --list-secret-keys | awk -F: '$1 == "fpr" { print $10; exit }')
  done <<<"$made"
  [ -n "${key-}" ] || fail "the key's commands made no key"
  first=$(key_ends "$key")
  releasing "$work/releaser" "$making"
  local clone=$work/releaser/queue-selftest-release
  releasing_clock=(faketime -f +400d)
  while IFS= read -r line; do
    releasing "$clone" "$line"
    [ -n "${next-}" ] || next=$(GNUPGHOME=$keyring gpg --batch --with-colons --list-secret-keys |
      awk -F: '$1 == "sec" { primary = 1 } $1 == "fpr" && primary { primary = 0; print $10 }' | sed -n 2p)
  done <<<"$life"
  [ -n "${next-}" ] || fail "the key's commands made no successor"
  # (The primary and its signing subkey each end later by the time passed.)
  local was_primary was_signing
  read -r was_primary was_signing <<<"$first"
  read -r primary signing <<<"$(key_ends "$key")"
  [ "$primary" -ge $((was_primary + 400 * 86400)) ] && [ "$signing" -ge $((was_signing + 400 * 86400)) ] ||
    fail "the key's life took its primary's and signing subkey's ends from $(dates_of $first) to $(dates_of $primary $signing)"
  echo "the key's ends, primary and signing subkey: $(dates_of $first), extended to $(dates_of $primary $signing)"
  local expected=("$clone/scripts/test  (home $HOME)" "$clone/.ci/reproducible  (home $HOME)"
    "scripts/release ../release in $clone: signed by $key, the keys $key, for https://example.org/queue-selftest"
    "scripts/release ../release in $clone: signed by $key, the keys $key $next, for https://example.org/queue-selftest"
    "scripts/release ../release in $clone: signed by $next, the keys $next, for https://example.org/queue-selftest")
  [ "$(sed "s|^scripts/test |$clone/scripts/test |; s|^\.ci/reproducible |$clone/.ci/reproducible |" "$events")" == \
    "$(printf '%s\n' "${expected[@]}")" ] || fail "the releaser's commands ran $(cat "$events")"
}

# key_ends KEY: when the primary key KEY of the keyring $keyring ends, and
# when its last signing subkey does, in seconds since 1970.
key_ends() {
  GNUPGHOME=$keyring gpg --batch --with-colons --list-keys -- "$1" 2>/dev/null |
    awk -F: '$1 == "pub" { primary = $7 } $1 == "sub" && $12 ~ /s/ && $7 > signing { signing = $7 } END { print primary, signing }'
}
dates_of() { local time; for time; do date -u -d "@$time" +%F; done | paste -s -d ' '; }

# Runs the releaser's commands $2 in the folder $1, with the placeholders
# in place (SOURCES, COMMIT, URL, and FINGERPRINT and NEXT where the keys are
# made), the keyring $keyring, and the stand-ins' events in $events; on a
# terminal of their own (script), as gpg, asked for a key, wants one; at
# the time libfaketime's releasing_clock gives, where it is set.
releasing_clock=()
releasing() {
  local commands
  commands=$(sed -e "s|\bSOURCES\b|$tree|g; s|\bCOMMIT\b|$(git -C "$tree" rev-parse HEAD)|g" \
    -e "s|\bURL\b|https://example.org/queue-selftest|g; s|\bFINGERPRINT\b|${key-FINGERPRINT}|g; s|\bNEXT\b|${next-NEXT}|g" <<<"$2")
  echo "$commands" >"$work/commands"
  (cd "$1" && GNUPGHOME=$keyring STAND_IN_EVENTS=$events STAND_IN_SUITE=pass run_limit=300 \
    limited "${releasing_clock[@]}" script -q -e -c "bash -e -o pipefail $(printf '%q' "$work/commands")" /dev/null) >"$work/releasing.log" 2>&1 </dev/null ||
    { cat "$work/releasing.log" >&2; fail "RELEASING.md's commands fail: $commands"; }
}

run_case "$@"
