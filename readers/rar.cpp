#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "core/text.h"
#include "readers/names.h"
#include "readers/readers.h"
#include "readers/signatures.h"
#include "readers/times.h"

namespace orvalen {

namespace {

using namespace std::string_view_literals;

// The literals hold a zero byte, so their length must come from the literal itself.
constexpr std::string_view kMarkBlock = "Rar!\x1A\x07\x00"sv;
constexpr std::string_view kRar5Signature = "Rar!\x1A\x07\x01\x00"sv;

// Headers sit between packed data, so a small buffer serves both dense and sparse catalogues.
constexpr std::size_t kReadBlockSize = 16 * 1024;

// RAR 1.5-4: the base header that begins every block.
constexpr std::size_t kBaseHeaderSize = 7;
constexpr std::size_t kHeadType = 2;
constexpr std::size_t kHeadFlags = 3;
constexpr std::size_t kHeadSize = 5;
constexpr std::size_t kAddSize = 7;

// File header (and service header, laid out alike).
constexpr std::size_t kPackSize = 7;
constexpr std::size_t kUnpSize = 11;
constexpr std::size_t kHostOs = 15;
constexpr std::size_t kFtime = 20;
constexpr std::size_t kUnpVer = 24;
constexpr std::size_t kMethod = 25;
constexpr std::size_t kNameSize = 26;
constexpr std::size_t kAttr = 28;
constexpr std::size_t kHighPackSize = 32;
constexpr std::size_t kHighUnpSize = 36;
constexpr std::size_t kSaltSize = 8;
constexpr std::size_t kFileHeadSize = 32;
constexpr std::size_t kLargeFileHeadSize = 40;  // with HIGH_PACK_SIZE and HIGH_UNP_SIZE

constexpr std::uint8_t kMainHead = 0x73;
constexpr std::uint8_t kFileHead = 0x74;
constexpr std::uint8_t kSubHead = 0x77;
constexpr std::uint8_t kProtectHead = 0x78;
constexpr std::uint8_t kNewSubHead = 0x7A;
constexpr std::uint8_t kEndArcHead = 0x7B;

constexpr std::uint16_t kMhdPassword = 0x0080;
constexpr std::uint16_t kLhdPassword = 0x0004;
constexpr std::uint16_t kLhdWindowMask = 0x00E0;
constexpr std::uint16_t kLhdDirectory = 0x00E0;
constexpr std::uint16_t kLhdLarge = 0x0100;
constexpr std::uint16_t kLhdUnicode = 0x0200;
constexpr std::uint16_t kLhdSalt = 0x0400;
constexpr std::uint16_t kLhdExtTime = 0x1000;
// In the extended time flags, the modification time's four bits come highest.
constexpr unsigned kExtTimeMtimeShift = 12;
constexpr unsigned kExtTimePresent = 8;
constexpr unsigned kExtTimeOneMore = 4;  // a second more than the DOS time's even one
constexpr unsigned kExtTimeBytesMask = 3;
constexpr std::uint16_t kLongBlock = 0x8000;

constexpr std::uint8_t kHostMsDos = 0;
constexpr std::uint8_t kHostOs2 = 1;
constexpr std::uint8_t kHostWin32 = 2;
constexpr std::uint8_t kHostUnix = 3;
constexpr std::uint8_t kHostBeOs = 5;
constexpr std::uint32_t kDosDirectory = 0x10;
constexpr std::uint32_t kUnixTypeMask = 0xF000;
constexpr std::uint32_t kUnixDirectory = 0x4000;
// RAR 2.0 is the first version that marks folders with LHD_DIRECTORY.
constexpr std::uint8_t kUnpVerDirectoryFlag = 20;

// RAR5: general header fields are vints after a 4-byte CRC.
constexpr std::size_t kHeadCrc5Size = 4;
constexpr std::size_t kMinHeader5Size = 7;     // CRC, and one byte each of size, type, flags
constexpr std::size_t kMaxHeadSize5Bytes = 3;  // the size field never takes more
constexpr std::size_t kMaxVintBytes = 10;

constexpr std::string_view kLiteralBackslash = "\xEF\xBC\xBC";  // U+FF3C FULLWIDTH REVERSE SOLIDUS

constexpr std::uint64_t kHead5File = 2;
constexpr std::uint64_t kHead5Crypt = 4;
constexpr std::uint64_t kHead5EndArc = 5;

constexpr std::uint64_t kHfl5Extra = 0x0001;
constexpr std::uint64_t kHfl5Data = 0x0002;
constexpr std::uint64_t kFhfl5Directory = 0x0001;
constexpr std::uint64_t kFhfl5UnixTime = 0x0002;
constexpr std::uint64_t kFhfl5Crc32 = 0x0004;
constexpr std::uint64_t kFhfl5UnknownSize = 0x0008;
constexpr std::uint64_t kCompression5MethodShift = 7;
constexpr std::uint64_t kCompression5MethodMask = 7;

constexpr std::uint64_t kExtra5Crypt = 1;
constexpr std::uint64_t kExtra5Time = 3;
constexpr std::uint64_t kTime5Unix = 0x0001;
constexpr std::uint64_t kTime5Modified = 0x0002;
constexpr std::uint64_t kTime5Created = 0x0004;
constexpr std::uint64_t kTime5Accessed = 0x0008;
constexpr std::uint64_t kTime5UnixNanos = 0x0010;

// The compression methods' names, in both versions the same six levels.
constexpr const char* kMethodNames[] = {"Store", "Fastest", "Fast", "Normal", "Good", "Best"};
constexpr std::uint8_t kRar4MethodStore = 0x30;

constexpr char16_t kHighSurrogateFirst = 0xD800;
constexpr char16_t kLowSurrogateFirst = 0xDC00;
constexpr char16_t kLowSurrogateLast = 0xDFFF;

// ---------------------------------------------------------------------------------------------
// RAR 1.5-4 names

void AppendUtf16(std::string& out, std::u16string_view units) {
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (u >= kHighSurrogateFirst && u < kLowSurrogateFirst && i + 1 < units.size() &&
        units[i + 1] >= kLowSurrogateFirst && units[i + 1] <= kLowSurrogateLast) {
      const char32_t high = u - kHighSurrogateFirst;
      const char32_t low = units[i + 1] - kLowSurrogateFirst;
      AppendUtf8(out, 0x10000 + (high << 10) + low);
      ++i;
    } else {
      AppendUtf8(out, u);  // a lone surrogate becomes U+FFFD there
    }
  }
}

// The compact FHD_UNICODE form: a shared high byte, then groups of four 2-bit opcodes that emit
// characters or copy runs of the legacy bytes at the same position. Truncated input is common
// and simply ends the name.
std::string DecodeCompactUnicode(std::string_view legacy, std::string_view enc) {
  const auto at = [enc](std::size_t i) { return static_cast<std::uint8_t>(enc[i]); };
  std::u16string units;
  std::size_t i = 0;
  const unsigned high = i < enc.size() ? at(i++) : 0U;
  while (i < enc.size()) {
    const unsigned ops = at(i++);
    for (int shift = 6; shift >= 0 && i < enc.size(); shift -= 2) {
      switch ((ops >> shift) & 3U) {
        case 0:
          units += static_cast<char16_t>(at(i++));
          break;
        case 1:
          units += static_cast<char16_t>((high << 8) | at(i++));
          break;
        case 2:
          if (enc.size() - i < 2) {
            i = enc.size();
            break;
          }
          units += static_cast<char16_t>(at(i) | (unsigned{at(i + 1)} << 8));
          i += 2;
          break;
        default: {
          const unsigned length = at(i++);
          const bool corrected = (length & 0x80U) != 0;
          unsigned correction = 0;
          if (corrected) {
            if (i >= enc.size()) break;
            correction = at(i++);
          }
          for (unsigned n = (length & 0x7FU) + 2; n > 0 && units.size() < legacy.size(); --n) {
            const unsigned byte = static_cast<std::uint8_t>(legacy[units.size()]);
            units += corrected ? static_cast<char16_t>((high << 8) | ((byte + correction) & 0xFFU))
                               : static_cast<char16_t>(byte);
          }
          break;
        }
      }
    }
  }
  std::string out;
  AppendUtf16(out, units);
  return out;
}

// Legacy names are in the DOS code page of the system that made the archive, or in the
// system's own page on Unix, BeOS and the Mac.
LegacyNameRule LegacyRuleFor(std::uint8_t host) {
  return {host == kHostMsDos || host == kHostOs2 || host == kHostWin32, ""};
}

void AddRar4Name(MatchCollector& collector, std::string_view field, bool unicode, std::uint8_t host,
                 bool isFolder) {
  if (unicode) {
    // Without a zero byte the whole field is UTF-8; with one, the legacy name comes first.
    const std::size_t zero = field.find('\0');
    if (zero == std::string_view::npos) {
      if (IsValidUtf8(field)) {
        collector.Add(field, isFolder);
        return;
      }
    } else {
      const std::string_view legacy = field.substr(0, zero);
      const std::string decoded = DecodeCompactUnicode(legacy, field.substr(zero + 1));
      if (!decoded.empty()) {
        collector.Add(decoded, isFolder);
        return;
      }
      field = legacy;
    }
  }
  collector.AddStored(field, isFolder, LegacyRuleFor(host));
}

bool IsRar4Folder(const ByteView& header, std::uint16_t flags) {
  if ((flags & kLhdWindowMask) == kLhdDirectory) return true;
  // Archives older than RAR 2.0 mark folders by their attributes alone.
  if (header.U8(kUnpVer) >= kUnpVerDirectoryFlag) return false;
  const std::uint32_t attr = header.U32(kAttr);
  switch (header.U8(kHostOs)) {
    case kHostMsDos:
    case kHostOs2:
    case kHostWin32:
      return (attr & kDosDirectory) != 0;
    case kHostUnix:
    case kHostBeOs:
      return (attr & kUnixTypeMask) == kUnixDirectory;
    default:
      return false;
  }
}

// The sizes, the method, and the modification time: FTIME, a DOS date and time, made finer by
// the extended time field behind the name (and the salt) when there is one.
EntryDetails Rar4Details(const ByteView& header, std::uint16_t flags, std::size_t nameEnd) {
  EntryDetails details;
  details.packed = header.U32(kPackSize);
  details.size = header.U32(kUnpSize);
  if ((flags & kLhdLarge) != 0) {
    details.packed |= std::uint64_t{header.U32(kHighPackSize)} << 32;
    details.size |= std::uint64_t{header.U32(kHighUnpSize)} << 32;
  }
  details.encryption = (flags & kLhdPassword) != 0 ? EntryDetails::Encryption::kEncrypted
                                                   : EntryDetails::Encryption::kNone;
  const unsigned method = header.U8(kMethod) - unsigned{kRar4MethodStore};
  if (method < std::size(kMethodNames)) details.method = kMethodNames[method];
  SetDosTime(details, header.U32(kFtime));
  if ((flags & kLhdExtTime) == 0 || !details.HasModified()) return details;
  std::size_t at = nameEnd + ((flags & kLhdSalt) != 0 ? kSaltSize : 0);
  if (!header.Has(at, 2)) return details;
  const unsigned mode = (header.U16(at) >> kExtTimeMtimeShift) & 0x0FU;
  at += 2;
  if ((mode & kExtTimePresent) == 0) return details;
  const unsigned count = mode & kExtTimeBytesMask;
  if (!header.Has(at, count)) return details;
  // Up to three bytes of 100-ns units, the least significant first, as the top of 24 bits.
  std::uint32_t units = 0;
  for (unsigned i = 0; i < count; ++i)
    units = (std::uint32_t{header.U8(at + i)} << 16) | (units >> 8);
  if ((mode & kExtTimeOneMore) != 0) ++details.modified;
  if (units < 10'000'000) details.modifiedNanos = units * 100;
  return details;
}

// ---------------------------------------------------------------------------------------------
// RAR 1.5-4 walk

ReadOutcome WalkRar4(BlockReader& reader, std::uint64_t fileSize, MatchCollector& collector,
                     SearchHooks& hooks) {
  std::uint64_t p = kMarkBlock.size();
  while (p < fileSize && fileSize - p >= kBaseHeaderSize) {
    if (PumpAndCheckAbort(hooks)) break;
    const ByteView base = reader.Get(p, kBaseHeaderSize);
    const std::uint8_t type = base.U8(kHeadType);
    const std::uint16_t flags = base.U16(kHeadFlags);
    const std::size_t size = base.U16(kHeadSize);
    if (size < kBaseHeaderSize || size > fileSize - p) break;
    const ByteView header = reader.Get(p, size);
    if (header.Size() != size) break;

    std::uint64_t data = 0;
    if (type == kMainHead) {
      // Everything after this header is AES output: no type, size or name can be read.
      if ((flags & kMhdPassword) != 0) return collector.Outcome(FailureKind::kEncryptedHeaders);
    } else if (type == kFileHead || type == kNewSubHead) {
      const bool large = (flags & kLhdLarge) != 0;
      const std::size_t fixed = large ? kLargeFileHeadSize : kFileHeadSize;
      if (size < fixed) break;
      data = header.U32(kPackSize);
      if (large) data |= std::uint64_t{header.U32(kHighPackSize)} << 32;
      const std::size_t nameSize = header.U16(kNameSize);
      if (nameSize > size - fixed) break;
      // Service headers (comments, streams, recovery records) carry a tag, not a path.
      if (type == kFileHead) {
        AddRar4Name(collector, header.Text(fixed, nameSize), (flags & kLhdUnicode) != 0,
                    header.U8(kHostOs), IsRar4Folder(header, flags));
        if (collector.Hit()) {
          collector.SetDetails(Rar4Details(header, flags, fixed + nameSize));
        }
      }
    } else if (type == kEndArcHead) {
      break;
    } else if ((flags & kLongBlock) != 0 || type == kSubHead || type == kProtectHead) {
      // The old subblock and recovery record carry a data size even without LONG_BLOCK.
      if (size < kAddSize + 4) break;
      data = header.U32(kAddSize);
    }
    const std::uint64_t end = p + size;
    if (data > fileSize - end) break;
    p = end + data;
  }
  return collector.Outcome();
}

// ---------------------------------------------------------------------------------------------
// RAR5

// Reads fields in order from one header; any read past its end marks the whole header bad.
class FieldCursor {
 public:
  explicit FieldCursor(const ByteView& view, std::size_t pos = 0) : view_(view), pos_(pos) {}

