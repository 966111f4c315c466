// The little that differs between the platforms this program runs on: how a
// refused write is kept from ending the process, and how bytes reach the
// standard streams. Everything else goes through the standard libraries.
#pragma once

#include <cstddef>
#include <string_view>

namespace base::platform {

enum class standard_stream { output, error };

// Makes a write that the system refuses come back as a failed call instead of
// ending the process before any report could be written: on POSIX a write to a
// pipe whose reader is gone would raise SIGPIPE, and one past the file-size
// limit of the process would raise SIGXFSZ; on Windows the C runtime would
// end the process from its invalid-parameter handler on a write to a standard
// stream that is not open.
void keep_refused_writes_reportable() noexcept;

// Takes away the stream library's buffers of standard output and standard error,
// leaving both in the mode the platform opened them in (text mode on Windows).
void unbuffer_standard_streams() noexcept;

// Hands `bytes` to `stream` and returns how many of them the system took: all
// of them, so that they have reached the operating system, unless it refused
// the write. The system may take a write in part (a signal, a stop, a tracer,
// a device that takes bytes in pieces): the rest is handed to it again until
// it is all taken, and a call interrupted before it took anything (EINTR) is
// made again. The write is refused when the system reports any other failure
// (EAGAIN included) or takes nothing of a non-empty rest; the count then says
// how many bytes it took before. An empty `bytes` makes no call and returns 0.
// (Tests can put their own write in the system's place: base/testing/system_write.h.)
std::size_t write_all(standard_stream stream, std::string_view bytes) noexcept;

}  // namespace base::platform
