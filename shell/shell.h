// The program shell: start-up in a fixed order, the one call of the program's
// work, finalisation, the exit status, and the escape that every raised error
// takes.
//
// Nothing in the program catches an error. The shell's escape, installed first
// thing at start-up, receives each one where it is raised: it finalises
// (ending an open line of standard output), writes in one write straight to
// standard error
//   a line end, "raised ", the kind's name, " : " and the message when the
//   message is not empty, a line end,
// and ends the process with exit_error. A failure to write the report is
// ignored; the status is exit_error all the same.
#pragma once

namespace shell {

inline constexpr int exit_success = 0;
inline constexpr int exit_error = 1;

// Runs the program around `work` and returns exit_success when `work` and
// finalisation return. An error raised in start-up, `work` or finalisation
// does not come back here: the escape reports it and ends the process with
// exit_error. Finalisation runs at most once, so an error raised while it
// ends the line for a report is reported in place of the first, without a
// second attempt. Call it once per process.
int run(void (*work)()) noexcept;

}  // namespace shell