  bool Ok() const { return ok_; }
  std::size_t Pos() const { return pos_; }

  std::uint64_t Vint(std::size_t maxBytes = kMaxVintBytes) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; ok_ && i < maxBytes; ++i) {
      if (!view_.Has(pos_, 1)) break;
      const std::uint8_t byte = view_.U8(pos_++);
      value |= std::uint64_t{byte & 0x7FU} << (7 * i);
      if ((byte & 0x80U) == 0) return value;
    }
    ok_ = false;
    return 0;
  }

  void Skip(std::size_t n) {
    if (ok_ && view_.Has(pos_, n)) {
      pos_ += n;
    } else {
      ok_ = false;
    }
  }

 private:
  ByteView view_;
  std::size_t pos_;
  bool ok_ = true;
};

// RAR5 separates components by "/" alone, so a backslash is part of a name (made on Unix). Our
// paths separate components by "\": such a backslash becomes its full-width form, which looks
// alike and separates nothing.
std::string WithLiteralBackslashes(std::string name) {
  for (std::size_t at = name.find('\\'); at != std::string::npos; at = name.find('\\', at)) {
    name.replace(at, 1, kLiteralBackslash);
    at += kLiteralBackslash.size();
  }
  return name;
}

// The time record of the extra area: the modification time as a FILETIME, or as Unix seconds
// with, when flagged, its nanoseconds after all the times.
void ReadRar5Time(const ByteView& record, FieldCursor& fields, EntryDetails& details) {
  const std::uint64_t flags = fields.Vint();
  if (!fields.Ok() || (flags & kTime5Modified) == 0) return;
  const bool unix = (flags & kTime5Unix) != 0;
  const std::size_t width = unix ? 4 : 8;
  const std::size_t at = fields.Pos();
  if (!record.Has(at, width)) return;
  if (!unix) {
    SetFileTime(details, record.U64(at));
    return;
  }
  std::uint32_t nanos = 0;
  if ((flags & kTime5UnixNanos) != 0) {
    const std::size_t times =
        1U + ((flags & kTime5Created) != 0 ? 1U : 0U) + ((flags & kTime5Accessed) != 0 ? 1U : 0U);
    if (record.Has(at + times * 4, 4)) nanos = record.U32(at + times * 4);
  }
  SetUnixTime(details, static_cast<std::int64_t>(record.U32(at)), nanos);
}

