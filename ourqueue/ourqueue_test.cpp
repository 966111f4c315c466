/*
 * Drives the process-wide queue through its public functions and checks order, size, reuse after
 * emptying and failed checks. The fixture's handle passes through each changing call and is
 * replaced by what comes back, although the elements live in the module's own state. Because both
 * removals work at the tail, a drained queue gives its values in the reverse of the order they
 * were added.
 */
#include "ourqueue/ourqueue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <optional>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/testing/raised_by.h"

namespace ourqueue {
namespace {

// The store is one queue for the whole process: every test starts it empty and
// leaves it empty, its nodes given back.
class OurQueue : public ::testing::Test {
 protected:
  void SetUp() override { handle = makeempty(handle); }
  void TearDown() override { handle = makeempty(handle); }

  // The fold feeds each call the handle returned by the one before, so values enter in vector
  // order: {1, 2, 3} leaves 1 at the head and 3 at the tail.
  void add_all(const std::vector<std::int32_t>& values) {
    handle = std::accumulate(values.begin(), values.end(), handle,
                             [](queue q, std::int32_t value) { return addsomething(value, q); });
  }

  // Removes every element through the value form then the queue form, as a
  // caller that wants the values does.
  std::vector<std::int32_t> remove_all() {
    std::vector<std::int32_t> removed;
    while (!isthingempty(handle)) {
      // The value has to be read first, since the removal hands back only the handle and frees the
      // node.
      removed.push_back(removesomething_value(handle));
      handle = removesomething_queue(handle);
    }
    return removed;
  }

