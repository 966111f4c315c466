#include "base/testing/capture_file.h"

#include <unistd.h>

#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <cstdlib>
#include <string>
#endif

namespace base {

int open_capture_file() noexcept {
#ifdef _WIN32
  // msvcrt's tmpfile names its files by a count of its own, which two test
  // programs running at once can share (under wine, one then reads what the
  // other truncated): the name here holds the process's id and a count.
  static int made = 0;
  const char* folder = std::getenv("TEMP");
  const std::string name = std::string(folder != nullptr ? folder : ".") + "\\capture-" +
                           std::to_string(::getpid()) + "-" + std::to_string(++made);
  return ::_open(name.c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_TEMPORARY, 0600);
#else
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return -1;
  const int descriptor = ::dup(::fileno(file));
  std::fclose(file);
  return descriptor;
#endif
}

}  // namespace base
