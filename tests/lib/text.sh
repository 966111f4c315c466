# Texts as the cases read and show them: a file read whole, and a text with
# its control characters escaped, or where it first differs from another.
# Sourced by tests/lib.sh.

# shellcheck shell=bash disable=SC2154  # set and read by tests/lib.sh and the facts

# Sets the variable named $1 to the whole content of the file $2 (empty if
# there is none), final line ends included, without a process of its own.
read_whole() {
  local whole_text=
  [ ! -e "$2" ] || IFS= read -r -d '' whole_text <"$2" || true
  printf -v "$1" '%s' "$whole_text"
}

# The text $1 with every control character written as an escape (\r, \n, \t,
# \\, \xNN), so that a CR is as visible as any letter.
escaped() {
  local text=${1//\\/\\\\} character code
  text=${text//$'\r'/\\r}
  text=${text//$'\n'/\\n}
  text=${text//$'\t'/\\t}
  while [[ $text =~ [[:cntrl:]] ]]; do
    character=${BASH_REMATCH[0]}
    printf -v code '\\x%02x' "'$character"
    text=${text//"$character"/$code}
  done
  printf '%s' "$text"
}

# Where the text $2 first differs from the expected $1, escaped: "at offset N
# of M bytes: expected '...', got '...'", a few bytes before it included.
first_difference() {
  local expected=$1 actual=$2 at=0 from
  while [ "$at" -lt "${#expected}" ] && [ "${expected:at:1}" == "${actual:at:1}" ]; do
    at=$((at + 1))
  done
  from=$((at < 10 ? 0 : at - 10))
  printf "at offset %d of %d bytes: expected '%s', got '%s'" "$at" "${#actual}" \
    "$(escaped "${expected:from:40}")" "$(escaped "${actual:from:40}")"
}

# The sh block number $3 of the guide $1's section under the heading $2
# (the whole line: "## Build and run"), which ends at the next heading of
# its level or a higher one.
guide_block() {
  awk -v heading="$2" -v number="$3" 'BEGIN { level = index(heading, " ") - 1 }
    $0 == heading { section = 1; next }
    section && /^#+ / && index($0, " ") - 1 <= level { exit }
    section && /^```sh$/ { block++; inside = block == number; next }
    inside && /^```$/ { exit }
    inside' "$1"
}