  queue handle;
};

TEST_F(OurQueue, EmptyQueueAnswersWithoutFailing) {
  EXPECT_EQ(sizeofthing(handle), 0);
  EXPECT_TRUE(isthingempty(handle));
  EXPECT_FALSE(isthingfull(handle));
}

TEST_F(OurQueue, ReadsTheHeadAndRemovesAtTheTail) {
  for (std::int32_t i = 1; i <= 20; ++i) handle = addsomething(i, handle);
  EXPECT_EQ(firstthing(handle), 1);
  EXPECT_EQ(removesomething_value(handle), 20);
  EXPECT_EQ(removesomething_value(handle), 20) << "the value form must not remove";
  EXPECT_EQ(sizeofthing(handle), 20);
  EXPECT_FALSE(isthingempty(handle));
  EXPECT_FALSE(isthingfull(handle));
}

TEST_F(OurQueue, RemovesNewestFirstUntilEmpty) {
  add_all({1, 2, 3});
  EXPECT_EQ(remove_all(), (std::vector<std::int32_t>{3, 2, 1}));
  EXPECT_EQ(sizeofthing(handle), 0);
  EXPECT_TRUE(isthingempty(handle));
}

// Removing 2 must move the tail back to the node holding 1. If the tail still named the freed
// node, 3 would be linked there and never be reached from the head.
TEST_F(OurQueue, AppendsAfterTheNewTailOfARemoval) {
  add_all({1, 2});
  handle = removesomething_queue(handle);
  add_all({3});
  EXPECT_EQ(firstthing(handle), 1);
  EXPECT_EQ(sizeofthing(handle), 2);
  EXPECT_EQ(remove_all(), (std::vector<std::int32_t>{3, 1}));
}

// Removing the only element leaves no node before it, so head and tail both become null. The next
// append then has to start a list, with 7 as the new head and 8 linked behind it.
TEST_F(OurQueue, StartsANewListAfterTheOnlyElementIsRemoved) {
  add_all({9});
  handle = removesomething_queue(handle);
  EXPECT_TRUE(isthingempty(handle));
  add_all({7, 8});
  EXPECT_EQ(firstthing(handle), 7);
  EXPECT_EQ(sizeofthing(handle), 2);
  EXPECT_EQ(remove_all(), (std::vector<std::int32_t>{8, 7}));
}

TEST_F(OurQueue, MakeemptyForgetsEveryElement) {
  add_all({1, 2, 3, 4});
  handle = makeempty(handle);
  EXPECT_EQ(sizeofthing(handle), 0);
  EXPECT_TRUE(isthingempty(handle));
  add_all({5});
  // One element is both first and last, so both ends must answer 5; a node surviving makeempty
  // would show at the head.
  EXPECT_EQ(firstthing(handle), 5);
  EXPECT_EQ(removesomething_value(handle), 5);
  EXPECT_EQ(sizeofthing(handle), 1);
}

// The extremes, -1 and 0 are ordinary elements: no value is reserved to mean an empty queue or an
// end of list.
TEST_F(OurQueue, HoldsTheWholeRangeOfValues) {
  add_all({INT32_MIN, -1, 0, INT32_MAX});
  EXPECT_EQ(firstthing(handle), INT32_MIN);
  EXPECT_EQ(remove_all(), (std::vector<std::int32_t>{INT32_MAX, 0, -1, INT32_MIN}));
}

TEST_F(OurQueue, HandsTheHandleBackUnchanged) {
  queue other;
  // Both fields differ from a default handle, so an operation that returned a fresh handle, or one
  // copied from a list node, would be noticed.
  const queue given{-12345, &other};
  struct row {
    const char* name;
    queue (*operation)(queue);
  };
  // In this order, so that the removal has the added element to take.
  const row rows[] = {
      {"addsomething", [](queue q) { return addsomething(4, q); }},
      {"removesomething_queue", removesomething_queue},
      {"makeempty", makeempty},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // Each row receives the same given handle, not the previous row's result; the rows are linked
    // only through the module's state, which holds 4 after the first and nothing after the second.
    const queue returned = r.operation(given);
    EXPECT_EQ(returned.info, given.info);
    EXPECT_EQ(returned.next, given.next);
  }
  EXPECT_EQ(other.info, 0) << "the handle's link is never followed";
  EXPECT_EQ(other.next, nullptr);
}

// SetUp has already passed the handle through makeempty, so this also shows that the default zero
// and null come back from it.
TEST_F(OurQueue, NewHandleHasDefinedFields) {
  EXPECT_EQ(handle.info, 0);
  EXPECT_EQ(handle.next, nullptr);
}

// The checks on an empty queue, both on one never filled and on one emptied by
// removals, and the queue still works afterwards.
TEST_F(OurQueue, OperationsThatFollowTheHeadFailTheirCheckWhenEmpty) {
  struct row {
    const char* name;
    void (*operation)(queue);
    std::string_view message;
  };
  // The lambdas drop the results, so operations returning a value and one returning a handle fit
  // the same pointer type.
  constexpr row rows[] = {
      {"removesomething_value", [](queue q) { static_cast<void>(removesomething_value(q)); },
       "ourqueue:43 access check failed"},
      {"removesomething_queue", [](queue q) { static_cast<void>(removesomething_queue(q)); },
       "ourqueue:54 access check failed"},
      {"firstthing", [](queue q) { static_cast<void>(firstthing(q)); },
       "ourqueue:76 access check failed"},
  };
  for (const bool filled_first : {false, true}) {
    for (const row& r : rows) {
      SCOPED_TRACE(std::string(r.name) + (filled_first ? " after emptying" : " never filled"));
      if (filled_first) {
        add_all({1, 2});
        remove_all();
      }
      const std::optional<base::error> raised = base::raised_by([&] { r.operation(handle); });
      // An assertion, not an expectation: the lines below dereference the optional, which must
      // hold an error.
      ASSERT_TRUE(raised) << "no error raised";
      EXPECT_EQ(raised->kind(), base::error_kind::constraint_error);
      EXPECT_EQ(raised->message(), r.message);
      // A failed check must not touch the count; adding 6 and draining it then shows that the
      // links are usable too.
      EXPECT_EQ(sizeofthing(handle), 0);
      add_all({6});
      EXPECT_EQ(firstthing(handle), 6);
      EXPECT_EQ(remove_all(), (std::vector<std::int32_t>{6}));
    }
  }
}

}  // namespace
}  // namespace ourqueue
