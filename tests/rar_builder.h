// Writes RAR 1.5-4 blocks and RAR5 headers byte by byte, header checksums included, with the knobs
// the reader's edge cases need. File data is stored as it is, so listing tools accept the result.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "readers/crc32.h"
#include "tests/support/test_support.h"

namespace orvalen::test::rar {

inline constexpr std::string_view kMark("Rar!\x1A\x07\x00", 7);
inline constexpr std::string_view kRar5Mark("Rar!\x1A\x07\x01\x00", 8);

// ---------------------------------------------------------------------------------------------
// RAR 1.5-4 fixtures

inline constexpr std::uint16_t kLongBlock = 0x8000;
inline constexpr std::uint16_t kDirectory = 0x00E0;
inline constexpr std::uint16_t kLarge = 0x0100;
inline constexpr std::uint16_t kUnicode = 0x0200;
inline constexpr std::uint8_t kHostWin32 = 2;
inline constexpr std::uint8_t kHostUnix = 3;

struct Rar4File {
  std::string name;  // the stored FILE_NAME field, NAME_SIZE bytes
  std::uint16_t flags = 0;
  std::uint8_t type = 0x74;
  std::uint8_t host = kHostWin32;
  std::uint8_t unpVer = 29;
  std::uint32_t attr = 0x20;
  std::string data;                       // the packed data written after the header
  std::optional<std::uint64_t> pack;      // PACK_SIZE (+ HIGH_PACK_SIZE) when not data.size()
  std::optional<std::uint16_t> nameSize;  // NAME_SIZE when not name.size()
  std::string tail;                       // header bytes behind the name: salt, times, service data
};

inline Rar4File Folder4(std::string name, std::uint32_t attr = 0x10,
                        std::uint8_t host = kHostWin32) {
  Rar4File f;
  f.name = std::move(name);
  f.flags = kDirectory;
  f.attr = attr;
  f.host = host;
  f.unpVer = 20;
  return f;
}

inline Rar4File File4(std::string name, std::string data = "data") {
  Rar4File f;
  f.name = std::move(name);
  f.data = std::move(data);
  return f;
}

// Writes real RAR 1.5-4 block sequences, HEAD_CRC included, so tools accept them too.
class Rar4Builder {
 public:
  Rar4Builder() { out_.Raw(kMark); }

  // A block with the given fields behind its 7-byte base header; sizeOverride replaces HEAD_SIZE.
  Rar4Builder& Block(std::uint8_t type, std::uint16_t flags, std::string_view fields,
                     std::string_view data = {},
                     std::optional<std::uint16_t> sizeOverride = std::nullopt) {
    Bytes body;
    body.U8(type).U16(flags).U16(sizeOverride.value_or(7 + fields.size())).Raw(fields);
    const std::uint32_t crc = Crc32(body.Str()) & 0xFFFF;
    out_.U16(crc).Raw(body.Str()).Raw(data);
    return *this;
  }

  Rar4Builder& Main(std::uint16_t flags = 0, std::string_view extra = {}) {
    return Block(0x73, flags, std::string(6, '\0') + std::string(extra));
  }

  Rar4Builder& File(const Rar4File& f) {
    const std::uint16_t flags = f.flags | kLongBlock;
    const std::uint64_t pack = f.pack.value_or(f.data.size());
    Bytes fields;
    fields.U32(pack & 0xFFFFFFFF).U32(f.data.size()).U8(f.host).U32(Crc32(f.data)).U32(0x5A8E3C21);
    fields.U8(f.unpVer).U8(0x30).U16(f.nameSize.value_or(f.name.size())).U32(f.attr);
    if ((flags & kLarge) != 0) fields.U32(pack >> 32).U32(0);
    fields.Raw(f.name).Raw(f.tail);
    return Block(f.type, flags, fields.Str(), f.data);
  }

  // A service header: tag such as "CMT", "STM", "ACL".
  Rar4Builder& Service(std::string tag, std::string data = "service data",
                       std::uint16_t flags = 0) {
    Rar4File f = File4(std::move(tag), std::move(data));
    f.type = 0x7A;
    f.flags = flags;
    return File(f);
  }

