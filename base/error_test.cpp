/*
 * Checks the error type, its fixed names, the text of raised messages and the escape mechanism.
 * Tests that look at a raised error go through raised_by, which brings it back as a value; the
 * death test instead lets a process really abort. The installed escape is one global pointer, so a
 * test that changes it in this process has to put the former one back.
 */
#include "base/error.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "base/testing/raised_by.h"

namespace base {
namespace {

TEST(ErrorKind, NamesAreTheReportedOnes) {
  struct row {
    error_kind kind;
    std::string_view name;
  };
  constexpr row rows[] = {
      {error_kind::constraint_error, "CONSTRAINT_ERROR"},
      {error_kind::storage_error, "STORAGE_ERROR"},
      {error_kind::device_error, "CONSOLE.DEVICE_ERROR"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(kind_name(r.kind), r.name);
    // The bound is tight: CONSOLE.DEVICE_ERROR has exactly 20 characters, so a longer name needs a
    // larger capacity.
    EXPECT_LE(kind_name(r.kind).size(), kind_name_capacity);
  }
}

TEST(Error, KeepsAMessageUpToItsCapacityAndCutsTheRest) {
  // Lengths on both sides of the limit of 200: 199 and 200 are kept whole, 201 loses one character
  // and 1000 loses 800.
  for (const std::size_t length :
       {std::size_t{0}, std::size_t{1}, error::message_capacity - 1, error::message_capacity,
        error::message_capacity + 1, std::size_t{1000}}) {
    SCOPED_TRACE(length);
    std::string message;
    // The letters run from a to z and repeat, so keeping the end of a long message instead of its
    // start would show.
    for (std::size_t i = 0; i < length; ++i) message += static_cast<char>('a' + i % 26);
    const error e(error_kind::storage_error, message);
    EXPECT_EQ(e.kind(), error_kind::storage_error);
    EXPECT_EQ(e.message(), message.substr(0, error::message_capacity));
  }
}

TEST(Error, CopiesKeepTheirOwnText) {
  error copy(error_kind::constraint_error, "first");
  {
    std::string source = "second";
    const error original(error_kind::device_error, source);
    // Changing the source here, and ending the life of original before the checks, shows that
    // neither error refers to text outside itself.
    source.assign("changed");
    copy = original;
  }
  EXPECT_EQ(copy.kind(), error_kind::device_error);
  EXPECT_EQ(copy.message(), "second");
}

std::string message_of_check_failure(std::string_view file, std::int32_t line,
                                     std::string_view check) {
  // raise_check_failure is left by a jump, so the lambda may hold only references and plain
  // values: no destructor would run.
  const std::optional<error> raised = raised_by([&] { raise_check_failure(file, line, check); });
  // This text matches no row, so a call that raised nothing fails the caller's comparison.
  if (!raised) return "(nothing raised)";
  EXPECT_EQ(raised->kind(), error_kind::constraint_error);
  return std::string(raised->message());
}

TEST(RaiseCheckFailure, BuildsTheMessageAndStopsAtTheCapacity) {
  // The file name is `file_length` letters f; `expected` follows those the message keeps.
  struct row {
    const char* name;
    std::size_t file_length;
    std::int32_t line;
    std::string_view check;
    std::size_t kept_file_length;
    std::string_view expected_after_file;
  };
  constexpr std::int32_t max_line = std::numeric_limits<std::int32_t>::max();
  // The rows near 200 pin the order of the cuts. After 195 letters, ":43" makes 198, which leaves
  // room for the blank and one letter. After 196 it makes 199, and the blank is left out. After
  // 198 the number needs 3 characters where 2 are left and is skipped, yet the blank and "a" still
  // fit.
  constexpr row rows[] = {
      {"line above 0", 8, 76, "access check failed", 8, ":76 access check failed"},
      {"line 0: no colon", 8, 0, "access check failed", 8, " access check failed"},
      {"negative line: no colon", 8, -3, "explicit raise", 8, " explicit raise"},
      {"widest line", 3, max_line, "x", 3, ":2147483647 x"},
      {"empty file name", 0, 7, "x", 0, ":7 x"},
      {"empty check text", 3, 1, "", 3, ":1 "},
      {"check text cut at the capacity", 190, 1, "abcdefghijk", 190, ":1 abcdefg"},
      {"198 stand: blank and one letter", 195, 43, "abc", 195, ":43 a"},
      {"199 stand: no blank", 196, 43, "abc", 196, ":43"},
      {"200 stand: nothing more", 197, 43, "abc", 197, ":43"},
      {"line does not fit whole", 198, 43, "abc", 198, " a"},
      {"file at the capacity", 200, 43, "abc", 200, ""},
      {"file over the capacity", 250, 43, "abc", 200, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string expected =
        std::string(r.kept_file_length, 'f') + std::string(r.expected_after_file);
    const std::string message =
        message_of_check_failure(std::string(r.file_length, 'f'), r.line, r.check);
    EXPECT_EQ(message, expected);
    EXPECT_LE(message.size(), error::message_capacity);
  }
}

TEST(RaiseAt, NamesTheFileAndLine) {
  const std::optional<error> raised =
      raised_by([] { raise_at(error_kind::device_error, "console.cpp", 42); });
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->kind(), error_kind::device_error);
  EXPECT_EQ(raised->message(), "console.cpp:42");
}

TEST(SourceFileName, DropsTheFolders) {
  struct row {
    std::string_view path, name;
  };
  // A path that ends in a separator gives an empty name: the slash of "console/" is at 7, and
  // substr(8) on 8 characters is still valid.
  constexpr row rows[] = {
      {"console.cpp", "console.cpp"},
      {"console/console.cpp", "console.cpp"},
      {"/src/console/console.cpp", "console.cpp"},
      {"C:\\src\\console.cpp", "console.cpp"},
      {"console/", ""},
      {"", ""},
  };
  for (const row& r : rows) EXPECT_EQ(source_file_name(r.path), r.name) << r.path;
}

// Escapes for the tests that install them, of the three ways an escape can
// end: by a signal, by an exit, or (wrongly) by returning.
[[noreturn]] void aborting_escape(const error& /*raised*/) noexcept { std::abort(); }
[[noreturn]] void exiting_escape(const error& /*raised*/) noexcept { std::exit(3); }
void returning_escape(const error& /*raised*/) noexcept {}

TEST(InstallEscape, ReturnsTheEscapeItReplaces) {
  constexpr escape_function first = aborting_escape;
  constexpr escape_function second = exiting_escape;
  // No test leaves an escape installed, so this is the first installation.
  const escape_function before = install_escape(first);
  EXPECT_EQ(before, nullptr);
  EXPECT_EQ(install_escape(second), first);
  // Putting back the first value leaves the pointer null again, which the check above needs if the
  // tests are repeated in one process.
  EXPECT_EQ(install_escape(before), second);
}

// An error that no escape takes away cannot be reported, and the code after
// the raise must not run: the process aborts, ended by SIGABRT, or on Windows
// with the status 3 that the C runtime's abort gives.
TEST(RaiseErrorDeathTest, AbortsWhenNoEscapeTakesTheError) {
#ifdef _WIN32
  const auto aborted = ::testing::ExitedWithCode(3);
#else
  const auto aborted = ::testing::KilledBySignal(SIGABRT);
#endif
  struct row {
    const char* name;
    escape_function escape;
  };
  constexpr row rows[] = {
      {"no escape installed", nullptr},
      {"an escape that returns", returning_escape},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // The statement runs in a child process, so neither the escape it installs nor the abort
    // touches this one. The empty pattern accepts whatever the child writes to standard error;
    // only the way it ended is checked.
    EXPECT_EXIT(
        {
          install_escape(r.escape);
          raise_error(error(error_kind::storage_error, "lost"));
        },
        aborted, "");
  }
}

}  // namespace
}  // namespace base
