// Lists arbitrary bytes as an ACE catalogue, as they are and with their header checksums
// repaired: almost every mutation breaks a checksum, which ends the walk right there, so the
// repaired copy is what lets mutations reach the fields behind it.
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "readers/crc32.h"

namespace {

constexpr std::string_view kMagic = "**ACE**";
constexpr std::size_t kMagicAt = 7;
constexpr std::size_t kHeadSizeEnd = 4;
constexpr std::uint16_t kAddSize = 0x0001;
constexpr std::uint16_t k64Bit = 0x0004;

std::uint64_t Le(const std::string& bytes, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    value |= std::uint64_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
  }
  return value;
}

// Rewrites HEAD_CRC along the chain of headers from the first main-header magic, as the reader
// would follow it once every checksum holds.
std::string Repaired(std::string bytes) {
  const std::size_t magic = bytes.find(kMagic, kMagicAt);
  if (magic == std::string::npos) return bytes;
  for (std::size_t p = magic - kMagicAt; bytes.size() - p >= kHeadSizeEnd + 3;) {
    const std::size_t headSize = Le(bytes, p + 2, 2);
    if (headSize < 3 || headSize > bytes.size() - p - kHeadSizeEnd) break;
    const std::uint16_t crc = static_cast<std::uint16_t>(
        ~orvalen::Crc32(std::string_view(bytes).substr(p + kHeadSizeEnd, headSize)) & 0xFFFF);
    bytes[p] = static_cast<char>(crc & 0xFF);
    bytes[p + 1] = static_cast<char>(crc >> 8);
    const std::uint16_t flags = static_cast<std::uint16_t>(Le(bytes, p + 5, 2));
    std::uint64_t addSize = 0;
    const std::size_t width = (flags & k64Bit) != 0 ? 8 : 4;
    if ((flags & kAddSize) != 0 && headSize >= 3 + width) addSize = Le(bytes, p + 7, width);
    const std::size_t end = p + kHeadSizeEnd + headSize;
    if (addSize >= bytes.size() - end) break;
    p = end + static_cast<std::size_t>(addSize);
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orvalen::fuzz::FuzzReader(orvalen::ListAceMatches, data, size);
  const std::string repaired = Repaired(std::string(reinterpret_cast<const char*>(data), size));
  orvalen::fuzz::FuzzReader(orvalen::ListAceMatches,
                            reinterpret_cast<const std::uint8_t*>(repaired.data()),
                            repaired.size());
  return 0;
}
