#include "console/console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/platform.h"
#include "base/testing/capture_file.h"
#include "base/testing/raised_by.h"
#include "base/testing/refusing_device.h"
#include "base/testing/system_write.h"
#include "console/console_source.h"

namespace console {
namespace {

// Shows `bytes` as a string literal would, so that line ends can be seen.
std::string literal(std::string_view bytes) {
  std::string text = "\"";
  for (const char c : bytes) {
    if (c == '\n') {
      text += "\\n";
    } else if (c == '"' || c == '\\') {
      text += '\\';
      text += c;
    } else if (c >= ' ' && c <= '~') {
      text += c;
    } else {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X",
                    static_cast<unsigned>(static_cast<unsigned char>(c)));
      text += code;
    }
  }
  return text + "\"";
}

// An error no test expected ends the test program, after it has been shown.
[[noreturn]] void unexpected_error(const base::error& e) noexcept {
  ADD_FAILURE() << "unexpected error " << base::kind_name(e.kind()) << " : " << e.message();
  std::abort();
}

// Standard output goes to a temporary file for the length of each test; the
// test can make the device refuse writes, or close standard output. Every
// write reaches the system through the test's own write, which passes it on:
// it lets a test have the system take no more than so many bytes in all, and
// see the size of each write. Output that runs away is refused once 16 MiB
// have been taken, far more than any test writes, and so ends in an
// unexpected error instead of a full disk.
//
// On Windows the file is in binary mode (base::open_capture_file), so the
// bytes read back are the console's own: what text mode makes of a line end
// is the C runtime's, which the program's own tests check.
class Console : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_escape_ = base::install_escape(unexpected_error);
    base::platform::keep_refused_writes_reportable();
    previous_write_ = base::platform::replace_system_write(passed_on);
    room_ = runaway;
    recording_ = false;

    std::fflush(stdout);
    saved_ = ::dup(1);
    capture_ = base::open_capture_file();
    ASSERT_NE(capture_, -1);
    accept_writes();
    start_up();
  }

  void TearDown() override {
    ::dup2(saved_, 1);
    ::close(saved_);
    ::close(capture_);
    base::platform::replace_system_write(previous_write_);
    base::install_escape(previous_escape_);
  }

  void accept_writes() const { ASSERT_NE(::dup2(capture_, 1), -1); }

  // Puts on standard output a device that refuses every write.
  static void refuse_writes() {
    const int refusing = base::open_refusing_device();
    const bool bound = refusing >= 0 && ::dup2(refusing, 1) != -1;
    if (refusing >= 0) ::close(refusing);
    ASSERT_TRUE(bound) << "cannot put a device that refuses writes on standard output";
  }

  static void close_output() { ::close(1); }

  // Has the system take `bytes` more only, so that a write reaching past that
  // point is taken in part and its rest refused, until the limit is lifted.
  static void limit_output(std::size_t bytes) { room_ = bytes; }
  static void lift_output_limit() { room_ = runaway; }

  // The sizes of the writes `operation` hands to the system.
  [[nodiscard]] std::vector<std::size_t> write_sizes_of(void (*operation)()) const {
    sizes_.clear();
    recording_ = true;
    operation();
    recording_ = false;
    static_cast<void>(take_output());
    return sizes_;
  }

  // Everything written since the last take, which starts the file afresh.
  [[nodiscard]] std::string take_output() const {
    std::string bytes;
    char chunk[4096];
    EXPECT_EQ(::lseek(capture_, 0, SEEK_SET), 0);
    for (;;) {
      const auto got = ::read(capture_, chunk, sizeof chunk);
      if (got <= 0) break;
      bytes.append(chunk, static_cast<std::size_t>(got));
    }
    EXPECT_EQ(::ftruncate(capture_, 0), 0);
    EXPECT_EQ(::lseek(capture_, 0, SEEK_SET), 0);
    return bytes;
  }

  // Whether everything written since the last take is `expected`. When not, the
  // message gives both lengths and the bytes around the first difference: the
  // whole of a long output would hide it.
  [[nodiscard]] ::testing::AssertionResult output_is(std::string_view expected) const {
    const std::string output = take_output();
    if (output == expected) return ::testing::AssertionSuccess();
    const auto at = static_cast<std::size_t>(
        std::mismatch(output.begin(), output.end(), expected.begin(), expected.end()).first -
        output.begin());
    const std::size_t from = at > 24 ? at - 24 : 0;
    const auto around = [&](std::string_view bytes) { return literal(bytes.substr(from, 48)); };
    return ::testing::AssertionFailure()
           << "output of " << output.size() << " bytes, expected " << expected.size()
           << "; they differ from byte " << at << " on:\n  output   " << around(output)
           << "\n  expected " << around(expected);
  }

 private:
  static constexpr std::size_t runaway = std::size_t{16} << 20;

  // The system's write, given no more than the room left; with none left,
  // it refuses the write as a full device would.
  static long long passed_on(base::platform::standard_stream stream,
                             std::string_view bytes) noexcept {
    if (recording_) sizes_.push_back(bytes.size());
    if (room_ == 0) {
      errno = ENOSPC;
      return -1;
    }
    const long long taken =
        base::platform::write_to_system(stream, bytes.substr(0, std::min(bytes.size(), room_)));
    if (taken > 0) room_ -= static_cast<std::size_t>(taken);
    return taken;
  }

  static std::size_t room_;
  static bool recording_;
  static std::vector<std::size_t> sizes_;

  base::escape_function previous_escape_ = nullptr;
  base::platform::system_write previous_write_ = nullptr;
  int saved_ = -1;
  int capture_ = -1;
};

