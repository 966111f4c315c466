/*
 * Brings a raised error back to a test by copying it to static storage, then jumping into
 * raised_by.
 */
#include "base/testing/raised_by.h"

#include <csetjmp>

namespace base {
namespace {

std::jmp_buf* landing = nullptr;
std::optional<error> raised;

void hand_back(const error& e) noexcept {
  raised = e;
  std::longjmp(*landing, 1);
}

}  // namespace

std::optional<error> raised_by(void (*call)(void* operation), void* operation) {
  std::jmp_buf here;
  std::jmp_buf* const outer = landing;
  const escape_function replaced = install_escape(hand_back);
  landing = &here;
  raised.reset();
  // outer and replaced stay unchanged after setjmp, so their values survive the jump.
  if (setjmp(here) == 0) call(operation);
  landing = outer;
  install_escape(replaced);
  return raised;
}

}  // namespace base
