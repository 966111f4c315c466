#include "shell/shell.h"

#include "console/console.h"
#include "shell/error.h"
#include "shell/fixed_text.h"
#include "shell/platform.h"

namespace shell {
namespace {

bool finalised = false;

void finalise() {
  if (finalised) return;
  finalised = true;
  console::terminate_line();
}

// Finalises ahead of the report of `escaped` and returns the error to report:
// `escaped`, or the one that escaped finalisation instead.
error finalise_for_report(const error& escaped) noexcept {
  try {
    finalise();
    return escaped;
  } catch (const error& late) {
    return late;
  }
}

int report(const error& escaped) noexcept {
  const error reported = finalise_for_report(escaped);
  // A line end, "raised ", the kind, " : ", the message, a line end.
  fixed_text<1 + 7 + kind_name_capacity + 3 + error::message_capacity + 1> text;
  text.append("\nraised ");
  text.append(kind_name(reported.kind()));
  if (!reported.message().empty()) {
    text.append(" : ");
    text.append(reported.message());
  }
  text.append("\n");
  // Nothing is left to tell a failure to: the status says it.
  static_cast<void>(platform::write_once(platform::standard_stream::error, text.view()));
  return exit_error;
}

}  // namespace

// 1. The error machinery: from here on every error ends in the report, and a
//    refused write comes back as an error instead of a signal.
// 2. The console's start-up: column 1, standard output and error unbuffered.
// 3. The queue store: its state starts null and zero, with no code to run.
// 4. The work, once.
// 5. Finalisation: the console ends an open last line.
int run(void (*work)()) noexcept {
  platform::keep_refused_writes_reportable();
  try {
    console::start_up();
    work();
    finalise();
    return exit_success;
  } catch (const error& escaped) {
    return report(escaped);
  }
}

}  // namespace shell
