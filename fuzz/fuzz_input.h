// Reading a fuzzer's bytes as the pieces a target needs. Texts are UTF-16
// code units taken two bytes at a time, little endian, so that every unit,
// NUL and lone surrogates included, can reach the code under test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvaren::fuzz {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t Byte() { return position_ < size_ ? data_[position_++] : 0; }

  std::uint32_t Word32() {
    std::uint32_t value = 0;
    for (int shift = 0; shift < 32; shift += 8) value |= std::uint32_t{Byte()} << shift;
    return value;
  }

  // A two-byte count of code units, then the units; cut short at the end.
  std::u16string Text() {
    std::size_t count = Byte();
    count |= std::size_t{Byte()} << 8;
    return Units(count);
  }

  std::u16string RestAsText() { return Units((size_ - position_) / 2); }

  std::string_view RestAsBytes() {
    const std::string_view rest(reinterpret_cast<const char*>(data_ + position_),
                                size_ - position_);
    position_ = size_;
    return rest;
  }

 private:
  std::u16string Units(std::size_t count) {
    std::u16string text;
    while (count-- > 0 && size_ - position_ >= 2) {
      text += static_cast<char16_t>(data_[position_] | (data_[position_ + 1] << 8));
      position_ += 2;
    }
    return text;
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

}  // namespace tolvaren::fuzz
