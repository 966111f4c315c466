# The transcript's shape, as tests/expected/writes.txt states it beside the
# transcript: the bytes of each of the program's writes to standard output,
# in order (write_lengths), and the writes of each line, a line's lengths
# separated by blanks (line_writes). Sourced by the scripts that check the
# program's writes.

# shellcheck shell=bash disable=SC2034  # for the scripts that source this

mapfile -t line_writes < <(grep -v '^#' "$(dirname "${BASH_SOURCE[0]}")/../expected/writes.txt")
read -r -a write_lengths <<<"${line_writes[*]}"
