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
std::size_t write_all(standard_stream stream, std::string_view bytes) noexcept;

// One write as the system makes it, of the start of `bytes` (never empty): how
// many bytes it took, or a negative count, with errno set, when it took none.
using system_write = long long (*)(standard_stream stream, std::string_view bytes) noexcept;

// The operating system's own write: one call of write(2), or of the C
// runtime's _write on Windows, which counts the bytes it took before text
// mode wrote each LF as CR LF.
long long write_to_system(standard_stream stream, std::string_view bytes) noexcept;

// For tests: from here on write_all hands every piece to `replacement` in
// place of the system, which write_to_system puts back; returns the write it
// replaces. A test can so have the system take a write in part, refuse it or
// be interrupted, and see each piece it was handed, on every platform: under
// wine the C runtime's _write takes a write whole or fails it.
system_write replace_system_write(system_write replacement) noexcept;

}  // namespace base::platform
