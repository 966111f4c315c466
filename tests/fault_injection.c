/* Loaded into the program under test with LD_PRELOAD, this makes the heap or
 * standard output fail at a chosen moment. It is set from the environment:
 *
 *   FAULT_NODE_SIZE=N, FAULT_REFUSE_NODE=K
 *       the K-th request for exactly N bytes (the queue's list node) gets no
 *       block, and from then on no request of any size gets one: the heap has
 *       nothing left to give.
 *   FAULT_REFUSAL_LOG_FD=D
 *       each request the heap refuses is told on descriptor D as a line with its
 *       size, so a test can see what asked for memory after exhaustion.
 *   FAULT_REFUSE_WRITE=K
 *       the K-th write to descriptor 1 fails with ENOSPC, as on a full device.
 *   FAULT_WRITES_STAY_REFUSED=1
 *       with FAULT_REFUSE_WRITE, every later write to descriptor 1 fails too.
 *   FAULT_SHORT_WRITE=K
 *       the K-th write to descriptor 1 hands the system all but the last byte it
 *       is given (nothing of a single byte) and returns what the system took, as
 *       a write cut short by a signal or a device that takes bytes in pieces.
 *   FAULT_INTERRUPT_WRITE=K
 *       the K-th write to descriptor 1 fails with EINTR having taken nothing, as
 *       a write interrupted by a signal before it started.
 *   FAULT_WRITE_LOG_FD=D
 *       each write to descriptor 1 is told on descriptor D as a line with the
 *       count of bytes it was given and what it returned ("46 46", "11 -1").
 *
 * Counting starts at 1; an unset or 0 count injects nothing.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <stddef.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t nmemb, size_t size);
extern void* __libc_realloc(void* ptr, size_t size);

static unsigned long setting(const char* name) {
  const char* text = getenv(name);
  unsigned long value = 0;
  if (text == NULL) return 0;
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10 + (unsigned long)(*text - '0');
  return value;
}

static int heap_exhausted = 0;
static unsigned long refusal_log = 0;

/* Writes `value` in decimal just before `end`; returns where its image starts. */
static char* decimal_before(char* end, long value) {
  unsigned long magnitude = value < 0 ? 0UL - (unsigned long)value : (unsigned long)value;
  do {
    *--end = (char)('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--end = '-';
  return end;
}

/* Tells one line of numbers on descriptor `fd`, with no help from the heap or
 * the wrapped write; `second` is left out when `count` is 1. */
static void tell(unsigned long fd, int count, long first, long second) {
  char line[48];
  char* at = line + sizeof line;
  *--at = '\n';
  if (count == 2) {
    at = decimal_before(at, second);
    *--at = ' ';
  }
  at = decimal_before(at, first);
  syscall(SYS_write, (int)fd, at, (size_t)(line + sizeof line - at));
}

static int refuse_block(size_t size) {
  static unsigned long node_size;
  static unsigned long refused_node;
  static unsigned long nodes;
  static int read_settings = 0;
  if (!read_settings) {
    read_settings = 1;
    node_size = setting("FAULT_NODE_SIZE");
    refused_node = setting("FAULT_REFUSE_NODE");
    refusal_log = setting("FAULT_REFUSAL_LOG_FD");
  }
  if (!heap_exhausted && refused_node != 0 && size == node_size && ++nodes == refused_node) {
    heap_exhausted = 1;
  }
  return heap_exhausted;
}

/* Refuses a request: tells it on the log and returns null. */
static void* refused(size_t size) {
  if (refusal_log != 0) tell(refusal_log, 1, (long)size, 0);
  errno = ENOMEM;
  return NULL;
}

void* malloc(size_t size) {
  if (refuse_block(size)) return refused(size);
  return __libc_malloc(size);
}

void* calloc(size_t nmemb, size_t size) {
  if (heap_exhausted) return refused(nmemb * size);
  return __libc_calloc(nmemb, size);
}

void* realloc(void* ptr, size_t size) {
  if (heap_exhausted) return refused(size);
  return __libc_realloc(ptr, size);
}

/* What the fault settings make of one write to descriptor 1, the `writes`-th. */
static ssize_t faulty_write(unsigned long writes, const void* buf, size_t n) {
  static unsigned long refused_write;
  static int stay_refused;
  static unsigned long short_write;
  static unsigned long interrupted_write;
  static int read_settings = 0;
  if (!read_settings) {
    read_settings = 1;
    refused_write = setting("FAULT_REFUSE_WRITE");
    stay_refused = setting("FAULT_WRITES_STAY_REFUSED") != 0;
    short_write = setting("FAULT_SHORT_WRITE");
    interrupted_write = setting("FAULT_INTERRUPT_WRITE");
  }
  if (refused_write != 0 && (writes == refused_write || (stay_refused && writes > refused_write))) {
    return errno = ENOSPC, -1;
  }
  if (writes == interrupted_write) return errno = EINTR, -1;
  if (writes == short_write && n > 0) return syscall(SYS_write, 1, buf, n - 1);
  return syscall(SYS_write, 1, buf, n);
}

ssize_t write(int fd, const void* buf, size_t n) {
  static unsigned long writes;
  static unsigned long write_log;
  if (fd != 1) return syscall(SYS_write, fd, buf, n);
  if (writes == 0) write_log = setting("FAULT_WRITE_LOG_FD");
  const ssize_t result = faulty_write(++writes, buf, n);
  if (write_log != 0) {
    const int error = errno;
    tell(write_log, 2, (long)n, (long)result);
    errno = error;
  }
  return result;
}
