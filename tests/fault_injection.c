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
 *       the K-th write to descriptor 1 takes one byte fewer than it is given
 *       (nothing of a single byte), as a device that fills up in its middle.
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

/* Refuses a request: tells it on the log (with no help from the heap) and
 * returns null. */
static void* refused(size_t size) {
  if (refusal_log != 0) {
    char line[24];
    size_t at = sizeof line;
    line[--at] = '\n';
    do {
      line[--at] = (char)('0' + size % 10);
      size /= 10;
    } while (size != 0);
    syscall(SYS_write, (int)refusal_log, line + at, sizeof line - at);
  }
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

ssize_t write(int fd, const void* buf, size_t n) {
  static unsigned long refused_write;
  static int stay_refused;
  static unsigned long short_write;
  static int read_settings = 0;
  if (!read_settings) {
    read_settings = 1;
    refused_write = setting("FAULT_REFUSE_WRITE");
    stay_refused = setting("FAULT_WRITES_STAY_REFUSED") != 0;
    short_write = setting("FAULT_SHORT_WRITE");
  }
  if (fd == 1) {
    static unsigned long writes;
    ++writes;
    if (refused_write != 0 &&
        (writes == refused_write || (stay_refused && writes > refused_write))) {
      return errno = ENOSPC, -1;
    }
    if (writes == short_write && n > 0) return syscall(SYS_write, fd, buf, n - 1);
  }
  return syscall(SYS_write, fd, buf, n);
}
