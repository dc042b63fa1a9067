// Little-endian byte building for format fixtures, shared by the tests and the fuzz seeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvalen::test {

// Little-endian byte builder for format fixtures.
class Bytes {
 public:
  Bytes& U8(std::uint64_t v) { return Le(v, 1); }
  Bytes& U16(std::uint64_t v) { return Le(v, 2); }
  Bytes& U32(std::uint64_t v) { return Le(v, 4); }
  Bytes& U64(std::uint64_t v) { return Le(v, 8); }
  Bytes& Raw(std::string_view s) {
    data_.append(s);
    return *this;
  }
  Bytes& Zeros(std::size_t n) {
    data_.append(n, '\0');
    return *this;
  }
  // Overwrites width bytes at offset with v (for sizes known only later).
  void PatchLe(std::size_t offset, std::uint64_t v, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i)
      data_[offset + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  std::size_t Size() const { return data_.size(); }
  const std::string& Str() const { return data_; }

 private:
  Bytes& Le(std::uint64_t v, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) data_ += static_cast<char>((v >> (8 * i)) & 0xFF);
    return *this;
  }
  std::string data_;
};

}  // namespace orvalen::test
