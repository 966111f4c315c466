// For the tests: a file to put on a standard stream and read back.
#pragma once

namespace base {

// Opens a new temporary file for reading and writing, in binary mode, that is
// this process's alone and goes away when its last descriptor closes.
// Returns -1 when it cannot be made.
int open_capture_file() noexcept;

}  // namespace base
