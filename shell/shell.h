// The program shell: start-up in a fixed order, the one call of the program's
// work, finalisation, the exit status and the escaped-error report.
//
// Nothing below the shell catches an error. One that escapes reaches run(),
// which finalises (ending an open line of standard output) and then writes, in
// one write straight to standard error:
//   a line end, "raised ", the kind's name, " : " and the message when the
//   message is not empty, a line end.
// A failure to write the report is ignored; the status is 1 all the same.
#pragma once

namespace shell {

inline constexpr int exit_success = 0;
inline constexpr int exit_error = 1;

// Runs the program around `work` and returns the process's exit status:
// exit_success when `work` returns, exit_error after the report of an error that
// escaped start-up, `work` or finalisation. Finalisation runs at most once: an
// error that escapes it is reported like any other, without a second attempt,
// and replaces an error whose report it was preparing. Call it once per process.
int run(void (*work)()) noexcept;

}  // namespace shell
