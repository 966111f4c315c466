// The program's heap, as the queue store takes its nodes from it.
//
// heap_allocate is the one place that turns the platform heap refusing a block
// into an error: the modules never see a null block.
#pragma once

#include <cstdint>

namespace base {

// Returns a fresh block of at least `size` bytes, and of at least 1 byte when
// `size` is 0, aligned as the platform's malloc aligns its blocks: for any
// object of that size, but on 32-bit Windows, whose C runtime aligns them to
// 8 bytes where the compiler's std::max_align_t asks for 16.
// Raises error(storage_error, "heap exhausted") when the heap returns no block.
void* heap_allocate(std::uint32_t size) noexcept;

// Gives back a block that heap_allocate returned; null is ignored.
void heap_release(void* block) noexcept;

}  // namespace base
