// The little that differs between the platforms this program runs on: how a
// refused write is kept from ending the process, and how bytes reach the
// standard streams. Everything else goes through the standard libraries.
#pragma once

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

// Hands `bytes` to `stream` in one system write call, so they have reached the
// operating system when it returns. Returns true when the system took every
// byte; false when it refused the write or took fewer bytes than it was given.
// An empty `bytes` makes no call and returns true.
bool write_once(standard_stream stream, std::string_view bytes) noexcept;

}  // namespace base::platform
