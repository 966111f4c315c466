#include "base/fixed_text.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string_view>

namespace base {
namespace {

// A text of four characters' room, after a start of "ab", given more: each
// form of append keeps what fits and drops the rest, and never writes past
// the room (the guard after it stays as it was).
TEST(FixedText, KeepsWhatFitsAndDropsTheRest) {
  struct fill {
    std::size_t count;
    const char* expected;
  };
  for (const fill& c :
       {fill{0, "ab"}, fill{1, "abx"}, fill{2, "abxx"}, fill{3, "abxx"}, fill{1000, "abxx"}}) {
    SCOPED_TRACE(c.count);
    struct {
      fixed_text<4> text;
      char guard[8] = "guarded";
    } held;
    held.text.append("ab");
    held.text.append(c.count, 'x');
    EXPECT_EQ(held.text.view(), c.expected);
    EXPECT_EQ(held.text.size() + held.text.room(), 4U);
    EXPECT_EQ(std::string_view(held.guard), "guarded");
  }
  struct piece {
    std::string_view text;
    const char* expected;
  };
  for (const piece& c :
       {piece{"", "ab"}, piece{"c", "abc"}, piece{"cd", "abcd"}, piece{"cdefgh", "abcd"}}) {
    SCOPED_TRACE(c.text);
    fixed_text<4> text;
    text.append("ab");
    text.append(c.text);
    EXPECT_EQ(text.view(), c.expected);
    EXPECT_EQ(text.room(), 4U - text.size());
  }
}

// A copy holds the same characters, and a copy given to itself is unchanged.
TEST(FixedText, CopiesHoldTheSameCharacters) {
  fixed_text<8> text;
  text.append("queue");
  fixed_text<8> copy(text);
  EXPECT_EQ(copy.view(), "queue");
  fixed_text<8> assigned;
  assigned.append("longer!");
  assigned = text;
  EXPECT_EQ(assigned.view(), "queue");
  const fixed_text<8>& same = assigned;
  assigned = same;
  EXPECT_EQ(assigned.view(), "queue");
}

}  // namespace
}  // namespace base
