// The self-test: one fixed script that drives the queue store and writes, line
// by line, what each step did and what each query should give beside what it
// gave. It reads nothing, so every run writes the same twenty-line transcript.
#pragma once

namespace selftest {

// Runs the script once, writing its transcript to standard output through the
// console module. It handles no errors: one raised by the queue store or the
// console ends the script where it stands, and what was written stays written.
void run();

}  // namespace selftest
