// Bounds-checked little-endian access to bytes read from an archive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orvalen {

class ByteView {
 public:
  ByteView() = default;
  ByteView(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::size_t Size() const { return size_; }
  const std::uint8_t* Data() const { return data_; }
  bool Has(std::size_t offset, std::size_t length) const {
    return offset <= size_ && length <= size_ - offset;
  }

  // Each field reads as 0 when it does not lie wholly inside the view.
  std::uint8_t U8(std::size_t offset) const { return Has(offset, 1) ? data_[offset] : 0; }
  std::uint16_t U16(std::size_t offset) const { return static_cast<std::uint16_t>(Le(offset, 2)); }
  std::uint32_t U32(std::size_t offset) const { return static_cast<std::uint32_t>(Le(offset, 4)); }
  std::uint64_t U64(std::size_t offset) const { return Le(offset, 8); }

  // The bytes [offset, offset + length), or an empty text when they are not all inside.
  std::string_view Text(std::size_t offset, std::size_t length) const {
    if (!Has(offset, length)) return {};
    return {reinterpret_cast<const char*>(data_ + offset), length};
  }
  ByteView Sub(std::size_t offset, std::size_t length) const {
    if (!Has(offset, length)) return {};
    return {data_ + offset, length};
  }
  bool StartsWith(std::size_t offset, std::string_view bytes) const {
    return Has(offset, bytes.size()) && Text(offset, bytes.size()) == bytes;
  }

 private:
  std::uint64_t Le(std::size_t offset, std::size_t width) const {
    if (!Has(offset, width)) return 0;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value |= std::uint64_t{data_[offset + i]} << (8 * i);
    return value;
  }

  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace orvalen
