#include "shell/heap.h"

#include <cstdlib>

#include "shell/error.h"

namespace shell {

void* heap_allocate(std::uint32_t size) {
  // malloc(0) may return null or a block that must not be touched; a request for
  // nothing still gets one usable byte.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw error(error_kind::storage_error, "heap exhausted");
  return block;
}

void heap_release(void* block) noexcept { std::free(block); }

}  // namespace shell
