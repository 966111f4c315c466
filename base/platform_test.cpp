/*
 * Tests write_all against a scripted system, so that partial writes, refusals and interruptions
 * happen on demand. The fixture puts scripted_write in place around each test; script loads the
 * replies and clears the records, and each call then uses up one reply and notes the piece and
 * stream it was handed. This state is static because the replacement is a plain function pointer,
 * with no object to carry it.
 */
#include "base/platform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/testing/system_write.h"

namespace base::platform {
namespace {

// What the system does with one piece: takes `result` bytes of it, or, when
// `result` is negative, fails with errno `error`.
struct reply {
  long long result;
  int error = 0;
};

// The system of a test: it answers each piece with the next reply of its
// script, and keeps what it was handed.
class WriteAll : public ::testing::Test {
 protected:
  void SetUp() override { replaced_ = replace_system_write(scripted_write); }
  // The replacement holds for the whole process, so it is undone here, which also runs after a
  // failed expectation.
  void TearDown() override { replace_system_write(replaced_); }

  // Call it before each write_all: the rows share this state, and an old next_ would start the new
  // script in its middle.
  static void script(std::vector<reply> replies) {
    replies_ = std::move(replies);
    next_ = 0;
    pieces_.clear();
    streams_.clear();
  }

  static std::vector<std::string> pieces_;
  static std::vector<standard_stream> streams_;

 private:
  static long long scripted_write(standard_stream stream, std::string_view bytes) noexcept {
    pieces_.emplace_back(bytes);
    streams_.push_back(stream);
    if (next_ == replies_.size()) {
      ADD_FAILURE() << "a write the script has no reply for";
      // EIO makes write_all stop; an EINTR left from an earlier reply would make it call again
      // without end.
      errno = EIO;
      return -1;
    }
    const reply r = replies_[next_++];
    if (r.result < 0) errno = r.error;
    return r.result;
  }

  static std::vector<reply> replies_;
  static std::size_t next_;
  system_write replaced_ = nullptr;
};

std::vector<std::string> WriteAll::pieces_;
std::vector<standard_stream> WriteAll::streams_;
std::vector<reply> WriteAll::replies_;
std::size_t WriteAll::next_ = 0;

TEST_F(WriteAll, HandsTheRestAgainUntilTheSystemTookItOrRefusedIt) {
  struct row {
    const char* name;
    std::string_view bytes;
    std::vector<reply> replies;
    std::vector<std::string> pieces;
    std::size_t taken;
  };
  // In "taken in pieces" the replies 2, 3 and 1 move the start to 2, 5 and 6, so the pieces begin
  // at 0, 2 and 5.
  const row rows[] = {
      {"taken whole", "abcdef", {{6}}, {"abcdef"}, 6},
      {"taken in pieces", "abcdef", {{2}, {3}, {1}}, {"abcdef", "cdef", "f"}, 6},
      {"a byte at a time", "abc", {{1}, {1}, {1}}, {"abc", "bc", "c"}, 3},
      {"refused at once", "abcdef", {{-1, EPIPE}}, {"abcdef"}, 0},
      {"taken in part, the rest refused", "abcdef", {{4}, {-1, ENOSPC}}, {"abcdef", "ef"}, 4},
      {"taken in part, then nothing", "abcdef", {{4}, {0}}, {"abcdef", "ef"}, 4},
      {"nothing taken at all", "abcdef", {{0}}, {"abcdef"}, 0},
      {"would block: refused, not waited for", "abc", {{-1, EAGAIN}}, {"abc"}, 0},
      {"interrupted, then taken", "abcdef", {{-1, EINTR}, {6}}, {"abcdef", "abcdef"}, 6},
      {"interrupted after a part",
       "abcdef",
       {{2}, {-1, EINTR}, {-1, EINTR}, {4}},
       {"abcdef", "cdef", "cdef", "cdef"},
       6},
      {"interrupted, then refused", "abc", {{-1, EINTR}, {-1, EBADF}}, {"abc", "abc"}, 0},
      // The errno the interruption left says nothing about the call after it.
      {"interrupted, then nothing taken", "abc", {{-1, EINTR}, {0}}, {"abc", "abc"}, 0},
      {"nothing to write: no call", "", {}, {}, 0},
  };
  for (const standard_stream stream : {standard_stream::output, standard_stream::error}) {
    for (const row& r : rows) {
      SCOPED_TRACE(std::string(r.name) +
                   (stream == standard_stream::output ? " on stdout" : " on stderr"));
      script(r.replies);
      EXPECT_EQ(write_all(stream, r.bytes), r.taken);
      // Replies left unused show here too, as fewer pieces than expected.
      EXPECT_EQ(pieces_, r.pieces);
      EXPECT_EQ(streams_, std::vector<standard_stream>(r.pieces.size(), stream));
    }
  }
}

TEST(ReplaceSystemWrite, ReturnsTheWriteItReplaces) {
  // Without captures the lambda converts to the function pointer type; it is only compared here,
  // never called.
  constexpr system_write other = [](standard_stream, std::string_view) noexcept -> long long {
    return -1;
  };
  const system_write before = replace_system_write(other);
  EXPECT_EQ(before, write_to_system);
  EXPECT_EQ(replace_system_write(before), other);
}

}  // namespace
}  // namespace base::platform
