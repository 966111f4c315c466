/* Runs a program with its standard output on a pipe that refuses its first
 * write:
 *
 *   reader-gone  the read end is closed, so the write fails with EPIPE (and
 *                raises SIGPIPE unless the program ignores it). SIGPIPE is put
 *                back to its default action first, so the program under test
 *                has to ignore it itself.
 *   full         the pipe is non-blocking and already full, and its read end
 *                stays open (in the program, unread), so the write fails with
 *                EAGAIN: a write the system would block is refused, not waited
 *                for.
 *
 * usage: with_pipe reader-gone|full PROGRAM [ARGUMENT...]   (PROGRAM is looked up on PATH)
 */
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

/* Writes into the non-blocking pipe end `fd` until it takes no more. */
static int fill(int fd) {
  static const char filler[4096] = {0};
  for (;;) {
    if (write(fd, filler, sizeof filler) < 0) return errno == EAGAIN ? 0 : -1;
  }
}

int main(int argc, char** argv) {
  const int reader_gone = argc >= 3 && strcmp(argv[1], "reader-gone") == 0;
  const int full = argc >= 3 && strcmp(argv[1], "full") == 0;
  if (!reader_gone && !full) {
    fputs("usage: with_pipe reader-gone|full PROGRAM [ARGUMENT...]\n", stderr);
    return 2;
  }
  int ends[2];
  if (pipe(ends) != 0) return perror("pipe"), 2;
  if (reader_gone) close(ends[0]);
  if (full && (fcntl(ends[1], F_SETFL, O_NONBLOCK) != 0 || fill(ends[1]) != 0)) {
    return perror("cannot fill the pipe"), 2;
  }
  if (dup2(ends[1], 1) != 1) return perror("dup2"), 2;
  close(ends[1]);

  signal(SIGPIPE, SIG_DFL);
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  sigprocmask(SIG_UNBLOCK, &pipe_signal, NULL);

  execvp(argv[2], argv + 2);
  perror("execvp");
  return 2;
}
