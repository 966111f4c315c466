#include "base/heap.h"

#include <cstdlib>

#include "base/error.h"

namespace base {

void* heap_allocate(std::uint32_t size) noexcept {
  // malloc(0) may return null or a block that must not be touched; a request for
  // nothing still gets one usable byte.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) raise_error(error(error_kind::storage_error, "heap exhausted"));
  return block;
}

void heap_release(void* block) noexcept { std::free(block); }

}  // namespace base
