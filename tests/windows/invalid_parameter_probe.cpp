// A write to a standard stream that is not open, after the shell's preparation
// for refused writes: the C runtime must let the call fail instead of ending
// the process from its invalid-parameter handler. Ends with status 0 when it
// does, and otherwise says on standard error what went wrong.
#include <io.h>

#include <cstdio>
#include <cstdlib>

#include "base/platform.h"

namespace {

int fail(const char* what) {
  std::fputs(what, stderr);
  std::fputs("\n", stderr);
  return 1;
}

}  // namespace

int main() {
  namespace platform = base::platform;
  const _invalid_parameter_handler default_handler = _get_invalid_parameter_handler();
  platform::keep_refused_writes_reportable();
  const _invalid_parameter_handler installed = _get_invalid_parameter_handler();
  if (installed == nullptr || installed == default_handler) {
    return fail("no invalid-parameter handler of the program's own");
  }

  _close(1);
  if (platform::write_all(platform::standard_stream::output, "x") != 0) {
    return fail("a write to a closed standard output succeeded");
  }
  // Whichever way this C runtime refused that write, the handler itself returns.
  installed(nullptr, nullptr, nullptr, 0, 0);
  return 0;
}
