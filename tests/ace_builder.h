// Writes small ACE archives byte by byte: headers with their checksums, and the knobs the
// reader's edge cases need. Packed data is never real: a catalogue reader only skips it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/test_support.h"

namespace orvalen::test::ace {

inline constexpr std::uint8_t kMain = 0;
inline constexpr std::uint8_t kFile32 = 1;
inline constexpr std::uint8_t kRecovery32 = 2;
inline constexpr std::uint8_t kFile64 = 3;
inline constexpr std::uint8_t kRecovery64 = 5;

inline constexpr std::uint16_t kAddSize = 0x0001;
inline constexpr std::uint16_t kComment = 0x0002;
inline constexpr std::uint16_t k64Bit = 0x0004;
inline constexpr std::uint16_t kV20Format = 0x0100;
inline constexpr std::uint16_t kNtSecurity = 0x0400;
inline constexpr std::uint16_t kAdvert = 0x1000;
inline constexpr std::uint16_t kContinuedNext = 0x2000;
inline constexpr std::uint16_t kPassword = 0x4000;
inline constexpr std::uint16_t kSolid = 0x8000;

inline constexpr std::string_view kUnregistered = "*UNREGISTERED VERSION*";

// The ACE checksum, written out bit by bit so the fixtures do not lean on the reader's table.
inline std::uint32_t AceCrc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFU;
  for (char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int k = 0; k < 8; ++k) crc = (crc & 1U) != 0 ? (crc >> 1) ^ 0xEDB88320U : crc >> 1;
  }
  return crc;
}

// HEAD_CRC and HEAD_SIZE in front of HEAD_TYPE, HEAD_FLAGS and the rest.
inline std::string Header(std::uint8_t type, std::uint16_t flags, std::string_view rest) {
  Bytes checked;
  checked.U8(type).U16(flags).Raw(rest);
  Bytes header;
  header.U16(AceCrc32(checked.Str()) & 0xFFFFU).U16(checked.Size()).Raw(checked.Str());
  return header.Str();
}

struct MainSpec {
  std::uint16_t flags = kSolid | kAdvert;
  std::uint8_t version = 20;
  std::string advert = std::string(kUnregistered);
  std::string comment;   // stored when flags has kComment
  std::string reserved;  // further bytes up to the header's end
};

inline std::string MainHeader(const MainSpec& m) {
  Bytes rest;
  rest.Raw("**ACE**").U8(m.version).U8(m.version).U8(2).U8(0).U32(0x5B657288).Zeros(8);
  if ((m.flags & kAdvert) != 0) rest.U8(m.advert.size()).Raw(m.advert);
  if ((m.flags & kComment) != 0) rest.U16(m.comment.size()).Raw(m.comment);
  rest.Raw(m.reserved);
  return Header(kMain, m.flags, rest.Str());
}

struct FileSpec {
  std::string name;
  std::uint32_t attr = 0x20;
  std::string data;                       // packed bytes behind the header
  std::optional<std::uint64_t> packSize;  // PACK_SIZE when it is not data.size()
  std::uint16_t flags = kAddSize;
  bool wide = false;  // 64-bit sizes: type 3 with flag 0x0004
  std::string comment;
  std::string ntSecurity;
  std::string tail;                       // other bytes up to the header's end
  std::optional<std::uint16_t> nameSize;  // FNAME_SIZE when it is not name.size()
};

inline std::string FileHeader(const FileSpec& f) {
  std::uint16_t flags = f.flags;
  if (!f.comment.empty()) flags |= kComment;
  if (!f.ntSecurity.empty()) flags |= kNtSecurity;
  if (f.wide) flags |= k64Bit;
  const std::uint64_t packSize = f.packSize.value_or(f.data.size());
  Bytes rest;
  if (f.wide) {
    rest.U64(packSize).U64(f.data.size());
  } else {
    rest.U32(packSize).U32(f.data.size());
  }
  rest.U32(0x5B657288).U32(f.attr).U32(AceCrc32(f.data)).U8(2).U8(3).U16(0x000A).U16(0);
  rest.U16(f.nameSize.value_or(static_cast<std::uint16_t>(f.name.size()))).Raw(f.name);
  if (!f.comment.empty()) rest.U16(f.comment.size()).Raw(f.comment);
  if (!f.ntSecurity.empty()) rest.U16(f.ntSecurity.size()).Raw(f.ntSecurity);
  rest.Raw(f.tail);
  return Header(f.wide ? kFile64 : kFile32, flags, rest.Str()) + f.data;
}

inline std::string File(std::string name, std::string data = "xyz") {
  FileSpec f;
  f.name = std::move(name);
  f.data = std::move(data);
  return FileHeader(f);
}

inline std::string Folder(std::string name, std::uint32_t attr = 0x10) {
  FileSpec f;
  f.name = std::move(name);
  f.attr = attr;
  f.data.clear();
  return FileHeader(f);
}

inline std::string RecoveryRecord(bool wide, std::string_view data) {
  Bytes rest;
  if (wide) {
    rest.U64(data.size());
  } else {
    rest.U32(data.size());
  }
  rest.Raw("**ACE**").U32(0).U32(1).U32(data.size()).U16(0);
  return Header(wide ? kRecovery64 : kRecovery32, wide ? (kAddSize | k64Bit) : kAddSize,
                rest.Str()) +
         std::string(data);
}

inline std::string Archive(const std::vector<std::string>& parts, const MainSpec& main = {}) {
  std::string out = MainHeader(main);
  for (const std::string& part : parts) out += part;
  return out;
}

}  // namespace orvalen::test::ace
