#!/usr/bin/env bash
# Format, static analysis and warnings over every source file of the project.
# usage: lint_test.sh CASE SOURCE_DIR BUILD_DIR [WERROR]
# shellcheck source=tests/lib.sh
source "$(dirname "$0")/lib.sh"

# Every C and C++ source file, as paths below the source folder.
sources() {
  (cd "$source" && find base ourqueue console selftest shell bench tests \
    -name '*.cpp' -o -name '*.h' -o -name '*.c' | sort)
}

case_clang_format() {
  require_tool clang-format
  local files
  mapfile -t files < <(sources)
  (cd "$source" && clang-format --dry-run -Werror "${files[@]}") || fail "sources not formatted as .clang-format says"
}

# Every file the Linux build compiles (the Windows-only probe needs the Windows
# headers and is left to the format check), on all cores. A file whose check
# passed before is checked again only when something it may depend on has
# changed since: its own text or compile command, any header of the project,
# the .clang-tidy or clang-tidy itself. What passed is kept in the build
# folder, one stamp per file.
case_clang_tidy() {
  require_tool run-clang-tidy
  require_tool clang-tidy
  local stamps=$build/clang-tidy-passed common file key stamp
  local -a files=() changed=() keys=()
  mkdir -p "$stamps"
  common=$( (clang-tidy --version; cat "$source/.clang-tidy";
             cd "$source" && sources | grep '\.h$' | xargs cat) | sha256sum)
  mapfile -t files < <(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$build/compile_commands.json")
  [ ${#files[@]} -gt 0 ] || fail "no compiled files in $build/compile_commands.json"
  for file in "${files[@]}"; do
    key=$( (echo "$common"; grep -F -B 3 "\"file\": \"$file\"" "$build/compile_commands.json";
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
  run-clang-tidy -quiet -p "$build" -j "$(nproc)" \
    -extra-arg=-Wno-ignored-optimization-argument "${patterns[@]}" >"$work/log" 2>&1 ||
    { grep -E 'warning:|error:' "$work/log" >&2; fail "clang-tidy found faults"; }
  local entry
  for entry in "${keys[@]}"; do echo "${entry#* }" >"${entry%% *}"; done
}

# Every shell script of the project (the .sh files, and the files whose first
# line starts a shell), with the files they source.
case_shellcheck() {
  require_tool shellcheck
  local files
  mapfile -t files < <(cd "$source" && find . \( -path ./build -o -path ./.git \) -prune -o \
    -type f -print | sort | while read -r file; do
      case $file in
        *.sh) echo "$file" ;;
        *) head -n 1 "$file" | grep -Eq '^#!(/usr)?/bin/(env )?(ba)?sh' && echo "$file" ;;
      esac
    done)
  [ ${#files[@]} -gt 0 ] || fail "no shell scripts found"
  (cd "$source" && shellcheck -x -S warning "${files[@]}") || fail "shellcheck finds faults"
  echo "shellcheck: ${#files[@]} scripts"
}

case_cppcheck() {
  require_tool cppcheck
  cppcheck --project="$build/compile_commands.json" --enable=warning,style,performance,portability \
    --library=googletest --library=posix --std=c++20 --suppress=missingIncludeSystem \
    --error-exitcode=1 -q -j "$(nproc)" || fail "cppcheck found faults"
}

# The folders are floors, and no file includes one from a floor above its own:
# base at the bottom, then ourqueue and console (which know nothing of each
# other), then selftest, then shell on top.
case_layers() {
  local -A may_include=(
    [base]="base"
    [ourqueue]="base ourqueue"
    [console]="base console"
    [selftest]="base ourqueue console selftest"
    [shell]="base ourqueue console selftest shell"
  )
  local folder place included faults=()
  for folder in "${!may_include[@]}"; do
    while read -r place included; do
      [[ " ${may_include[$folder]} " == *" ${included%%/*} "* ]] || faults+=("$place includes $included")
    done < <(cd "$source" && grep -Hn -o '^#include "[^"]*"' "$folder"/* |
      sed -E 's/^([^:]*:[0-9]+):#include "(.*)"$/\1 \2/')
  done
  [ ${#faults[@]} -eq 0 ] || fail "includes from a higher floor: ${faults[*]}"
}

# Every file compiled for the project carries the project's warnings, as
# errors where the build asks for them.
case_warnings() {
  local werror=$1 flag commands
  commands=$(grep '"command":' "$build/compile_commands.json") || fail "no compile commands"
  local required=(-Wall -Wextra -Wpedantic -Wconversion -Wshadow)
  [ "$werror" != ON ] || required+=(-Werror)
  for flag in "${required[@]}"; do
    if grep -v -- " $flag " <<<"$commands" >"$work/without"; then
      fail "compiled without $flag: $(sed -n 's/.* -c \([^ "]*\).*/\1/p' "$work/without" | tr '\n' ' ')"
    fi
  done
}

case=$1 source=$2 build=$3
shift 3
run_case "$case" "$@"