  Rar4Builder& End(std::uint16_t flags = 0x4000, std::string_view fields = {}) {
    return Block(0x7B, flags, fields);
  }
  Rar4Builder& Raw(std::string_view bytes) {
    out_.Raw(bytes);
    return *this;
  }
  std::size_t Size() const { return out_.Size(); }
  const std::string& Str() const { return out_.Str(); }

 private:
  Bytes out_;
};

// ---------------------------------------------------------------------------------------------
// RAR5 fixtures

inline std::string Vint(std::uint64_t value, std::size_t minBytes = 1) {
  std::string out;
  do {
    std::uint8_t byte = value & 0x7F;
    value >>= 7;
    if (value != 0 || out.size() + 1 < minBytes) byte |= 0x80;
    out += static_cast<char>(byte);
  } while (value != 0 || out.size() < minBytes);
  return out;
}

struct Rar5File {
  std::string name;
  bool directory = false;
  std::uint64_t attr = 0x20;
  std::string data;
  std::optional<std::uint64_t> dataSize;  // declared when not data.size()
  std::string extra;                      // extra area records
  std::uint64_t type = 2;
  std::uint64_t headerFlags = 0;
  bool withTimeAndCrc = true;
};

class Rar5Builder {
 public:
  Rar5Builder() { out_ = std::string(kRar5Mark); }

  // One header: CRC32, size, type, flags, optional extra and data sizes, fields, extra area.
  Rar5Builder& Header(std::uint64_t type, std::uint64_t flags, std::string_view fields,
                      std::string_view extra = {}, std::string_view data = {},
                      std::optional<std::uint64_t> dataSize = std::nullopt) {
    if (!extra.empty()) flags |= 0x0001;
    if (!data.empty() || dataSize) flags |= 0x0002;
    std::string body = Vint(type) + Vint(flags);
    if ((flags & 0x0001) != 0) body += Vint(extra.size());
    if ((flags & 0x0002) != 0) body += Vint(dataSize.value_or(data.size()));
    body += std::string(fields) + std::string(extra);
    const std::string sized = Vint(body.size()) + body;
    Bytes crc;
    crc.U32(Crc32(sized));
    out_ += crc.Str() + sized + std::string(data);
    return *this;
  }

  Rar5Builder& Main(std::uint64_t archiveFlags = 0) { return Header(1, 0, Vint(archiveFlags)); }

  Rar5Builder& File(const Rar5File& f) {
    std::uint64_t fileFlags = f.directory ? 0x0001 : 0;
    if (f.withTimeAndCrc) fileFlags |= 0x0006;
    Bytes fields;
    fields.Raw(Vint(fileFlags)).Raw(Vint(f.data.size())).Raw(Vint(f.attr));
    if (f.withTimeAndCrc) fields.U32(0x6512A0B3).U32(Crc32(f.data));
    fields.Raw(Vint(0)).Raw(Vint(1)).Raw(Vint(f.name.size())).Raw(f.name);
    return Header(f.type, f.headerFlags, fields.Str(), f.extra, f.data, f.dataSize);
  }

  Rar5Builder& Service(std::string tag, std::string data = "service data") {
    Rar5File f;
    f.name = std::move(tag);
    f.data = std::move(data);
    f.type = 3;
    return File(f);
  }

  Rar5Builder& End(std::uint64_t endFlags = 0) { return Header(5, 0, Vint(endFlags)); }
  Rar5Builder& Raw(std::string_view bytes) {
    out_ += bytes;
    return *this;
  }
  const std::string& Str() const { return out_; }

 private:
  std::string out_;
};

inline Rar5File File5(std::string name, std::string data = "data") {
  Rar5File f;
  f.name = std::move(name);
  f.data = std::move(data);
  return f;
}

inline Rar5File Folder5(std::string name, std::uint64_t attr = 0x10) {
  Rar5File f;
  f.name = std::move(name);
  f.directory = true;
  f.attr = attr;
  return f;
}

}  // namespace orvalen::test::rar
