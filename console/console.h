// Console text output: the few operations with which the self-test writes its
// transcript to standard output, and the steps the shell runs around it.
//
// Standard output is unbuffered and stays in the platform's text mode: a line
// end is one LF, which Windows turns into CR LF on its way out. Each operation
// hands its bytes to the system in one write before it returns, so whatever was
// written before an error or a kill is already out. The module remembers the
// column of standard output only to know, at the end of the run, whether the
// last line still needs its line end.
//
// A write that the system takes only in part is handed to it again for the
// rest. Every write the system refuses (it reports a failure, or takes nothing
// of what is left) raises base::error(device_error) with the message
// "console.cpp:" and the line of this module's source that detected it; the
// column moves for the bytes the system took before it refused the rest, and
// not for the refused ones. One thread, one standard output.
#pragma once

#include <cstdint>
#include <string_view>

namespace console {

// Columns of an integer or boolean field. A field is a minimum: an image wider
// than its field is written whole.
using field_width = std::uint8_t;
using number_base = std::uint8_t;

enum class type_set : std::uint8_t { lower_case, upper_case };
using enum type_set;

// 11 columns hold the widest image of a 32-bit value, that of its most negative one.
inline constexpr field_width default_width = 11;
inline constexpr number_base default_base = 10;

// Start-up, run by the shell before any output: the column is 1 and standard
// output and standard error lose their buffers.
void start_up() noexcept;

// End of run: writes one line end when the last thing written was not a line end,
// nothing otherwise. A run that wrote nothing leaves standard output empty.
void terminate_line();

// Writes `text` as it is, with no line end; an LF inside it is an ordinary
// character and does not count as a line end. An empty text writes nothing.
void put(std::string_view text);

// Writes `text`, then one line end, in one write.
void put_line(std::string_view text);

// Writes `count` line ends.
// REQUIRES: count >= 1. A smaller count writes nothing and raises the
// check-failure error with the check text "explicit raise".
void new_line(std::int32_t count = 1);

// Writes `value` right-aligned in a field of `width` columns: a minus sign only
// for negative values, never a plus sign, no leading zeros, blanks on the left.
// REQUIRES: 2 <= base <= 16; digits above 9 are the capital letters A to F.
// Any other base writes nothing and raises the check-failure error with the
// check text "explicit raise".
void put(std::int32_t value, field_width width = default_width, number_base base = default_base);

namespace bool_io {

// Writes "TRUE" or "FALSE" in the letter case `set`, left-aligned in a field of
// `width` columns: blanks follow the word when the field is wider than it.
void put(bool value, field_width width = 0, type_set set = upper_case);

}  // namespace bool_io

}  // namespace console
