#include "console/console.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <limits>

#include "base/error.h"
#include "base/fixed_text.h"
#include "base/platform.h"

namespace console {
namespace {

using base::platform::standard_stream;

// Room for the widest thing one operation builds: an integer or boolean in the
// widest field (the field is at most 255 columns and every image is narrower),
// or a text with its line end. Longer texts go straight from the caller's bytes.
constexpr std::size_t operation_capacity = 256;
using operation_text = base::fixed_text<operation_capacity>;

constexpr char line_end = '\n';

// The place that this module's errors name: "console.cpp", then the line.
constexpr std::string_view source_name = base::source_file_name(__FILE__);

// `operation_capacity` copies of `c`: as many line ends as one write of
// new_line carries, as many blanks as the widest field needs.
constexpr std::array<char, operation_capacity> all(char c) {
  std::array<char, operation_capacity> chars{};
  chars.fill(c);
  return chars;
}
constexpr auto line_ends = all(line_end);
constexpr auto blanks = all(' ');

// Column of standard output at which the next character goes; 1 after a line end.
std::int32_t col = 1;

// The column after `count` more characters on the line. It stops at the largest
// count it can hold: past that, all that matters is that it is not 1.
std::int32_t advanced(std::int32_t column, std::size_t count) noexcept {
  constexpr std::int32_t last = std::numeric_limits<std::int32_t>::max();
  const auto room = static_cast<std::size_t>(last - column);
  return count >= room ? last : column + static_cast<std::int32_t>(count);
}

// The one path by which bytes reach standard output, and so the one place that
// moves the column: it moves for the bytes the system took, and only for them.
// The last `closing` of `bytes` are line ends the operation writes; once the
// system has taken one of them, the line is ended.
void emit(std::string_view bytes, std::size_t closing = 0) {
  const std::size_t taken = base::platform::write_all(standard_stream::output, bytes);
  col = taken > bytes.size() - closing ? 1 : advanced(col, taken);
  if (taken != bytes.size()) {
    base::raise_at(base::error_kind::device_error, source_name, __LINE__);
  }
}

}  // namespace

void start_up() noexcept {
  col = 1;
  base::platform::unbuffer_standard_streams();
}

void terminate_line() {
  if (col != 1) emit({line_ends.data(), 1}, 1);
}

void put(std::string_view text) { emit(text); }

void put_line(std::string_view text) {
  if (text.size() < operation_capacity) {
    operation_text line;
    line.append(text);
    line.append(1, line_end);
    emit(line.view(), 1);
  } else {
    emit(text);
    emit({line_ends.data(), 1}, 1);
  }
}

void new_line(std::int32_t count) {
  if (count < 1) base::raise_check_failure(source_name, __LINE__, "explicit raise");
  // More line ends than one write carries go out in several full writes.
  for (auto left = static_cast<std::size_t>(count); left > 0;) {
    const std::size_t now = std::min(left, line_ends.size());
    emit({line_ends.data(), now}, now);
    left -= now;
  }
}

void put(std::int32_t value, field_width width, number_base base) {
  if (base < 2 || base > 16) base::raise_check_failure(source_name, __LINE__, "explicit raise");
  constexpr std::string_view digits = "0123456789ABCDEF";

  // The field, built from its last digit backwards at the end of a buffer that
  // holds the widest field (255 columns) and the widest image (a sign and 32
  // binary digits) alike.
  std::array<char, operation_capacity> field;
  static_assert(operation_capacity >= std::numeric_limits<field_width>::max() &&
                operation_capacity >= 1 + std::numeric_limits<std::uint32_t>::digits);
  char* const end = field.data() + field.size();
  char* first = end;
  // The magnitude as unsigned, so that the most negative value has one too.
  std::uint32_t magnitude =
      value < 0 ? 0U - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  do {
    *--first = digits[magnitude % base];
    magnitude /= base;
  } while (magnitude != 0);
  if (value < 0) *--first = '-';

  const auto shown = static_cast<std::size_t>(end - first);
  if (width > shown) {
    first -= width - shown;
    std::memcpy(first, blanks.data(), width - shown);
  }
  emit({first, static_cast<std::size_t>(end - first)});
}

namespace bool_io {

void put(bool value, field_width width, type_set set) {
  // (Views of the words, whose lengths are known when compiled: a choice
  // between pointers would leave their lengths to strlen.)
  using namespace std::string_view_literals;
  const std::string_view word =
      set == upper_case ? (value ? "TRUE"sv : "FALSE"sv) : (value ? "true"sv : "false"sv);
  operation_text field;
  field.append(word);
  if (width > word.size()) field.append(width - word.size(), ' ');
  emit(field.view());
}

}  // namespace bool_io

}  // namespace console
