#include "base/platform.h"

#include <cstdio>

#ifdef _WIN32
#include <io.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#else
#include <unistd.h>

#include <csignal>
#endif

namespace base::platform {
namespace {

int descriptor(standard_stream stream) noexcept {
  return stream == standard_stream::output ? 1 : 2;
}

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

bool write_once(standard_stream stream, std::string_view bytes) noexcept {
  if (bytes.empty()) return true;
#ifdef _WIN32
  // _write counts what it took of our bytes, before text mode adds a CR to each LF.
  if (bytes.size() > INT_MAX) return false;
  const int taken = _write(descriptor(stream), bytes.data(), static_cast<unsigned>(bytes.size()));
  return taken == static_cast<int>(bytes.size());
#else
  const ssize_t taken = ::write(descriptor(stream), bytes.data(), bytes.size());
  return taken == static_cast<ssize_t>(bytes.size());
#endif
}

}  // namespace base::platform
