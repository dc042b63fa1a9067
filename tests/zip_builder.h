// Writes small ZIP archives byte by byte, with the knobs the reader's edge cases need.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "readers/crc32.h"
#include "tests/support/test_support.h"

namespace orvalen::test {

struct ZipEntry {
  ZipEntry(std::string entryName, std::uint16_t entryFlags = 0, std::uint8_t entryHost = 0,
           std::uint32_t externalAttributes = 0, std::string extraField = {})
      : name(std::move(entryName)),
        flags(entryFlags),
        host(entryHost),
        external(externalAttributes),
        extra(std::move(extraField)) {}

  std::string name;
  std::uint16_t flags;
  std::uint8_t host;  // high byte of "version made by"
  std::uint32_t external;
  std::string extra;
  std::string comment;
  // The packed data and what describes it; all zero by default, as in a catalogue-only fixture.
  std::uint16_t method = 0;
  std::uint32_t dosDateTime = 0;
  std::uint32_t crc = 0;
  std::uint32_t size = 0;
  std::string packed;
};

// An entry whose data is stored as it is, with the CRC and sizes that tools check.
inline ZipEntry StoredEntry(std::string name, const std::string& data, std::uint8_t host = 0,
                            std::uint32_t external = 0) {
  ZipEntry e(std::move(name), 0, host, external);
  e.crc = Crc32(data);
  e.size = static_cast<std::uint32_t>(data.size());
  e.packed = data;
  return e;
}

struct ZipLayout {
  std::string prefix;   // bytes before the archive, as in a self-extractor
  std::string comment;  // archive comment
  bool zip64 = false;   // saturate the end record and add ZIP64 records
  std::uint16_t thisDisk = 0;
  std::uint16_t cdDisk = 0;
};

inline std::string BuildZip(const std::vector<ZipEntry>& entries, const ZipLayout& layout = {}) {
  Bytes b;
  b.Raw(layout.prefix);
  std::vector<std::uint64_t> localOffsets;
  for (const ZipEntry& e : entries) {
    localOffsets.push_back(b.Size() - layout.prefix.size());
    b.Raw("PK\x03\x04").U16(20).U16(e.flags).U16(e.method).U32(e.dosDateTime).U32(e.crc);
    b.U32(e.packed.size()).U32(e.size).U16(e.name.size()).U16(0).Raw(e.name).Raw(e.packed);
  }
  const std::uint64_t cdOffset = b.Size() - layout.prefix.size();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ZipEntry& e = entries[i];
    b.Raw("PK\x01\x02").U8(20).U8(e.host).U16(20).U16(e.flags).U16(e.method);
    b.U32(e.dosDateTime).U32(e.crc).U32(e.packed.size()).U32(e.size);
    b.U16(e.name.size()).U16(e.extra.size()).U16(e.comment.size());
    b.U16(0).U16(0).U32(e.external).U32(localOffsets[i]);
    b.Raw(e.name).Raw(e.extra).Raw(e.comment);
  }
  const std::uint64_t cdSize = b.Size() - layout.prefix.size() - cdOffset;
  if (layout.zip64) {
    const std::uint64_t z64Offset = b.Size() - layout.prefix.size();
    b.Raw("PK\x06\x06").U64(44).U16(45).U16(45).U32(layout.thisDisk).U32(layout.cdDisk);
    b.U64(entries.size()).U64(entries.size()).U64(cdSize).U64(cdOffset);
    b.Raw("PK\x06\x07").U32(0).U64(z64Offset).U32(1);
    b.Raw("PK\x05\x06").U16(0xFFFF).U16(0xFFFF).U16(0xFFFF).U16(0xFFFF);
    b.U32(0xFFFFFFFF).U32(0xFFFFFFFF);
  } else {
    b.Raw("PK\x05\x06").U16(layout.thisDisk).U16(layout.cdDisk).U16(entries.size());
    b.U16(entries.size()).U32(cdSize).U32(cdOffset);
  }
  b.U16(layout.comment.size()).Raw(layout.comment);
  return b.Str();
}

}  // namespace orvalen::test
