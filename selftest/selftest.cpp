/*
 * Walks the queue through one life and prints each step: set up, fill with 20 items, remove two,
 * add three, drain. Each changing call's returned handle replaces the local one, and most answers
 * are fetched into a local before a helper prints them after their question. The expected values
 * are only text inside the questions; nothing compares them, so a wrong answer shows in the
 * transcript and the script goes on.
 */
#include "selftest/selftest.h"

#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "ourqueue/ourqueue.h"

namespace selftest {
namespace {

using console::new_line;
using console::put;
using console::put_line;

// Booleans appear as the bare upper-case words, with nothing around them.
constexpr console::field_width flag_width = 0;
constexpr console::type_set flag_case = console::upper_case;
// The emptying loop lines its values up in narrow columns.
constexpr console::field_width removed_width = 4;

void put_flag(bool flag) { console::bool_io::put(flag, flag_width, flag_case); }

// Only the emptying loop passes a width of its own; the other numbers take the console's default.
void put_number(std::int32_t number, console::field_width width = console::default_width) {
  put(number, width, console::default_base);
}

// A question and the answer that came back, on one line.
void put_flag_line(std::string_view question, bool flag) {
  put(question);
  put_flag(flag);
  new_line(1);
}

// The number arrives already fetched, so a query that raises leaves its question unwritten.
void put_number_line(std::string_view question, std::int32_t number) {
  put(question);
  put_number(number);
  new_line(1);
}

}  // namespace

void run() {
  using namespace ourqueue;
  queue thequeue;
  std::int32_t number = 0;
  bool flag = false;

  thequeue = makeempty(thequeue);
  put_line(" have just made queue empty(i.e. created it) ");

  number = sizeofthing(thequeue);
  put_number_line(" after creation, the size of the queue is ", number);

  flag = isthingempty(thequeue);
  put_flag_line(" asking isThingEmpty, expect true, got:  ", flag);

  flag = isthingfull(thequeue);
  put_flag_line(" asking isThingFull, expect false, got:  ", flag);

  put_line(" trying to delete from empty queue");
  // The guard skips the call, because a removal on an empty queue raises an error that would end
  // the script here.
  if (!isthingempty(thequeue)) thequeue = removesomething_queue(thequeue);

  put_line(" filling queue with 20 items ");
  // Leaves 1 at the head and 20 at the tail, which the answers below depend on.
  for (std::int32_t counter = 1; counter <= 20; ++counter) {
    thequeue = addsomething(counter, thequeue);
  }

  // Here and at the removal below the question goes out before the queue is asked.
  put(" asking for first element in queue, expect 1, got: ");
  number = firstthing(thequeue);
  put_number(number);
  new_line(1);

  flag = isthingfull(thequeue);
  put_flag_line(" ask isThingFull, expect false, got :  ", flag);

  flag = isthingempty(thequeue);
  put_flag_line(" asking isThingEmpty, expect false, got: ", flag);

  number = sizeofthing(thequeue);
  put_number_line(" asking sizeOfThing, expect 20, got:  ", number);

  put(" The number deleted from the queue is:  ");
  // Reads 20 without removing it; the next call removes it, leaving 19 elements.
  number = removesomething_value(thequeue);
  thequeue = removesomething_queue(thequeue);
  put_number(number);
  new_line(1);

  number = sizeofthing(thequeue);
  put_number_line(" asking sizeOfThing, expect 19, got:  ", number);

  put_line(" deleting another element without returning it ");
  // Takes 19, so 1 to 18 remain.
  thequeue = removesomething_queue(thequeue);

  number = sizeofthing(thequeue);
  put_number_line(" asking sizeOfThing, expect 18, got:  ", number);

  // No line end here: the next query's text follows on the same line.
  put(" adding 3 elements to the queue");
  // These go in behind 18, making 18 + 3 = 21 elements with 192 at the tail.
  thequeue = addsomething(-36, thequeue);
  thequeue = addsomething(65, thequeue);
  thequeue = addsomething(192, thequeue);

  number = sizeofthing(thequeue);
  put_number_line(" asking sizeOfThing, expect 21, got:  ", number);

  put_line(" emptying the queue and showing elements removed ");
  // Draining from the tail prints 192, 65, -36 and then 18 down to 1; the line is ended only after
  // the loop.
  while (!isthingempty(thequeue)) {
    number = removesomething_value(thequeue);
    thequeue = removesomething_queue(thequeue);
    put_number(number, removed_width);
  }
  new_line(1);

  flag = isthingempty(thequeue);
  put_flag_line(" asking isThingEmpty, expect true, got: ", flag);

  flag = isthingfull(thequeue);
  put_flag_line(" asking isThingFull, expect false, got:  ", flag);

  number = sizeofthing(thequeue);
  put_number_line(" queue has been emptied asking SizeOfQueue, expect 0, got: ", number);
}

}  // namespace selftest