std::size_t Console::room_ = Console::runaway;
bool Console::recording_ = false;
std::vector<std::size_t> Console::sizes_;

// The error `operation` raises; fails the test when it raises none.
base::error error_of(const std::function<void()>& operation) {
  if (std::optional<base::error> raised = base::raised_by(operation)) return *raised;
  ADD_FAILURE() << "no error raised";
  return {base::error_kind::constraint_error, "none"};
}

// "console.cpp:" and the number of the one line of console.cpp that holds
// `code`: the place an error raised there names.
std::string place_of(std::string_view code) {
  int line = 1;
  int found_at = 0;
  int found = 0;
  for (std::size_t start = 0; start < console_source.size(); ++line) {
    const std::size_t end = std::min(console_source.find('\n', start), console_source.size());
    if (console_source.substr(start, end - start).find(code) != std::string_view::npos) {
      found_at = line;
      ++found;
    }
    start = end + 1;
  }
  EXPECT_EQ(found, 1) << "lines of console.cpp that hold " << code;
  return "console.cpp:" + std::to_string(found_at);
}

// The line at which the module detects a refused write.
constexpr std::string_view refusal_check = "raise_at(base::error_kind::device_error";
// The lines of the two checks whose failure is an explicit raise.
constexpr std::string_view count_check = "if (count < 1) base::raise_check_failure(";
constexpr std::string_view base_check = "if (base < 2 || base > 16) base::raise_check_failure(";

void expect_device_error(const std::function<void()>& operation) {
  const base::error e = error_of(operation);
  EXPECT_EQ(e.kind(), base::error_kind::device_error);
  EXPECT_EQ(e.message(), place_of(refusal_check));
}

void expect_explicit_raise(const std::function<void()>& operation, std::string_view check) {
  const base::error e = error_of(operation);
  EXPECT_EQ(e.kind(), base::error_kind::constraint_error);
  EXPECT_EQ(e.message(), place_of(check) + " explicit raise");
}

TEST_F(Console, IntegersMatchPrintfInEveryWidth) {
  constexpr std::int32_t min = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t max = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t values[] = {min, min + 1, -1000000000, -999999999, -100,    -36, -10,
                                     -9,  -1,      0,           1,          9,       10,  99,
                                     100, 12345,   999999999,   1000000000, max - 1, max};
  for (const std::int32_t value : values) {
    SCOPED_TRACE(value);
    std::string expected;
    for (int width = 0; width <= 255; ++width) {
      char image[300];
      const int length = std::snprintf(image, sizeof image, "%*d", width, value);
      expected.append(image, static_cast<std::size_t>(length));
      put(value, static_cast<field_width>(width), default_base);
    }
    EXPECT_TRUE(output_is(expected));
  }
}

TEST_F(Console, IntegerFieldIsAMinimum) {
  struct row {
    std::int32_t value;
    field_width width;
    number_base base;
    std::string_view image;
  };
  constexpr row rows[] = {
      {0, default_width, default_base, "          0"},
      {20, default_width, default_base, "         20"},
      {std::numeric_limits<std::int32_t>::min(), default_width, default_base, "-2147483648"},
      {std::numeric_limits<std::int32_t>::min(), 0, default_base, "-2147483648"},
      {std::numeric_limits<std::int32_t>::max(), default_width, default_base, " 2147483647"},
      {-36, 4, default_base, " -36"},
      {12345, 4, default_base, "12345"},
      {-5, 0, default_base, "-5"},
      {7, 0, default_base, "7"},
      {255, 4, 16, "  FF"},
      {-5, 0, 2, "-101"},
      {std::numeric_limits<std::int32_t>::min(), 0, 16, "-80000000"},
      {std::numeric_limits<std::int32_t>::min(), 0, 2, "-10000000000000000000000000000000"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.image);
    put(r.value, r.width, r.base);
    EXPECT_TRUE(output_is(r.image));
  }
}

