/*
 * Builds the text of an error and hands the error to one installed function. Both raising helpers
 * compose their message through place, in a buffer on the stack, and end in raise_error, which
 * aborts if the escape is null or returns. The escape is a plain static pointer, so it has to be
 * installed before the first raise for that error to be reported.
 */
#include "base/error.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <limits>

namespace base {
namespace {

using message_text = fixed_text<error::message_capacity>;

escape_function installed_escape = nullptr;

// The file name, then ":" and the line when the line is above 0 and fits whole.
message_text place(std::string_view file, std::int32_t line) noexcept {
  message_text message;
  message.append(file);
  if (line > 0) {
    // Widest case, 2147483647: digits10 is 9, so 1 + 9 + 1 = 11 characters hold the colon and all
    // 10 digits.
    std::array<char, 1 + std::numeric_limits<std::int32_t>::digits10 + 1> number{':'};
    const char* end = std::to_chars(number.data() + 1, number.data() + number.size(), line).ptr;
    const std::string_view colon_and_digits(number.data(),
                                            static_cast<std::size_t>(end - number.data()));
    // append alone would cut the number to a wrong one: with 198 characters standing, ":43" needs
    // 3 and only 2 are left.
    if (colon_and_digits.size() <= message.room()) message.append(colon_and_digits);
  }
  return message;
}

}  // namespace

std::string_view kind_name(error_kind kind) noexcept {
  switch (kind) {
    case error_kind::constraint_error:
      return "CONSTRAINT_ERROR";
    case error_kind::storage_error:
      return "STORAGE_ERROR";
    case error_kind::device_error:
      return "CONSOLE.DEVICE_ERROR";
  }
  return "UNKNOWN_ERROR";  // not reached: the switch names every kind
}

escape_function install_escape(escape_function escape) noexcept {
  const escape_function replaced = installed_escape;
  installed_escape = escape;
  return replaced;
}

void raise_error(const error& raised) noexcept {
  if (installed_escape != nullptr) installed_escape(raised);
  std::abort();
}

void raise_at(error_kind kind, std::string_view file, std::int32_t line) noexcept {
  raise_error(error(kind, place(file, line).view()));
}

void raise_check_failure(std::string_view file, std::int32_t line,
                         std::string_view check) noexcept {
  message_text message = place(file, line);
  if (message.room() > 1) {
    message.append(" ");
    message.append(check);
  }
  raise_error(error(error_kind::constraint_error, message.view()));
}

}  // namespace base
