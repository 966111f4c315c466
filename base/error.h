// The program's one error type, and the escape that every raised error takes.
//
// No code of this program catches an error: each one ends the program through
// the escaped-error report. So raising does not throw. It hands the error to
// the escape, a function that never returns, which the layer on top installs
// at start-up (the shell's finalises, writes the report and ends the process
// with status 1). Nothing is unwound on the way and nothing is taken from the
// heap: an error holds its message inline, so the heap-exhaustion error is
// raised and reported even when the heap has nothing left to give.
//
// Single-threaded, like the rest of the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/fixed_text.h"

namespace base {

// What went wrong. Each kind has a fixed name that the report writes.
enum class error_kind : std::uint8_t {
  constraint_error,  // a failed check, raised through raise_check_failure
  storage_error,     // the heap refused a block, raised by heap_allocate
  device_error,      // the system refused a write to standard output
};

// The name the report writes for `kind`: "CONSTRAINT_ERROR", "STORAGE_ERROR" or
// "CONSOLE.DEVICE_ERROR" (declared for the console output module, hence qualified).
std::string_view kind_name(error_kind kind) noexcept;

// No kind's name is longer than this.
inline constexpr std::size_t kind_name_capacity = 20;

class error {
 public:
  // The longest message an error holds.
  static constexpr std::size_t message_capacity = 200;

  // A message longer than message_capacity keeps its first message_capacity
  // characters; the rest is dropped.
  error(error_kind kind, std::string_view message) noexcept : kind_(kind) {
    message_.append(message);
  }

  [[nodiscard]] error_kind kind() const noexcept { return kind_; }
  [[nodiscard]] std::string_view message() const noexcept { return message_.view(); }

 private:
  error_kind kind_;
  fixed_text<message_capacity> message_;
};

// The function that every raised error is handed to. It must not return.
using escape_function = void (*)(const error& raised) noexcept;

// Makes `escape` the function that raise_error hands each error to, and returns
// the one it replaces (null before the first installation).
escape_function install_escape(escape_function escape) noexcept;

// Hands `raised` to the installed escape. Never returns: with no escape
// installed, or one that returns against its contract, it aborts the process,
// as nothing is left to report the error.
[[noreturn]] void raise_error(const error& raised) noexcept;

// The name of the source file at `path` without its folders: what a message
// names as the place of an error, from __FILE__. Every supported compiler
// gives that macro; not every one gives the name alone.
constexpr std::string_view source_file_name(std::string_view path) noexcept {
  const std::size_t folder_end = path.find_last_of("/\\");
  return folder_end == std::string_view::npos ? path : path.substr(folder_end + 1);
}

// Raises error(kind, message) whose message names a place in the program's
// source: `file`, ":" and the decimal digits of `line`, as raise_check_failure
// builds it.
[[noreturn]] void raise_at(error_kind kind, std::string_view file, std::int32_t line) noexcept;

// Raises the check-failure error: kind constraint_error, with the message made
// of `file`, then ":" and the decimal digits of `line` when `line` is above 0,
// then a blank and `check`. The message stops at message_capacity characters:
// the line number is added only when ":" and all its digits fit, and the blank
// and `check` only while fewer than message_capacity - 1 characters stand, so
// that the blank always has room for a character after it; `check` is cut
// where the capacity ends.
[[noreturn]] void raise_check_failure(std::string_view file, std::int32_t line,
                                      std::string_view check) noexcept;

}  // namespace base