TEST_F(Console, IntegerInAnUnknownBaseIsAnExplicitRaise) {
  for (const number_base base :
       {number_base{0}, number_base{1}, number_base{17}, number_base{255}}) {
    SCOPED_TRACE(static_cast<int>(base));
    expect_explicit_raise([base] { put(10, 0, base); }, base_check);
    EXPECT_TRUE(output_is(""));
  }
}

TEST_F(Console, BooleansAreWordsLeftAlignedInTheirField) {
  struct row {
    bool value;
    field_width width;
    type_set set;
    std::string_view image;
  };
  constexpr row rows[] = {
      {true, 0, upper_case, "TRUE"},    {false, 0, upper_case, "FALSE"},
      {true, 0, lower_case, "true"},    {false, 0, lower_case, "false"},
      {true, 7, upper_case, "TRUE   "}, {false, 6, lower_case, "false "},
      {true, 4, upper_case, "TRUE"},    {false, 3, upper_case, "FALSE"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.image);
    bool_io::put(r.value, r.width, r.set);
    EXPECT_TRUE(output_is(r.image));
  }
  bool_io::put(true, 255, upper_case);
  EXPECT_TRUE(output_is("TRUE" + std::string(251, ' ')));
}

// What a run leaves on standard output once the end-of-run step has looked at
// the column; a second end-of-run step finds the line ended and adds nothing.
TEST_F(Console, EndOfRunEndsOnlyAnOpenLine) {
  const std::string long_text(300, 'x');
  // Texts about as long as the room one write of a line is built in.
  const std::string text_255(255, 'a');
  const std::string text_256(256, 'b');
  const std::string text_257(257, 'c');
  struct row {
    const char* name;
    std::function<void()> operations;
    std::string expected;
  };
  const row rows[] = {
      {"nothing written", [] {}, ""},
      {"empty text", [] { put(""); }, ""},
      {"text", [] { put("abc"); }, "abc\n"},
      {"line", [] { put_line("abc"); }, "abc\n"},
      {"empty line", [] { put_line(""); }, "\n"},
      {"line end", [] { new_line(1); }, "\n"},
      {"three line ends", [] { new_line(3); }, "\n\n\n"},
      {"more line ends than one write holds", [] { new_line(600); }, std::string(600, '\n')},
      {"LF inside a text", [] { put("a\n"); }, "a\n\n"},
      {"integer", [] { put(5); }, "          5\n"},
      {"boolean", [] { bool_io::put(false); }, "FALSE\n"},
      {"text, then line end",
       [] {
         put("abc");
         new_line(1);
       },
       "abc\n"},
      {"line, then empty text",
       [] {
         put_line("x");
         put("");
       },
       "x\n"},
      {"text after a line",
       [] {
         put_line("x");
         put("y");
       },
       "x\ny\n"},
      {"long text and line",
       [&] {
         put(long_text);
         put_line(long_text);
       },
       long_text + long_text + "\n"},
      {"line of 255 characters", [&] { put_line(text_255); }, text_255 + "\n"},
      {"line of 256 characters", [&] { put_line(text_256); }, text_256 + "\n"},
      {"line of 257 characters", [&] { put_line(text_257); }, text_257 + "\n"},
      {"line of 256 characters, then text",
       [&] {
         put_line(text_256);
         put("y");
       },
       text_256 + "\ny\n"},
      {"text, then start-up, which starts at column 1",
       [] {
         put("abc");
         start_up();
       },
       "abc"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    start_up();
    r.operations();
    terminate_line();
    terminate_line();
    EXPECT_TRUE(output_is(r.expected));
  }
}

// The column stops at the largest count it holds, and never comes back to 1
// on its own: a line of 2^31 characters still gets its line end at the end of
// the run. The system takes the long line's pieces here without writing them.
TEST_F(Console, ALineLongerThanTheColumnCountsIsStillEnded) {
  constexpr base::platform::system_write swallowed = [](base::platform::standard_stream,
                                                        std::string_view bytes) noexcept {
    return static_cast<long long>(bytes.size());
  };
  const std::string mebibyte(std::size_t{1} << 20, 'x');
  const base::platform::system_write passing = base::platform::replace_system_write(swallowed);
  for (int i = 0; i < 2048; ++i) put(mebibyte);
  base::platform::replace_system_write(passing);
  terminate_line();
  EXPECT_TRUE(output_is("\n"));
}

TEST_F(Console, NewLineBelowOneWritesNothingAndRaises) {
  put("ab");
  for (const std::int32_t count : {0, -1, std::numeric_limits<std::int32_t>::min()}) {
    SCOPED_TRACE(count);
    expect_explicit_raise([count] { new_line(count); }, count_check);
  }
  terminate_line();
  EXPECT_TRUE(output_is("ab\n"));
}

TEST_F(Console, EveryRefusedWriteIsADeviceError) {
  struct row {
    const char* name;
    void (*operation)();
  };
  constexpr row rows[] = {
      {"text", [] { put("x"); }},
      {"line", [] { put_line("x"); }},
      {"empty line", [] { put_line(""); }},
      {"line end", [] { new_line(1); }},
      {"integer", [] { put(1); }},
      {"boolean", [] { bool_io::put(true); }},
      {"end of an open line", [] { terminate_line(); }},
  };
  put("open");  // so that the end-of-run step has a line end to write
  for (const bool closed : {false, true}) {
    for (const row& r : rows) {
      SCOPED_TRACE(std::string(r.name) + (closed ? " on a closed stdout" : " on a full device"));
      if (closed) {
        close_output();
      } else {
        refuse_writes();
      }
      expect_device_error(r.operation);
      accept_writes();
    }
  }
  EXPECT_TRUE(output_is("open"));
}

// Each operation hands its bytes to the system in one write, but for a line
// too long to be built in the room of one write and more line ends than one
// write carries (256 of either).
TEST_F(Console, EachOperationIsOneWrite) {
  using sizes = std::vector<std::size_t>;
  struct row {
    const char* name;
    void (*operation)();
    sizes writes;
  };
  const row rows[] = {
      {"text", [] { put("abc"); }, {3}},
      {"empty text", [] { put(""); }, {}},
      {"empty line", [] { put_line(""); }, {1}},
      {"line of 255 characters", [] { put_line(std::string(255, 'a')); }, {256}},
      {"line of 256 characters", [] { put_line(std::string(256, 'b')); }, {256, 1}},
      {"one line end", [] { new_line(1); }, {1}},
      {"256 line ends", [] { new_line(256); }, {256}},
      {"257 line ends", [] { new_line(257); }, {256, 1}},
      {"600 line ends", [] { new_line(600); }, {256, 256, 88}},
      {"integer in the widest field", [] { put(-1, 255); }, {255}},
      {"boolean in the widest field", [] { bool_io::put(false, 255); }, {255}},
      {"text, then the end of the run",
       [] {
         put("x");
         terminate_line();
       },
       {1, 1}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    start_up();
    EXPECT_EQ(write_sizes_of(r.operation), r.writes);
  }
}

// A write the system takes in part before it refuses the rest: the bytes it
// took are on the line, and the end-of-run step ends that line once the
// device takes a line end again.
TEST_F(Console, APartlyRefusedWriteMovesTheColumnForWhatWasTaken) {
  struct row {
    const char* name;
    void (*operation)();
    std::size_t room;
    std::string expected;
  };
  const row rows[] = {
      {"text", [] { put("abcdef"); }, 3, "abc\n"},
      {"line, all but its line end", [] { put_line("abc"); }, 3, "abc\n"},
      {"line, part of its text", [] { put_line("abc"); }, 1, "a\n"},
      {"line ends, the first of them", [] { new_line(3); }, 1, "\n"},
      {"integer", [] { put(20); }, 9, std::string(9, ' ') + "\n"},
      // The text outlives the error, which skips the frames of the operation.
      {"long line, part of its text",
       [] {
         static const std::string text(300, 'x');
         put_line(text);
       },
       100, std::string(100, 'x') + "\n"},
      {"boolean", [] { bool_io::put(true); }, 2, "TR\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    start_up();
    limit_output(r.room);
    expect_device_error(r.operation);
    lift_output_limit();
    terminate_line();
    EXPECT_TRUE(output_is(r.expected));
  }
}

TEST_F(Console, RefusedWritesLeaveTheColumnWhereItWas) {
  put("abc");
  refuse_writes();
  expect_device_error([] { put("x"); });
  expect_device_error([] { put_line("y"); });
  expect_device_error([] { new_line(1); });
  put("");  // writes nothing, so nothing is refused
  accept_writes();
  terminate_line();
  EXPECT_TRUE(output_is("abc\n"));

  start_up();
  put_line("a");
  refuse_writes();
  expect_device_error([] { put("x"); });
  accept_writes();
  terminate_line();
  EXPECT_TRUE(output_is("a\n"));
}

}  // namespace
}  // namespace console
