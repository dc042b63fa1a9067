// Byte builder for LZH archives: stored (-lh0-) entries with level 0, 1 and 2 headers, the name
// bytes as given, and the extended headers level 2 carries (directory, code page, UTF-16 name).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/test_support.h"

namespace orvalen::test {

inline std::uint16_t LzhCrc16(std::string_view data, std::uint16_t crc = 0) {
  for (char byte : data) {
    crc ^= static_cast<unsigned char>(byte);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) != 0 ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                           : static_cast<std::uint16_t>(crc >> 1);
    }
  }
  return crc;
}

inline constexpr std::uint8_t kLzhExtHeaderCrc = 0x00;
inline constexpr std::uint8_t kLzhExtFileName = 0x01;
inline constexpr std::uint8_t kLzhExtDirectory = 0x02;  // components end in 0xFF
inline constexpr std::uint8_t kLzhExtUtf16FileName = 0x44;
inline constexpr std::uint8_t kLzhExtCodePage = 0x46;
inline constexpr std::uint32_t kLzhDosTime = 0x5A8C6000;  // 2025-04-12 12:00

// A level 2 extended header: its type and its bytes.
struct LzhExtension {
  std::uint8_t type;
  std::string bytes;
};

class LzhBuilder {
 public:
  // Level 0: the name holds the path, "\" between folders.
  LzhBuilder& Level0(std::string_view name, std::string_view data = "data\n") {
    Bytes body;
    body.Raw("-lh0-").U32(data.size()).U32(data.size()).U32(kLzhDosTime).U8(0x20).U8(0);
    body.U8(name.size()).Raw(name).U16(LzhCrc16(data));
    Header(body.Str());
    out_.Raw(data);
    return *this;
  }
  // Level 1: as level 0, plus the creator's system and no extended headers.
  LzhBuilder& Level1(std::string_view name, std::string_view data = "data\n") {
    Bytes body;
    body.Raw("-lh0-").U32(data.size()).U32(data.size()).U32(kLzhDosTime).U8(0x20).U8(1);
    body.U8(name.size()).Raw(name).U16(LzhCrc16(data)).Raw("M").U16(0);
    Header(body.Str());
    out_.Raw(data);
    return *this;
  }
  // Level 2: every name lives in an extended header (type, bytes); a header CRC goes first.
  LzhBuilder& Level2(const std::vector<LzhExtension>& extensions, std::string_view data = "data\n",
                     bool folder = false) {
    std::vector<LzhExtension> all;
    all.reserve(extensions.size() + 1);
    all.push_back({kLzhExtHeaderCrc, std::string(2, '\0')});
    for (const LzhExtension& e : extensions) all.push_back(e);
    const std::uint16_t crc = LzhCrc16(Level2Header(all, data, folder));
    all.front().bytes = Bytes().U16(crc).Str();
    out_.Raw(Level2Header(all, data, folder)).Raw(data);
    return *this;
  }
  // The archive, ended by its zero byte.
  std::string Archive() const { return out_.Str() + std::string(1, '\0'); }
  // Without the end byte: what a cut file holds.
  const std::string& Entries() const { return out_.Str(); }

 private:
  void Header(const std::string& body) {
    unsigned sum = 0;
    for (char c : body) sum += static_cast<unsigned char>(c);
    out_.U8(body.size()).U8(sum & 0xFF).Raw(body);
  }
  static std::string Level2Header(const std::vector<LzhExtension>& ext, std::string_view data,
                                  bool folder) {
    Bytes extended;
    for (std::size_t i = 0; i < ext.size(); ++i) {
      extended.U8(ext[i].type).Raw(ext[i].bytes);
      extended.U16(i + 1 < ext.size() ? 3 + ext[i + 1].bytes.size() : 0);
    }
    const std::size_t total = 26 + extended.Size();
    Bytes header;
    header.U16(total).Raw(folder ? "-lhd-" : "-lh0-").U32(folder ? 0 : data.size());
    header.U32(folder ? 0 : data.size()).U32(1300000000).U8(0x20).U8(2);
    header.U16(LzhCrc16(data)).Raw("U").U16(ext.empty() ? 0 : 3 + ext[0].bytes.size());
    header.Raw(extended.Str());
    return header.Str();
  }

  Bytes out_;
};

}  // namespace orvalen::test
