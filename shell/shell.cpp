#include "shell/shell.h"

#include <cstdlib>

#include "base/error.h"
#include "base/fixed_text.h"
#include "base/platform.h"
#include "console/console.h"

namespace shell {
namespace {

bool finalised = false;

void finalise() {
  if (finalised) return;
  finalised = true;
  console::terminate_line();
}

void write_report(const base::error& escaped) noexcept {
  // A line end, "raised ", the kind, " : ", the message, a line end.
  base::fixed_text<1 + 7 + base::kind_name_capacity + 3 + base::error::message_capacity + 1> text;
  text.append("\nraised ");
  text.append(base::kind_name(escaped.kind()));
  if (!escaped.message().empty()) {
    text.append(" : ");
    text.append(escaped.message());
  }
  text.append("\n");
  // Nothing is left to tell a failure to: the status says it.
  static_cast<void>(base::platform::write_all(base::platform::standard_stream::error, text.view()));
}

// Where every raised error ends. An error raised by the finalisation here
// comes back into this function, finds finalisation done, and is the one
// reported; the first is dropped with the frames below it.
[[noreturn]] void escape(const base::error& escaped) noexcept {
  finalise();
  write_report(escaped);
  std::exit(exit_error);
}

}  // namespace

// 1. The error machinery: from here on every error ends in the report, and a
//    refused write comes back as an error instead of a signal.
// 2. The console's start-up: column 1, standard output and error unbuffered.
// 3. The queue store: its state starts null and zero, with no code to run.
// 4. The work, once.
// 5. Finalisation: the console ends an open last line.
int run(void (*work)()) noexcept {
  base::install_escape(escape);
  base::platform::keep_refused_writes_reportable();
  console::start_up();
  work();
  finalise();
  return exit_success;
}

}  // namespace shell
