#include "base/heap.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

namespace base {
namespace {

// The alignment of every block: that of any object, but on 32-bit Windows,
// whose C runtime gives 8 bytes where std::max_align_t asks for 16. That is
// still enough for a list node and every other object the program makes.
#if defined(_WIN32) && !defined(_WIN64)
constexpr std::size_t block_alignment = 8;
#else
constexpr std::size_t block_alignment = alignof(std::max_align_t);
#endif
static_assert(alignof(void*) <= block_alignment && alignof(std::int64_t) <= block_alignment &&
              alignof(double) <= block_alignment);

// Every byte the block must have is written and read back, through volatile
// accesses that the compiler must make even though the block is freed right
// after: touching a byte the block does not have fails the test under valgrind
// (memcheck.heap) and, for blocks of one byte or more, AddressSanitizer.
TEST(HeapAllocate, GivesUsableBlocksOfTheSizeAskedAndOneByteForNothing) {
  for (const std::uint32_t size : {0U, 1U, 16U, 4096U}) {
    SCOPED_TRACE(size);
    void* block = heap_allocate(size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % block_alignment, 0U);
    volatile auto* const bytes = static_cast<volatile unsigned char*>(block);
    const std::uint32_t usable = size == 0 ? 1 : size;
    for (std::uint32_t i = 0; i < usable; ++i) bytes[i] = static_cast<unsigned char>(i ^ 0xA5U);
    std::uint32_t wrong = 0;
    for (std::uint32_t i = 0; i < usable; ++i) {
      if (bytes[i] != static_cast<unsigned char>(i ^ 0xA5U)) ++wrong;
    }
    EXPECT_EQ(wrong, 0U);
    heap_release(block);
  }
}

TEST(HeapAllocate, GivesDistinctBlocks) {
  void* first = heap_allocate(0);
  void* second = heap_allocate(0);
  EXPECT_NE(first, second);
  heap_release(first);
  heap_release(second);
}

}  // namespace
}  // namespace base
