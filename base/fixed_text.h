// Text of bounded length held inline: what the program builds on its error road
// and on its output path, where nothing may depend on the heap.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace base {

template <std::size_t Capacity>
class fixed_text {
 public:
  static constexpr std::size_t capacity = Capacity;

  // The room is left unwritten (see chars_).
  // cppcheck-suppress uninitMemberVar
  fixed_text() noexcept = default;

  // A copy takes only the characters the text holds: the rest of its room has
  // never been written (see chars_).
  fixed_text(const fixed_text& other) noexcept { append(other.view()); }
  fixed_text& operator=(const fixed_text& other) noexcept {
    if (this != &other) {
      size_ = 0;
      append(other.view());
    }
    return *this;
  }

  // Appends as much of `piece` as there is room for; the rest is dropped.
  // The copies go through the C library's functions, which an optimised build
  // checks against the size of the text they write into.
  void append(std::string_view piece) noexcept {
    const std::size_t kept = std::min(piece.size(), room());
    if (kept != 0) std::memcpy(chars_.data() + size_, piece.data(), kept);
    size_ += kept;
  }

  // Appends `count` copies of `c`, as many as there is room for.
  void append(std::size_t count, char c) noexcept {
    const std::size_t kept = std::min(count, room());
    std::memset(chars_.data() + size_, c, kept);
    size_ += kept;
  }

  [[nodiscard]] constexpr std::size_t size() const noexcept { return size_; }
  [[nodiscard]] constexpr std::size_t room() const noexcept { return Capacity - size_; }
  [[nodiscard]] constexpr std::string_view view() const noexcept { return {chars_.data(), size_}; }

 private:
  // Only the first size_ characters are ever read, so the rest is left as it
  // is: a text built on every output operation costs no clearing.
  std::array<char, Capacity> chars_;
  std::size_t size_ = 0;
};

}  // namespace base
