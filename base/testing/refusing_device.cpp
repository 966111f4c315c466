/*
 * Makes a descriptor for writing that the caller has to close, or returns -1 when the system call
 * fails.
 */
#include "base/testing/refusing_device.h"

#include <fcntl.h>
#include <unistd.h>

#ifdef _WIN32
#include <io.h>
#endif

namespace base {

int open_refusing_device() noexcept {
#ifdef _WIN32
  int ends[2] = {-1, -1};
  if (::_pipe(ends, 256, _O_TEXT) != 0) return -1;
  ::close(ends[0]);
  return ends[1];
#else
  return ::open("/dev/full", O_WRONLY);
#endif
}

}  // namespace base
