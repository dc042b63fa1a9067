// Byte builder for 7z archives: every file's data stored (the Copy method) in a folder of its
// own, and a header kept plain or packed by liblzma (LZMA, LZMA2, x86 then LZMA) or stored.
// Header-only, like the other builders.
#pragma once

#include <lzma.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "readers/crc32.h"

namespace orvalen::test::sevenzip {

inline const std::string kSignature{"7z\xBC\xAF\x27\x1C\x00\x04", 8};
constexpr std::size_t kSignatureHeaderSize = 32;
constexpr std::size_t kStartHeaderCRC = 8;
constexpr std::size_t kNextHeaderOffset = 12;
constexpr std::size_t kNextHeaderSize = 20;
constexpr std::size_t kNextHeaderCRC = 28;

namespace NID {
constexpr char kEnd = 0x00;
constexpr char kHeader = 0x01;
constexpr char kMainStreamsInfo = 0x04;
constexpr char kFilesInfo = 0x05;
constexpr char kPackInfo = 0x06;
constexpr char kUnPackInfo = 0x07;
constexpr char kSubStreamsInfo = 0x08;
constexpr char kSize = 0x09;
constexpr char kCRC = 0x0A;
constexpr char kFolder = 0x0B;
constexpr char kCodersUnPackSize = 0x0C;
constexpr char kEmptyStream = 0x0E;
constexpr char kEmptyFile = 0x0F;
constexpr char kAnti = 0x10;
constexpr char kName = 0x11;
constexpr char kMTime = 0x14;
constexpr char kWinAttributes = 0x15;
constexpr char kEncodedHeader = 0x17;
}  // namespace NID

enum class Kind { kFile, kFolder, kAnti };

struct Entry {
  std::u16string name;  // UTF-16 units as stored, so lone surrogates can be written too
  std::string data;
  Kind kind = Kind::kFile;
  std::optional<std::uint64_t> fileTime;  // a FILETIME
};

inline Entry File(std::u16string name, std::string data = "data",
                  std::optional<std::uint64_t> fileTime = std::nullopt) {
  return {std::move(name), std::move(data), Kind::kFile, fileTime};
}
inline Entry Folder(std::u16string name) {
  return {std::move(name), {}, Kind::kFolder, std::nullopt};
}
inline Entry Anti(std::u16string name) {
  return {std::move(name), {}, Kind::kAnti, std::nullopt};
}

enum class Packing { kPlain, kCopy, kLzma, kLzma2, kX86Lzma };

inline std::string Le(std::uint64_t v, int width) {
  std::string out;
  for (int i = 0; i < width; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}

// 7z's NUMBER: n extra bytes, announced by n leading one bits, carry 7(n + 1) bits in all.
inline std::string Number(std::uint64_t v) {
  for (int n = 0; n < 8; ++n) {
    if (v < (std::uint64_t{1} << (7 * (n + 1)))) {
      const unsigned high = static_cast<unsigned>(v >> (8 * n));
      return static_cast<char>(((0xFF00U >> n) & 0xFFU) | high) + Le(v, n);
    }
  }
  return '\xFF' + Le(v, 8);
}

inline std::string Bits(const std::vector<bool>& bits) {
  std::string out((bits.size() + 7) / 8, '\0');
  for (std::size_t i = 0; i < bits.size(); ++i) {
    if (bits[i]) out[i / 8] = static_cast<char>(out[i / 8] | (0x80 >> (i % 8)));
  }
  return out;
}

inline std::string Property(char id, const std::string& body) {
  return id + Number(body.size()) + body;
}

// The header of the entries, whose data lie one after another from pack position 0.
inline std::string PlainHeader(const std::vector<Entry>& entries) {
  std::vector<const Entry*> streams;
  std::vector<bool> emptyStream;
  std::vector<bool> emptyFile;
  std::vector<bool> anti;
  for (const Entry& e : entries) {
    const bool has = e.kind == Kind::kFile && !e.data.empty();
    emptyStream.push_back(!has);
    if (has) {
      streams.push_back(&e);
    } else {
      emptyFile.push_back(e.kind != Kind::kFolder);
      anti.push_back(e.kind == Kind::kAnti);
    }
  }
  std::string h(1, NID::kHeader);
  if (!streams.empty()) {
    h += NID::kMainStreamsInfo;
    h += NID::kPackInfo + Number(0) + Number(streams.size()) + NID::kSize;
    for (const Entry* e : streams) h += Number(e->data.size());
    h += NID::kEnd;
    h += NID::kUnPackInfo + std::string(1, NID::kFolder) + Number(streams.size()) + '\0';
    for (std::size_t i = 0; i < streams.size(); ++i) h += std::string("\x01\x01\x00", 3);
    h += NID::kCodersUnPackSize;
    for (const Entry* e : streams) h += Number(e->data.size());
    h += NID::kEnd;
    // One stream a folder, as when it is left out; 7-Zip writes it all the same.
    h += NID::kSubStreamsInfo + std::string(1, NID::kEnd);
    h += NID::kEnd;
  }
  h += NID::kFilesInfo + Number(entries.size());
  if (streams.size() != entries.size()) {
    h += Property(NID::kEmptyStream, Bits(emptyStream));
    h += Property(NID::kEmptyFile, Bits(emptyFile));
    h += Property(NID::kAnti, Bits(anti));
  }
  std::string names(1, '\0');
  std::vector<bool> timed;
  std::string times;
  std::string attributes = std::string(1, '\1') + '\0';
  for (const Entry& e : entries) {
    for (const char16_t u : e.name) names += Le(u, 2);
    names += Le(0, 2);
    timed.push_back(e.fileTime.has_value());
    if (e.fileTime) times += Le(*e.fileTime, 8);
    attributes += Le(e.kind == Kind::kFolder ? 0x10 : 0x20, 4);
  }
  h += Property(NID::kName, names);
  h += Property(NID::kMTime, '\0' + Bits(timed) + '\0' + times);
  h += Property(NID::kWinAttributes, attributes);
  h += NID::kEnd;
  h += NID::kEnd;
  return h;
}

// The raw stream liblzma makes of bytes with the filters, and the last filter's properties.
inline std::string Encode(const std::string& bytes, lzma_filter* filters, std::string& props) {
  lzma_filter& coder = filters[filters[0].id == LZMA_FILTER_X86 ? 1 : 0];
  std::uint32_t propsSize = 0;
  if (lzma_properties_size(&propsSize, &coder) != LZMA_OK) throw std::runtime_error("props");
  props.assign(propsSize, '\0');
  lzma_properties_encode(&coder, reinterpret_cast<std::uint8_t*>(props.data()));
  std::string out(bytes.size() * 2 + 1024, '\0');
  std::size_t written = 0;
  if (lzma_raw_buffer_encode(filters, nullptr, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                             bytes.size(), reinterpret_cast<std::uint8_t*>(out.data()), &written,
                             out.size()) != LZMA_OK) {
    throw std::runtime_error("lzma_raw_buffer_encode");
  }
  out.resize(written);
  return out;
}

// The packed stream of the header and the folder record that says how to unpack it.
struct PackedHeader {
  std::string stream;
  std::string folder;
};

inline PackedHeader Pack(const std::string& header, Packing packing) {
  if (packing == Packing::kCopy) return {header, std::string("\x01\x01\x00", 3)};
  lzma_options_lzma options;
  lzma_lzma_preset(&options, 6);
  options.dict_size = 1 << 20;
  lzma_filter filters[3] = {};
  std::size_t n = 0;
  if (packing == Packing::kX86Lzma) filters[n++] = {LZMA_FILTER_X86, nullptr};
  filters[n++] = {packing == Packing::kLzma2 ? LZMA_FILTER_LZMA2 : LZMA_FILTER_LZMA1, &options};
  filters[n] = {LZMA_VLI_UNKNOWN, nullptr};
  std::string props;
  const std::string stream = Encode(header, filters, props);
  std::string folder;
  if (packing == Packing::kX86Lzma)
    folder += Number(2) + "\x04\x03\x03\x01\x03";
  else
    folder += Number(1);
  folder +=
      packing == Packing::kLzma2 ? std::string("\x21\x21", 2) : std::string("\x23\x03\x01\x01");
  folder += Number(props.size()) + props;
  if (packing == Packing::kX86Lzma)
    folder += Number(0) + Number(1);  // x86's input is LZMA's output
  return {stream, folder};
}

// The next header that says the header is the packed stream at packPos, unpacking to size bytes
// (x86 then LZMA: both outputs) with the given CRC.
inline std::string EncodedHeader(const PackedHeader& packed, std::uint64_t packPos,
                                 std::uint64_t size, std::uint32_t crc, bool x86) {
  std::string h(1, NID::kEncodedHeader);
  h += NID::kPackInfo + Number(packPos) + Number(1) + NID::kSize + Number(packed.stream.size()) +
       NID::kEnd;
  h += NID::kUnPackInfo + std::string(1, NID::kFolder) + Number(1) + '\0' + packed.folder;
  h += NID::kCodersUnPackSize + Number(size) + (x86 ? Number(size) : std::string());
  h += NID::kCRC + std::string(1, '\1') + Le(crc, 4) + NID::kEnd;
  h += NID::kEnd;
  return h;
}

// The start header in front of body, whose last nextSize bytes are the next header.
inline std::string Seal(const std::string& body, std::uint64_t nextSize) {
  const std::string next = body.substr(body.size() - nextSize);
  std::string tail = Le(body.size() - nextSize, 8) + Le(nextSize, 8) + Le(Crc32(next), 4);
  return kSignature + Le(Crc32(tail), 4) + tail + body;
}

// An archive's next header changed in place: both CRCs are made to fit again, so a reader meets
// the change itself, not a CRC that gives it away.
inline std::string Reseal(std::string archive) {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  for (std::size_t i = 8; i-- > 0;) {
    offset =
        offset << 8 | std::uint64_t{static_cast<unsigned char>(archive[kNextHeaderOffset + i])};
    size = size << 8 | std::uint64_t{static_cast<unsigned char>(archive[kNextHeaderSize + i])};
  }
  const std::string next = archive.substr(kSignatureHeaderSize + offset, size);
  archive.replace(kNextHeaderCRC, 4, Le(Crc32(next), 4));
  archive.replace(kStartHeaderCRC, 4, Le(Crc32(archive.substr(kNextHeaderOffset, 20)), 4));
  return archive;
}

inline std::string Build(const std::vector<Entry>& entries, Packing packing = Packing::kPlain) {
  std::string body;
  for (const Entry& e : entries) {
    if (e.kind == Kind::kFile) body += e.data;
  }
  const std::string header = PlainHeader(entries);
  if (packing == Packing::kPlain) return Seal(body + header, header.size());
  const PackedHeader packed = Pack(header, packing);
  const std::string next = EncodedHeader(packed, body.size(), header.size(), Crc32(header),
                                         packing == Packing::kX86Lzma);
  return Seal(body + packed.stream + next, next.size());
}

}  // namespace orvalen::test::sevenzip
