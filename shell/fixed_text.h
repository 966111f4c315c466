// Text of bounded length held inline: what the program builds on its error road
// and on its output path, where nothing may depend on the heap.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace shell {

template <std::size_t Capacity>
class fixed_text {
 public:
  static constexpr std::size_t capacity = Capacity;

  // Appends as much of `piece` as there is room for; the rest is dropped.
  constexpr void append(std::string_view piece) noexcept {
    const std::size_t kept = std::min(piece.size(), room());
    std::copy_n(piece.data(), kept, chars_.data() + size_);
    size_ += kept;
  }

  // Appends `count` copies of `c`, as many as there is room for.
  constexpr void append(std::size_t count, char c) noexcept {
    const std::size_t kept = std::min(count, room());
    std::fill_n(chars_.data() + size_, kept, c);
    size_ += kept;
  }

  constexpr std::size_t size() const noexcept { return size_; }
  constexpr std::size_t room() const noexcept { return Capacity - size_; }
  constexpr std::string_view view() const noexcept { return {chars_.data(), size_}; }

 private:
  std::array<char, Capacity> chars_{};
  std::size_t size_ = 0;
};

}  // namespace shell
