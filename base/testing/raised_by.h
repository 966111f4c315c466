// For the modules' tests: runs an operation with an escape that hands the error
// it raises back to the test, so that one test can raise many errors and look
// at what each operation left behind.
//
// The escape jumps straight back into raised_by (std::longjmp), leaving the
// frames between behind as the program's own escape leaves them for good. That
// is sound only where none of those frames holds an object with a destructor
// to run: true of the program's modules, whose locals are plain values, and to
// be kept true of the operations a test hands in.
#pragma once

#include <memory>
#include <optional>
#include <type_traits>

#include "base/error.h"

namespace base {

// Runs `call(operation)` and returns the error it raised, or nothing when it
// returned. The escape that was installed before is installed again afterwards.
std::optional<error> raised_by(void (*call)(void* operation), void* operation);

template <typename Operation>
std::optional<error> raised_by(Operation&& operation) {
  using held = std::remove_reference_t<Operation>;
  return raised_by([](void* op) { (*static_cast<held*>(op))(); },
                   const_cast<void*>(static_cast<const void*>(std::addressof(operation))));
}

}  // namespace base
