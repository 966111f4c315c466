// ourqueue: the program's one queue of 32-bit signed integers, kept in a singly
// linked list of heap nodes.
//
// The queue's state (first and last node, two working links, the element count)
// lives in this module, not in the record callers hold. That record, the handle,
// is a token: every operation takes it, those that change the queue hand it back
// bit for bit, and none reads it. Elements enter at the tail; both removals take
// the element at the tail, the one added last; firstthing reads the head.
//
// Appending costs constant time; the removals walk the list from the head, so
// they cost time proportional to the number of elements. One thread only: the
// state is shared by every caller and not protected.
#pragma once

#include <cstdint>

namespace ourqueue {

// A list node, and the handle of the queue.
struct queue {
  std::int32_t info = 0;  // the element's value; never read on a handle
  queue* next = nullptr;  // the following node; null on the last node
};

// Appends `value` at the tail and returns `thequeue`.
// Raises base::error(storage_error, "heap exhausted") when the heap cannot
// supply a node; the queue is then unchanged.
queue addsomething(std::int32_t value, queue thequeue);

// Returns the value of the last element (the one added last), leaving the queue
// as it is. Call it before removesomething_queue to learn what that removes.
// REQUIRES: the queue is not empty. On an empty queue it raises the
// check-failure error "ourqueue:43 access check failed".
std::int32_t removesomething_value(queue thequeue);

// Removes the last element (the one added last) and returns `thequeue`.
// REQUIRES: the queue is not empty. On an empty queue it raises the
// check-failure error "ourqueue:54 access check failed".
queue removesomething_queue(queue thequeue);

// Returns the number of elements.
std::int32_t sizeofthing(queue thequeue);

// Returns the value of the first element (the one added first).
// REQUIRES: the queue is not empty. On an empty queue it raises the
// check-failure error "ourqueue:76 access check failed".
std::int32_t firstthing(queue thequeue);

// Forgets every element and returns `thequeue`; the queue is then empty.
// This is also how a caller sets the queue up.
queue makeempty(queue thequeue);

// Returns whether the queue has no elements.
bool isthingempty(queue thequeue);

// Returns false: the linked store has no capacity of its own.
bool isthingfull(queue thequeue);

}  // namespace ourqueue
