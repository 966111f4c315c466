# Format, static analysis and warnings over every source file of the project.
# usage: lint_test.sh CASE SOURCE_DIR BUILD_DIR [WERROR]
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
# headers and is left to the format check).
case_clang_tidy() {
  require_tool run-clang-tidy
  require_tool clang-tidy
  # The build's link-time optimisation flags are GCC's; clang has no use for them.
  run-clang-tidy -quiet -p "$build" -j "$(nproc)" \
    -extra-arg=-Wno-ignored-optimization-argument >"$work/log" 2>&1 ||
    { grep -E 'warning:|error:' "$work/log" >&2; fail "clang-tidy found faults"; }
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
