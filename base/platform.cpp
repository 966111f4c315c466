#include "base/platform.h"

#include <cstdio>

#ifdef _WIN32
#include <io.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#else
#include <unistd.h>

#include <cerrno>
#include <csignal>
#endif

namespace base::platform {
namespace {

int descriptor(standard_stream stream) noexcept {
  return stream == standard_stream::output ? 1 : 2;
}

// One system write of the start of `bytes` (not empty): how many bytes the
// system took, or a negative count when it refused the write.
#ifdef _WIN32
long long write_some(int fd, std::string_view bytes) noexcept {
  // _write counts what it took of our bytes, before text mode adds a CR to each LF.
  const std::size_t piece = std::min<std::size_t>(bytes.size(), INT_MAX);
  return _write(fd, bytes.data(), static_cast<unsigned>(piece));
}
#else
long long write_some(int fd, std::string_view bytes) noexcept {
  ssize_t taken = 0;
  do {
    taken = ::write(fd, bytes.data(), bytes.size());
  } while (taken < 0 && errno == EINTR);  // interrupted before it took anything
  return taken;
}
#endif

#ifdef _WIN32
// The C runtime hands a call with a descriptor that is not open (standard
// output closed before the program started) to its invalid-parameter handler,
// whose default ends the process on the spot. This one returns, so the call
// fails with EBADF and the write is refused like any other.
void __cdecl return_from_invalid_parameter(const wchar_t*, const wchar_t*, const wchar_t*,
                                           unsigned int, std::uintptr_t) {}
#endif

}  // namespace

void keep_refused_writes_reportable() noexcept {
#ifdef _WIN32
  _set_invalid_parameter_handler(return_from_invalid_parameter);
#else
  // A pipe whose reader is gone, and a file at the size limit of the process,
  // would each end it with a signal; ignored, the write fails (EPIPE, EFBIG).
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
#endif
}

void unbuffer_standard_streams() noexcept {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
}

std::size_t write_all(standard_stream stream, std::string_view bytes) noexcept {
  std::size_t taken = 0;
  while (taken < bytes.size()) {
    const long long now = write_some(descriptor(stream), bytes.substr(taken));
    if (now <= 0) break;  // a failure, or nothing taken of the rest: refused
    taken += static_cast<std::size_t>(now);
  }
  return taken;
}

}  // namespace base::platform
