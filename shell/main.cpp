// queue-selftest: runs the queue store's self-test and writes its transcript.
// The command line and the environment are not read.
#include "selftest/selftest.h"
#include "shell/shell.h"

int main() { return shell::run(selftest::run); }
