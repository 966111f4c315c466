/*
 * Gives the standard streams their process-wide settings and a direct write, in POSIX and Windows
 * forms. The write goes to the descriptor itself, past stdio's buffers, and answers whether the
 * system took as many bytes as it was given.
 */
#include "shell/platform.h"

#include <cstdio>

#ifdef _WIN32
#include <io.h>

#include <climits>
#else
#include <unistd.h>

#include <csignal>
#endif

namespace shell::platform {
namespace {

int descriptor(standard_stream stream) noexcept {
  return stream == standard_stream::output ? 1 : 2;
}

}  // namespace

void keep_refused_writes_reportable() noexcept {
#ifndef _WIN32
  // By default, writing to a pipe with no reader ends the process; ignoring the signal makes the
  // write return -1 instead, which write_once turns into false.
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

void unbuffer_standard_streams() noexcept {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
}

bool write_once(standard_stream stream, std::string_view bytes) noexcept {
  // An empty piece succeeds without reaching the system.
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

}  // namespace shell::platform
