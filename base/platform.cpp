#include "base/platform.h"

#include <cerrno>
#include <cstdio>

// The seam that lets tests stand in for the system's write, defined here.
#include "base/testing/system_write.h"

#ifdef _WIN32
#include <io.h>

#include <algorithm>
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

namespace {
// Where write_all sends its pieces: the system, unless a test put its own
// write in place.
system_write current_write = write_to_system;
}  // namespace

system_write replace_system_write(system_write replacement) noexcept {
  const system_write replaced = current_write;
  current_write = replacement;
  return replaced;
}

#ifdef _WIN32
long long write_to_system(standard_stream stream, std::string_view bytes) noexcept {
  // _write takes an unsigned count and returns an int: at most INT_MAX a call.
  const std::size_t piece = std::min<std::size_t>(bytes.size(), INT_MAX);
  return _write(descriptor(stream), bytes.data(), static_cast<unsigned>(piece));
}
#else
long long write_to_system(standard_stream stream, std::string_view bytes) noexcept {
  return ::write(descriptor(stream), bytes.data(), bytes.size());
}
#endif

std::size_t write_all(standard_stream stream, std::string_view bytes) noexcept {
  std::size_t taken = 0;
  while (taken < bytes.size()) {
    // (Not substr, whose check for a start past the end would bring the C++
    // runtime's exceptions into the statically linked program.)
    const long long now = current_write(stream, {bytes.data() + taken, bytes.size() - taken});
    if (now > 0) {
      taken += static_cast<std::size_t>(now);
    } else if (now == 0 || errno != EINTR) {
      break;  // nothing taken of the rest, or a failure: refused
    }
    // Otherwise interrupted before it took anything: made again.
  }
  return taken;
}

}  // namespace base::platform