// The extra area's records that tell of the entry: encryption and times.
void ReadRar5Extra(const ByteView& extra, EntryDetails& details) {
  FieldCursor records(extra);
  while (records.Ok() && records.Pos() < extra.Size()) {
    const std::uint64_t size = records.Vint();
    const std::size_t start = records.Pos();
    if (!records.Ok() || size == 0 || size > extra.Size() - start) return;
    const ByteView record = extra.Sub(start, static_cast<std::size_t>(size));
    FieldCursor fields(record);
    const std::uint64_t type = fields.Vint();
    if (type == kExtra5Crypt) details.encryption = EntryDetails::Encryption::kEncrypted;
    if (type == kExtra5Time && fields.Ok()) ReadRar5Time(record, fields, details);
    records.Skip(static_cast<std::size_t>(size));
  }
}

// Reads a file header's fields up to its name, which must end before the extra area.
bool AddRar5File(const ByteView& header, FieldCursor& fields, std::size_t fieldsEnd,
                 std::uint64_t dataSize, MatchCollector& collector) {
  EntryDetails details;
  const std::uint64_t fileFlags = fields.Vint();
  const std::uint64_t unpacked = fields.Vint();
  fields.Vint();  // attributes: host dependent, the directory flag is what counts
  std::uint32_t unixTime = 0;
  if ((fileFlags & kFhfl5UnixTime) != 0) {
    unixTime = header.U32(fields.Pos());
    fields.Skip(4);
  }
  if ((fileFlags & kFhfl5Crc32) != 0) fields.Skip(4);
  const std::uint64_t compression = fields.Vint();
  fields.Vint();  // host OS
  const std::uint64_t nameLength = fields.Vint();
  if (!fields.Ok() || fields.Pos() > fieldsEnd || nameLength > fieldsEnd - fields.Pos()) {
    return false;
  }
  const std::string_view name = header.Text(fields.Pos(), static_cast<std::size_t>(nameLength));
  collector.Add(WithLiteralBackslashes(DecodeName(name)), (fileFlags & kFhfl5Directory) != 0);
  if (!collector.Hit()) return true;
  if ((fileFlags & kFhfl5UnknownSize) == 0) details.size = unpacked;
  details.packed = dataSize;
  details.encryption = EntryDetails::Encryption::kNone;
  const std::uint64_t method = (compression >> kCompression5MethodShift) & kCompression5MethodMask;
  if (method < std::size(kMethodNames)) details.method = kMethodNames[method];
  if ((fileFlags & kFhfl5UnixTime) != 0) SetUnixTime(details, unixTime);
  ReadRar5Extra(header.Sub(fieldsEnd, header.Size() - fieldsEnd), details);
  collector.SetDetails(details);
  return true;
}

