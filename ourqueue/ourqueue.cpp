#include "ourqueue/ourqueue.h"

#include <cstdint>
#include <new>
#include <string_view>

#include "base/error.h"
#include "base/heap.h"

namespace ourqueue {
namespace {

// The queue. All null and zero until the first operation.
queue* head = nullptr;     // first node; null when the queue is empty
queue* tail = nullptr;     // last node, where addsomething appends
queue* temp = nullptr;     // the node addsomething is appending
queue* current = nullptr;  // the cursor of the removals' walks
std::int32_t size = 0;     // the number of elements

// The store's checks report fixed line numbers, which users know them by; they
// do not follow this file's layout.
constexpr std::string_view file_name = "ourqueue";
constexpr std::string_view access_check = "access check failed";
constexpr std::int32_t value_removal_check = 43;
constexpr std::int32_t queue_removal_check = 54;
constexpr std::int32_t first_check = 76;

queue* new_node(std::int32_t value) {
  return new (base::heap_allocate(sizeof(queue))) queue{value, nullptr};
}

void delete_node(queue* node) noexcept {
  node->~queue();
  base::heap_release(node);
}

// Sets `current` to the head, checking that there is one.
void start_walk(std::int32_t check_line) {
  current = head;
  if (current == nullptr) base::raise_check_failure(file_name, check_line, access_check);
}

}  // namespace

queue addsomething(std::int32_t value, queue thequeue) {
  if (size == 0) {
    head = new_node(value);
    tail = head;
  } else {
    temp = new_node(value);
    tail->next = temp;
    tail = temp;
  }
  ++size;
  return thequeue;
}

std::int32_t removesomething_value(queue /*thequeue*/) {
  start_walk(value_removal_check);
  while (current->next != nullptr) current = current->next;
  return current->info;
}

queue removesomething_queue(queue thequeue) {
  start_walk(queue_removal_check);
  queue* before = nullptr;
  while (current->next != nullptr) {
    before = current;
    current = current->next;
  }
  queue* const last = current;
  if (before == nullptr) {
    head = nullptr;
  } else {
    before->next = nullptr;
  }
  tail = before;
  // The detached node goes back to the heap: no link may be left pointing at it.
  current = before;
  if (temp == last) temp = nullptr;
  delete_node(last);
  --size;
  return thequeue;
}

std::int32_t sizeofthing(queue /*thequeue*/) { return size; }

std::int32_t firstthing(queue /*thequeue*/) {
  if (head == nullptr) base::raise_check_failure(file_name, first_check, access_check);
  return head->info;
}

queue makeempty(queue thequeue) {
  // The forgotten nodes go back to the heap, so every working link is cleared too.
  while (head != nullptr) {
    queue* const next = head->next;
    delete_node(head);
    head = next;
  }
  tail = temp = current = nullptr;
  size = 0;
  return thequeue;
}

bool isthingempty(queue /*thequeue*/) { return size == 0; }

bool isthingfull(queue /*thequeue*/) { return false; }

}  // namespace ourqueue
