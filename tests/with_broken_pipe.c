/* Runs a program with its standard output on a pipe whose read end is already
 * closed, so that its first write there is refused (EPIPE, and SIGPIPE unless the
 * program ignores it). SIGPIPE is put back to its default action first, so the
 * program under test has to ignore it itself.
 *
 * usage: with_broken_pipe PROGRAM [ARGUMENT...]   (PROGRAM is looked up on PATH)
 */
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) {
    fputs("usage: with_broken_pipe PROGRAM [ARGUMENT...]\n", stderr);
    return 2;
  }
  int ends[2];
  if (pipe(ends) != 0) return perror("pipe"), 2;
  close(ends[0]);
  if (dup2(ends[1], 1) != 1) return perror("dup2"), 2;
  close(ends[1]);

  signal(SIGPIPE, SIG_DFL);
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  sigprocmask(SIG_UNBLOCK, &pipe_signal, NULL);

  execvp(argv[1], argv + 1);
  perror("execvp");
  return 2;
}
