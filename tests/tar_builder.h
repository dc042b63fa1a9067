// Byte builder for tar archives (ustar headers, GNU long names, pax path records) and for the
// gzip stream around one; header-only, like the other builders.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "readers/crc32.h"

namespace orvalen::test::tar {

constexpr std::size_t kBlock = 512;
constexpr std::size_t kName = 0;
constexpr std::size_t kNameLength = 100;
constexpr std::size_t kMode = 100;
constexpr std::size_t kUid = 108;
constexpr std::size_t kGid = 116;
constexpr std::size_t kSize = 124;
constexpr std::size_t kMtime = 136;
constexpr std::size_t kChksum = 148;
constexpr std::size_t kTypeflag = 156;
constexpr std::size_t kLinkname = 157;
constexpr std::size_t kMagic = 257;
constexpr std::size_t kPrefix = 345;
constexpr std::size_t kPrefixLength = 155;

constexpr char REGTYPE = '0';
constexpr char LNKTYPE = '1';
constexpr char SYMTYPE = '2';
constexpr char DIRTYPE = '5';
constexpr char GNUTYPE_LONGNAME = 'L';
constexpr char XHDTYPE = 'x';

struct Entry {
  std::string name;
  std::string data;
  char type = REGTYPE;
  std::string linkName;
};

inline Entry File(std::string name, std::string data = "data") {
  return {std::move(name), std::move(data), REGTYPE, {}};
}
inline Entry Folder(std::string name) {
  return {std::move(name) + "/", {}, DIRTYPE, {}};
}
inline Entry Symlink(std::string name, std::string target) {
  return {std::move(name), {}, SYMTYPE, std::move(target)};
}
inline Entry HardLink(std::string name, std::string target) {
  return {std::move(name), {}, LNKTYPE, std::move(target)};
}

// How a name longer than the header's 100 bytes is stored.
enum class LongNames { kUstarPrefix, kGnu, kPax };

inline void PutOctal(std::string& block, std::size_t at, std::size_t width, std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%0*llo", static_cast<int>(width - 1),
                static_cast<unsigned long long>(value));
  block.replace(at, width - 1, text, width - 1);
}

inline std::string Header(std::string_view name, std::uint64_t size, char type,
                          std::string_view linkName = {}, std::string_view prefix = {}) {
  std::string block(kBlock, '\0');
  block.replace(kName, std::min(name.size(), kNameLength), name.substr(0, kNameLength));
  PutOctal(block, kMode, 8, type == DIRTYPE ? 0755 : 0644);
  PutOctal(block, kUid, 8, 1000);
  PutOctal(block, kGid, 8, 1000);
  PutOctal(block, kSize, 12, size);
  PutOctal(block, kMtime, 12, 1700000000);
  block[kTypeflag] = type;
  block.replace(kLinkname, std::min(linkName.size(), kNameLength), linkName.substr(0, kNameLength));
  block.replace(kMagic, 8,
                std::string_view("ustar\0"
                                 "00",
                                 8));
  block.replace(kPrefix, std::min(prefix.size(), kPrefixLength), prefix.substr(0, kPrefixLength));
  // The checksum counts its own field as eight blanks.
  block.replace(kChksum, 8, 8, ' ');
  unsigned sum = 0;
  for (char c : block) sum += static_cast<unsigned char>(c);
  PutOctal(block, kChksum, 7, sum);
  return block;
}

inline std::string Padded(std::string data) {
  data.append((kBlock - data.size() % kBlock) % kBlock, '\0');
  return data;
}

inline std::string Record(std::string_view name, std::string_view data, char type) {
  return Header(name, data.size(), type) + Padded(std::string(data));
}

// "NN path=NAME\n", NN counting itself.
inline std::string PaxRecord(std::string_view key, std::string_view value) {
  const std::size_t rest = 1 + key.size() + 1 + value.size() + 1;
  std::size_t length = rest + 1;
  while (std::to_string(length).size() + rest != length) ++length;
  return std::to_string(length) + " " + std::string(key) + "=" + std::string(value) + "\n";
}

// endBlocks: the blocks of zeros that end the archive; writers that leave them out exist.
inline std::string Build(const std::vector<Entry>& entries,
                         LongNames longNames = LongNames::kUstarPrefix, std::size_t endBlocks = 2) {
  std::string out;
  for (const Entry& e : entries) {
    std::string_view name = e.name;
    std::string_view prefix;
    if (name.size() > kNameLength) {
      switch (longNames) {
        case LongNames::kGnu:
          out += Record("././@LongLink", e.name + '\0', GNUTYPE_LONGNAME);
          break;
        case LongNames::kPax:
          out += Record("PaxHeaders/long", PaxRecord("path", e.name), XHDTYPE);
          break;
        case LongNames::kUstarPrefix: {
          const std::size_t cut = name.rfind('/', kPrefixLength);
          prefix = name.substr(0, cut);
          name = name.substr(cut + 1);
          break;
        }
      }
    }
    out += Header(name, e.data.size(), e.type, e.linkName, prefix) + Padded(e.data);
  }
  return out + std::string(endBlocks * kBlock, '\0');
}

// A gzip member holding raw in deflate's stored blocks: valid for every inflater, made in a line.
inline std::string Gzip(std::string_view raw) {
  constexpr std::size_t kMaxStored = 65535;
  std::string out("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03", 10);
  const auto le = [&out](std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  std::size_t at = 0;
  do {
    const std::size_t n = std::min(kMaxStored, raw.size() - at);
    out += static_cast<char>(at + n == raw.size() ? 1 : 0);
    le(n, 2);
    le(~n & 0xFFFF, 2);
    out.append(raw.substr(at, n));
    at += n;
  } while (at < raw.size());
  le(Crc32(raw), 4);
  le(raw.size() & 0xFFFFFFFF, 4);
  return out;
}

}  // namespace orvalen::test::tar
