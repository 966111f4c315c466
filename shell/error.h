// The program's one error type and the two ways the modules raise it.
//
// Every failure in this program is an `error` thrown as a C++ exception. No code
// catches one except the shell's top-level handler, which turns it into the
// escaped-error report on standard error. An error holds its message inline, so
// building and throwing one never asks the heap for memory: the heap-exhaustion
// error must still be reportable when the heap has nothing left to give.
//
// Single-threaded, like the rest of the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shell/fixed_text.h"

namespace shell {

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

// Throws error(kind, message) whose message names a place in the program's
// source: `file`, ":" and the decimal digits of `line`, as raise_check_failure
// builds it.
[[noreturn]] void raise_at(error_kind kind, std::string_view file, std::int32_t line);

// Throws the check-failure error: kind constraint_error, with the message made of
// `file`, then ":" and the decimal digits of `line` when `line` is above 0, then a
// blank and `check`. The message stops at message_capacity characters: the line
// number is added only when ":" and all its digits fit, and the blank and `check`
// only while fewer than message_capacity - 1 characters stand, so that the blank
// always has room for a character after it; `check` is cut where the capacity ends.
[[noreturn]] void raise_check_failure(std::string_view file, std::int32_t line,
                                      std::string_view check);

}  // namespace shell
