// For tests: the write that write_all (base/platform.h) hands its pieces to,
// and a way to put a test's own in its place. A test can so have the system
// take a write in part, refuse it or be interrupted, and see each piece it was
// handed, on every platform: under wine the C runtime's _write takes a write
// whole or fails it.
//
// Defined by: base/platform.cpp
#pragma once

#include <string_view>

#include "base/platform.h"

namespace base::platform {

// One write as the system makes it, of the start of `bytes` (never empty): how
// many bytes it took, or a negative count, with errno set, when it took none.
using system_write = long long (*)(standard_stream stream, std::string_view bytes) noexcept;

// The operating system's own write: one call of write(2), or of the C
// runtime's _write on Windows, which counts the bytes it took before text
// mode wrote each LF as CR LF.
long long write_to_system(standard_stream stream, std::string_view bytes) noexcept;

// From here on write_all hands every piece to `replacement` in place of the
// system, which write_to_system puts back; returns the write it replaces.
system_write replace_system_write(system_write replacement) noexcept;

}  // namespace base::platform
