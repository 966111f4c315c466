// For the tests: a device that refuses every write, to put on a standard stream.
#pragma once

namespace base {

// Opens a descriptor on which every write fails: /dev/full, or on Windows a
// pipe whose reading end is closed (in text mode, as a standard stream is).
// Returns -1 when it cannot be made.
int open_refusing_device() noexcept;

}  // namespace base