ReadOutcome WalkRar5(BlockReader& reader, std::uint64_t fileSize, MatchCollector& collector,
                     SearchHooks& hooks) {
  std::uint64_t p = kRar5Signature.size();
  while (p < fileSize && fileSize - p >= kMinHeader5Size) {
    if (PumpAndCheckAbort(hooks)) break;
    FieldCursor lead(reader.Get(p, kMinHeader5Size), kHeadCrc5Size);
    const std::uint64_t headerSize = lead.Vint(kMaxHeadSize5Bytes);
    if (!lead.Ok() || headerSize == 0) break;
    const std::uint64_t body = p + lead.Pos();
    if (headerSize > fileSize - body) break;
    const ByteView header = reader.Get(body, static_cast<std::size_t>(headerSize));
    if (header.Size() != headerSize) break;

    FieldCursor fields(header);
    const std::uint64_t type = fields.Vint();
    const std::uint64_t flags = fields.Vint();
    const std::uint64_t extraSize = (flags & kHfl5Extra) != 0 ? fields.Vint() : 0;
    const std::uint64_t data = (flags & kHfl5Data) != 0 ? fields.Vint() : 0;
    if (!fields.Ok()) break;

    // Every header after this one is AES output: nothing can be listed without the password.
    if (type == kHead5Crypt) return collector.Outcome(FailureKind::kEncryptedHeaders);
    if (type == kHead5EndArc) break;
    // Service headers (comments, quick-open data, streams) are not entries.
    if (type == kHead5File) {
      // The extra area only bounds the name; one that does not fit the header bounds nothing.
      const std::uint64_t fieldsEnd = extraSize <= headerSize ? headerSize - extraSize : headerSize;
      if (!AddRar5File(header, fields, static_cast<std::size_t>(fieldsEnd), data, collector)) {
        break;
      }
    }
    const std::uint64_t end = body + headerSize;
    if (data > fileSize - end) break;
    p = end + data;
  }
  return collector.Outcome();
}

}  // namespace

bool IsRarSignature(const ArchiveFile&, std::string_view head) {
  return head.starts_with(kMarkBlock) || head.starts_with(kRar5Signature);
}

ReadOutcome ListRarMatches(const ArchiveFile& file, const EntryMatcher& pattern, bool folderTarget,
                           SearchHooks& hooks, const NameEncoding& encoding) noexcept {
  MatchCollector collector(pattern, folderTarget, &hooks, encoding);
  try {
    BlockReader reader(file, kReadBlockSize);
    const std::uint64_t size = file.Size();
    if (reader.Get(0, kRar5Signature.size()).StartsWith(0, kRar5Signature)) {
      return WalkRar5(reader, size, collector, hooks);
    }
    if (reader.Get(0, kMarkBlock.size()).StartsWith(0, kMarkBlock)) {
      return WalkRar4(reader, size, collector, hooks);
    }
  } catch (...) {
    // Out of memory: the caller gets what was found before.
  }
  return collector.Outcome();
}

}  // namespace orvalen
