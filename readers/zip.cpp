#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"
#include "readers/crc32.h"
#include "readers/names.h"
#include "readers/readers.h"
#include "readers/signatures.h"
#include "readers/times.h"

namespace orvalen {

namespace {

constexpr std::string_view kEocdSignature = "PK\x05\x06";
constexpr std::string_view kZip64LocatorSignature = "PK\x06\x07";
constexpr std::string_view kZip64EocdSignature = "PK\x06\x06";
constexpr std::string_view kCdSignature = "PK\x01\x02";
constexpr std::string_view kLocalSignature = "PK\x03\x04";
constexpr std::string_view kDataDescriptorSignature = "PK\x07\x08";
constexpr std::string_view kDigitalSignatureSignature = "PK\x05\x05";
constexpr std::string_view kArchiveExtraDataSignature = "PK\x06\x08";
// What may follow an entry's data in a sound archive: another entry, or the catalogue's records.
constexpr std::array<std::string_view, 6> kRecordSignatures = {
    kLocalSignature,     kCdSignature,  kDigitalSignatureSignature, kArchiveExtraDataSignature,
    kZip64EocdSignature, kEocdSignature};

constexpr std::size_t kEocdSize = 22;
constexpr std::size_t kEocdThisDisk = 4;
constexpr std::size_t kEocdCdDisk = 6;
constexpr std::size_t kEocdCdSize = 12;
constexpr std::size_t kEocdCdOffset = 16;
constexpr std::size_t kEocdCommentLength = 20;
constexpr std::size_t kMaxComment = 65535;
// Most archives end in an end record without a comment right behind a small catalogue: one read
// of this much of the tail usually holds both, and the catalogue walk reuses it.
constexpr std::size_t kShortTail = 16 * 1024;

constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64LocatorEocdOffset = 8;
constexpr std::size_t kZip64EocdSize = 56;
constexpr std::size_t kZip64EocdThisDisk = 16;
constexpr std::size_t kZip64EocdCdDisk = 20;
constexpr std::size_t kZip64EocdCdSize = 40;
constexpr std::size_t kZip64EocdCdOffset = 48;

constexpr std::size_t kCdHeaderSize = 46;
constexpr std::size_t kCdVersionMadeByHost = 5;
constexpr std::size_t kCdFlags = 8;
constexpr std::size_t kCdMethod = 10;
constexpr std::size_t kCdLastModTime = 12;  // the date follows: one 32-bit DOS date and time
constexpr std::size_t kCdCompressedSize = 20;
constexpr std::size_t kCdUncompressedSize = 24;
constexpr std::size_t kCdDiskNumberStart = 34;
constexpr std::size_t kCdFileNameLength = 28;
constexpr std::size_t kCdExtraFieldLength = 30;
constexpr std::size_t kCdFileCommentLength = 32;
constexpr std::size_t kCdExternalAttributes = 38;
constexpr std::size_t kCdLocalHeaderOffset = 42;

constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kLocalVersionNeeded = 4;
constexpr std::size_t kLocalFlags = 6;
constexpr std::size_t kLocalMethod = 8;
constexpr std::size_t kLocalLastModTime = 10;
constexpr std::size_t kLocalCompressedSize = 18;
constexpr std::size_t kLocalUncompressedSize = 22;
constexpr std::size_t kLocalFileNameLength = 26;
constexpr std::size_t kLocalExtraFieldLength = 28;

constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagDataDescriptor = 0x0008;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kFlagUtf8 = 0x0800;
constexpr std::uint16_t kFlagEncryptedCatalogue = 0x2000;
constexpr std::uint16_t kExtraZip64 = 0x0001;
constexpr std::uint32_t kSaturated32 = 0xFFFFFFFF;
constexpr std::uint16_t kExtraUnicodePath = 0x7075;
constexpr std::uint16_t kExtraNtfs = 0x000A;
constexpr std::uint16_t kNtfsTimesTag = 0x0001;
constexpr std::uint16_t kExtraExtendedTimestamp = 0x5455;
constexpr std::uint8_t kTimestampModified = 0x01;
constexpr std::uint16_t kExtraInfoZipUnix = 0x5855;
constexpr std::uint16_t kExtraPkwareUnix = 0x000D;
constexpr std::uint16_t kExtraAes = 0x9901;
constexpr std::size_t kAesActualMethod = 5;
constexpr std::uint16_t kMethodAes = 99;

// The compression methods of the application note (and 99, AES encryption): anything else in
// a local header is not one.
constexpr std::array<std::uint16_t, 23> kKnownMethods = {
    0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 12, 14, 16, 18, 19, 20, 93, 94, 95, 96, 97, 98, 99};
constexpr std::uint16_t kMaxVersionNeeded = 63;  // 6.3, the application note's latest
constexpr std::uint16_t kMaxHostSystem = 19;     // the last host the application note names

constexpr std::uint8_t kHostMsDos = 0;
constexpr std::uint8_t kHostOs2 = 6;
constexpr std::uint8_t kHostUnix = 3;
constexpr std::uint8_t kHostNtfs = 10;
constexpr std::uint8_t kHostVfat = 14;
constexpr std::uint8_t kHostMacOs = 19;
constexpr std::uint32_t kDosDirectory = 0x10;
constexpr std::uint32_t kUnixTypeMask = 0xF000;
constexpr std::uint32_t kUnixDirectory = 0x4000;

// Where the central directory lies, and the position of the record that follows it.
struct Catalogue {
  std::uint64_t cdStart = 0;
  std::uint64_t cdEnd = 0;
};

// How well an end record's statement of its central directory agrees with the file. The end
// record's bytes also occur in comments and in stored inner archives: only a record that
// agrees with the file is taken for sure; the others serve when no record agrees.
enum class Fit {
  kNone,
  kEmptyElsewhere,  // an empty directory said to lie where the record is not
  kStartsThere,     // a directory starts at the stated offset but does not end at the record
  kEndsAtRecord,    // a directory ends right at the record, behind data that shifts offsets
  kExact,           // a directory starts at the stated offset and ends right at the record
};

struct Candidate {
  Catalogue catalogue;
  Fit fit = Fit::kNone;
};

// Whether data before the archive (a self-extractor stub) may have shifted its offsets. Not when
// its first entry starts the file: a catalogue found elsewhere than its offsets say then belongs
// to an archive stored inside it, or to none. Asked only off the usual path, so read apart.
bool MayBeShifted(const ArchiveFile& file) {
  std::array<char, kLocalSignature.size()> head{};
  return !file.ReadAt(0, head.data(), head.size()) ||
         std::string_view(head.data(), head.size()) != kLocalSignature;
}

bool HasCdSignature(BlockReader& reader, std::uint64_t at) {
  const ByteView v = reader.Get(at, kCdSignature.size());
  return v.StartsWith(0, kCdSignature);
}

// Reads the central directory's place from the end record at eocdPos (and its ZIP64 records).
Candidate LocateCatalogue(const ArchiveFile& file, BlockReader& reader, const ByteView& eocd,
                          std::uint64_t eocdPos) {
  std::uint64_t thisDisk = eocd.U16(kEocdThisDisk);
  std::uint64_t cdDisk = eocd.U16(kEocdCdDisk);
  std::uint64_t cdSize = eocd.U32(kEocdCdSize);
  std::uint64_t cdOffset = eocd.U32(kEocdCdOffset);
  std::uint64_t recordPos = eocdPos;  // the catalogue ends before this

  // Some writers emit ZIP64 records even when no field is saturated: look for the locator always.
  if (eocdPos >= kZip64LocatorSize) {
    const std::uint64_t locatorPos = eocdPos - kZip64LocatorSize;
    const ByteView locator = reader.Get(locatorPos, kZip64LocatorSize);
    if (locator.StartsWith(0, kZip64LocatorSignature)) {
      std::uint64_t z64Pos = locator.U64(kZip64LocatorEocdOffset);
      // Data before the archive shifts the stated offset; the record normally ends at the locator.
      if (!reader.Get(z64Pos, kZip64EocdSize).StartsWith(0, kZip64EocdSignature) &&
          locatorPos >= kZip64EocdSize) {
        z64Pos = locatorPos - kZip64EocdSize;
      }
      const ByteView z64 = reader.Get(z64Pos, kZip64EocdSize);
      if (z64.StartsWith(0, kZip64EocdSignature) && z64Pos < locatorPos) {
        thisDisk = z64.U32(kZip64EocdThisDisk);
        cdDisk = z64.U32(kZip64EocdCdDisk);
        cdSize = z64.U64(kZip64EocdCdSize);
        cdOffset = z64.U64(kZip64EocdCdOffset);
        recordPos = z64Pos;
      }
    }
  }
  // A catalogue on another disk of a spanned set is not in this file.
  if (cdDisk != thisDisk) return {};
  if (cdSize == 0) {
    if (cdOffset == recordPos) return {Catalogue{recordPos, recordPos}, Fit::kExact};
    if (MayBeShifted(file)) return {Catalogue{recordPos, recordPos}, Fit::kEmptyElsewhere};
    return {};
  }
  if (cdOffset < recordPos && HasCdSignature(reader, cdOffset)) {
    const Fit fit = cdSize == recordPos - cdOffset ? Fit::kExact : Fit::kStartsThere;
    return {Catalogue{cdOffset, recordPos}, fit};
  }
  // Self-extractor stubs shift every offset: the catalogue then ends right at the record.
  if (cdSize <= recordPos && HasCdSignature(reader, recordPos - cdSize) && MayBeShifted(file)) {
    return {Catalogue{recordPos - cdSize, recordPos}, Fit::kEndsAtRecord};
  }
  return {};
}

bool Agrees(Fit fit) {
  return fit == Fit::kExact || fit == Fit::kEndsAtRecord;
}

// Scans the last tailLength bytes back from the end for an end record whose comment reaches the
// end of the file (strict) or lies inside it. Returns the first record that agrees with the file;
// the best of the others found on the way is kept in fallback.
std::optional<Catalogue> ScanTail(const ArchiveFile& file, BlockReader& reader,
                                  std::uint64_t tailLength, bool strict, Candidate& fallback) {
  const std::uint64_t tailStart = file.Size() - tailLength;
  const auto n = static_cast<std::size_t>(tailLength);
  ByteView tail = reader.Get(tailStart, n);
  if (tail.Size() != n) return std::nullopt;
  for (std::size_t e = n - kEocdSize + 1; e-- > 0;) {
    // The first byte alone rules out almost every position, cheaper than a comparison.
    if (tail.U8(e) != kEocdSignature[0] || !tail.StartsWith(e, kEocdSignature)) continue;
    const std::uint64_t end = e + kEocdSize + tail.U16(e + kEocdCommentLength);
    if (strict ? end != n : end > n) continue;
    std::array<std::uint8_t, kEocdSize> record{};
    std::copy_n(tail.Data() + e, kEocdSize, record.begin());
    const Candidate found =
        LocateCatalogue(file, reader, ByteView(record.data(), record.size()), tailStart + e);
    if (Agrees(found.fit)) return found.catalogue;
    if (found.fit > fallback.fit) fallback = found;
    // Locating the catalogue may have refilled the reader's buffer.
    tail = reader.Get(tailStart, n);
    if (tail.Size() != n) return std::nullopt;
  }
  return std::nullopt;
}

// First pass: the comment ends exactly at the end of the file; second: trailing junk allowed.
// A strict pass over a short tail first finds what the first full pass would find first.
std::optional<Catalogue> FindCatalogue(const ArchiveFile& file, BlockReader& reader) {
  const std::uint64_t size = file.Size();
  if (size < kEocdSize) return std::nullopt;
  const std::uint64_t tailLength = std::min<std::uint64_t>(size, kEocdSize + kMaxComment);
  Candidate fallback;
  if (tailLength > kShortTail) {
    if (auto found = ScanTail(file, reader, kShortTail, true, fallback)) return found;
  }
  for (const bool strict : {true, false}) {
    if (auto found = ScanTail(file, reader, tailLength, strict, fallback)) return found;
  }
  if (fallback.fit != Fit::kNone) return fallback.catalogue;
  return std::nullopt;
}

bool IsFolderByAttributes(std::uint8_t host, std::uint32_t external) {
  switch (host) {
    case kHostUnix:
    case kHostMacOs:
      if ((external >> 16) != 0) return ((external >> 16) & kUnixTypeMask) == kUnixDirectory;
      return (external & kDosDirectory) != 0;
    case kHostMsDos:
    case kHostOs2:
    case kHostNtfs:
    case kHostVfat:
      return (external & kDosDirectory) != 0;
    default:
      return false;
  }
}

// The Info-ZIP Unicode path, when present, made for this very name and valid UTF-8.
std::optional<std::string_view> UnicodePath(const ByteView& extra, std::string_view rawName) {
  for (std::size_t p = 0; extra.Has(p, 4);) {
    const std::uint16_t id = extra.U16(p);
    const std::uint16_t length = extra.U16(p + 2);
    const ByteView data = extra.Sub(p + 4, length);
    if (data.Size() != length) break;
    if (id == kExtraUnicodePath && length >= 5 && data.U8(0) == 1 &&
        data.U32(1) == Crc32(rawName)) {
      const std::string_view path = data.Text(5, length - 5);
      return IsValidUtf8(path) ? std::optional(path) : std::nullopt;
    }
    p += 4 + std::size_t{length};
  }
  return std::nullopt;
}

// Local headers do not tell the system that made the archive.
constexpr std::uint8_t kHostUnknown = 0xFF;

// A name flagged as UTF-8, or a matching Unicode path field, is UTF-8; a flagged name that is
// not valid UTF-8 was flagged wrongly and is read like any stored name. Legacy names are in the
// DOS code page of the system that made the archive (the format itself names CP437), or in the
// system's own page on Unix.
// Returns as MatchCollector::Add does.
bool AddEntry(MatchCollector& collector, std::string_view raw, const ByteView& extra,
              std::uint16_t flags, std::uint8_t host, bool isFolder) {
  if ((flags & kFlagUtf8) != 0) {
    if (IsAscii(raw) || IsValidUtf8(raw)) return collector.Add(raw, isFolder);
  } else if (extra.Size() > 0) {
    if (const std::optional<std::string_view> unicode = UnicodePath(extra, raw)) {
      return collector.Add(*unicode, isFolder);
    }
  }
  return collector.AddStored(raw, isFolder, {host != kHostUnix && host != kHostMacOs, "CP437"});
}

// The compressed size from a local header's ZIP64 field: uncompressed size first, then this.
std::optional<std::uint64_t> Zip64CompressedSize(const ByteView& extra) {
  for (std::size_t p = 0; extra.Has(p, 4);) {
    const std::uint16_t id = extra.U16(p);
    const std::uint16_t length = extra.U16(p + 2);
    if (id == kExtraZip64 && length >= 16 && extra.Has(p + 4, 16)) return extra.U64(p + 12);
    p += 4 + std::size_t{length};
  }
  return std::nullopt;
}

const char* MethodName(std::uint16_t method) {
  switch (method) {
    case 0:
      return "Store";
    case 1:
      return "Shrink";
    case 2:
    case 3:
    case 4:
    case 5:
      return "Reduce";
    case 6:
      return "Implode";
    case 8:
      return "Deflate";
    case 9:
      return "Deflate64";
    case 10:
      return "PKImplode";
    case 12:
      return "BZip2";
    case 14:
      return "LZMA";
    case 18:
      return "Terse";
    case 19:
      return "LZ77";
    case 20:
    case 93:
      return "Zstd";
    case 94:
      return "MP3";
    case 95:
      return "XZ";
    case 96:
      return "JPEG";
    case 97:
      return "WavPack";
    case 98:
      return "PPMd";
    default:
      return nullptr;
  }
}

// The sizes saturated in the fixed fields, from the ZIP64 field (which holds only those, in
// this order), and the times and the real method from the extra fields. Of the times the most
// precise wins: NTFS (100 ns), then the Unix ones (seconds), then the DOS fields (2 seconds).
EntryDetails ZipDetails(std::uint16_t flags, std::uint16_t method, std::uint32_t dosTime,
                        std::uint64_t size, std::uint64_t packed, const ByteView& extra) {
  EntryDetails details;
  details.size = size;
  details.packed = packed;
  details.encryption = (flags & kFlagEncrypted) != 0 ? EntryDetails::Encryption::kEncrypted
                                                     : EntryDetails::Encryption::kNone;
  details.method = MethodName(method);
  SetDosTime(details, dosTime);
  int precision = 0;  // of the time taken: 1 Unix seconds, 2 NTFS
  for (std::size_t p = 0; extra.Has(p, 4);) {
    const std::uint16_t id = extra.U16(p);
    const std::uint16_t length = extra.U16(p + 2);
    const ByteView data = extra.Sub(p + 4, length);
    if (data.Size() != length) break;
    p += 4 + std::size_t{length};
    if (id == kExtraZip64) {
      std::size_t at = 0;
      for (std::uint64_t* field : {&details.size, &details.packed}) {
        if (*field != kSaturated32) continue;
        *field = data.Has(at, 8) ? data.U64(at) : EntryDetails::kUnknownSize;
        at += 8;
      }
    } else if (id == kExtraNtfs) {
      // Four reserved bytes, then tagged attributes; tag 1 holds the modification time first.
      for (std::size_t q = 4; data.Has(q, 4);) {
        const std::uint16_t tag = data.U16(q);
        const std::uint16_t tagSize = data.U16(q + 2);
        if (tag == kNtfsTimesTag && tagSize >= 8 && data.Has(q + 4, 8) && data.U64(q + 4) != 0) {
          SetFileTime(details, data.U64(q + 4));
          precision = 2;
        }
        q += 4 + std::size_t{tagSize};
      }
    } else if (id == kExtraExtendedTimestamp && precision < 1) {
      if (length >= 5 && (data.U8(0) & kTimestampModified) != 0) {
        SetUnixTime(details, static_cast<std::int32_t>(data.U32(1)));
        precision = 1;
      }
    } else if ((id == kExtraInfoZipUnix || id == kExtraPkwareUnix) && precision < 1) {
      // Both start with the access time, then the modification time.
      if (length >= 8) {
        SetUnixTime(details, static_cast<std::int32_t>(data.U32(4)));  // after the access time
        precision = 1;
      }
    } else if (id == kExtraAes && method == kMethodAes && length >= 7) {
      details.method = MethodName(data.U16(kAesActualMethod));
    }
  }
  return details;
}

// Where a central directory entry's data lies when it is stored as it is, checked against its
// local header; nullopt when it is compressed, encrypted, on another disk, or not where it is
// said to be (data before the archive shifts offsets: such an entry is not read in place).
std::optional<StoredBytes> StoredPlace(const ArchiveFile& file, BlockReader& reader,
                                       const ByteView& header, const ByteView& extra) {
  if (header.U16(kCdMethod) != kMethodStored || (header.U16(kCdFlags) & kFlagEncrypted) != 0) {
    return std::nullopt;
  }
  std::uint64_t uncompressed = header.U32(kCdUncompressedSize);
  std::uint64_t compressed = header.U32(kCdCompressedSize);
  std::uint64_t offset = header.U32(kCdLocalHeaderOffset);
  std::uint64_t disk = header.U16(kCdDiskNumberStart);
  // The ZIP64 field holds, in this order, only the values saturated in the header.
  for (std::size_t p = 0; extra.Has(p, 4);) {
    const std::uint16_t id = extra.U16(p);
    const std::uint16_t length = extra.U16(p + 2);
    if (id == kExtraZip64) {
      std::size_t at = p + 4;
      const std::size_t end = at + length;
      const auto wide = [&](std::uint64_t& value) {
        if (value != kSaturated32) return true;
        if (at + 8 > end || !extra.Has(at, 8)) return false;
        value = extra.U64(at);
        at += 8;
        return true;
      };
      if (!wide(uncompressed) || !wide(compressed) || !wide(offset)) return std::nullopt;
      if (disk == 0xFFFF && at + 4 <= end && extra.Has(at, 4)) disk = extra.U32(at);
      break;
    }
    p += 4 + std::size_t{length};
  }
  if (disk != 0 || compressed != uncompressed || !reader.Inside(offset, kLocalHeaderSize)) {
    return std::nullopt;
  }
  const ByteView local = reader.Get(offset, kLocalHeaderSize);
  if (!local.StartsWith(0, kLocalSignature) || local.U16(kLocalMethod) != kMethodStored) {
    return std::nullopt;
  }
  const std::uint64_t data = offset + kLocalHeaderSize + local.U16(kLocalFileNameLength) +
                             local.U16(kLocalExtraFieldLength);
  if (data > file.Size() || compressed > file.Size() - data) return std::nullopt;
  return StoredBytes{data, compressed};
}

bool IsKnownMethod(std::uint16_t method) {
  return std::find(kKnownMethods.begin(), kKnownMethods.end(), method) != kKnownMethods.end();
}

// A local header's version is the lowest version of the format able to extract the entry, in its
// low byte; some writers put their host system in the high byte, as in "version made by".
bool IsPlausibleVersion(std::uint16_t version) {
  return (version & 0xFFU) <= kMaxVersionNeeded && (version >> 8) <= kMaxHostSystem;
}

// A name that lists as itself: no control characters (which never begin a real name and abound
// in packed bytes), and valid UTF-8 when flagged so.
bool IsPlausibleName(std::string_view raw, std::uint16_t flags) {
  for (const char c : raw) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  return (flags & kFlagUtf8) == 0 || IsValidUtf8(raw);
}

// Whether a record of the archive's own (or the end of the file) starts exactly at pos: what an
// entry's data must be followed by.
bool IsRecordBoundary(BlockReader& reader, std::uint64_t size, std::uint64_t pos) {
  if (pos == size) return true;
  const ByteView v = reader.Get(pos, kLocalSignature.size());
  return std::any_of(kRecordSignatures.begin(), kRecordSignatures.end(),
                     [&v](std::string_view signature) { return v.StartsWith(0, signature); });
}

// Where the record after an entry's data starts: right behind the data, or behind a data
// descriptor (with or without its signature, with 32- or 64-bit sizes) when the entry has one.
std::optional<std::uint64_t> NextRecord(BlockReader& reader, std::uint64_t size,
                                        std::uint64_t dataEnd, bool hasDescriptor) {
  if (IsRecordBoundary(reader, size, dataEnd)) return dataEnd;
  if (!hasDescriptor) return std::nullopt;
  const bool withSignature =
      reader.Get(dataEnd, kDataDescriptorSignature.size()).StartsWith(0, kDataDescriptorSignature);
  const std::uint64_t lead = withSignature ? kDataDescriptorSignature.size() : 0;
  for (const std::uint64_t sizes : {8U, 16U}) {
    const std::uint64_t length = lead + 4 + sizes;  // CRC-32, then both sizes
    if (length <= size - dataEnd && IsRecordBoundary(reader, size, dataEnd + length)) {
      return dataEnd + length;
    }
  }
  return std::nullopt;
}

// Without a usable central directory (a download cut short, a damaged end) the local headers
// still name the entries. A header is taken only where the previous entry's data ends, and only
// when it is whole, plausible, and its own data ends where the next record starts: packed data
// is never searched for signatures, since it holds them too (a stored inner archive, chance).
ReadOutcome WalkLocalHeaders(const ArchiveFile& file, BlockReader& reader,
                             MatchCollector& collector, SearchHooks& hooks) {
  const std::uint64_t size = file.Size();
  std::uint64_t p = 0;
  while (reader.Get(p, kLocalHeaderSize).StartsWith(0, kLocalSignature)) {
    if (PumpAndCheckAbort(hooks)) break;
    const ByteView header = reader.Get(p, kLocalHeaderSize);
    const std::uint16_t flags = header.U16(kLocalFlags);
    if (!IsPlausibleVersion(header.U16(kLocalVersionNeeded)) ||
        !IsKnownMethod(header.U16(kLocalMethod))) {
      break;
    }
    // The real names are in the encrypted directory; these and the names before are placeholders.
    if ((flags & kFlagEncryptedCatalogue) != 0) {
      return {collector.Discard(), FailureKind::kEncryptedCatalogue, {}};
    }
    const std::size_t n = header.U16(kLocalFileNameLength);
    const std::size_t m = header.U16(kLocalExtraFieldLength);
    const std::uint64_t dataStart = p + kLocalHeaderSize + n + m;
    if (dataStart > size) break;
    const ByteView variable = reader.Get(p + kLocalHeaderSize, n + m);
    if (variable.Size() != n + m) break;
    const std::string_view rawName = variable.Text(0, n);
    if (!IsPlausibleName(rawName, flags)) break;

    std::uint64_t packed = header.U32(kLocalCompressedSize);
    if (packed == kSaturated32) {
      const std::optional<std::uint64_t> wide = Zip64CompressedSize(variable.Sub(n, m));
      if (!wide) break;
      packed = *wide;
    }
    const bool hasDescriptor = (flags & kFlagDataDescriptor) != 0;
    // Sizes that follow the data can't tell where the data ends.
    if (hasDescriptor && packed == 0 && header.U32(kLocalUncompressedSize) == 0) break;
    if (packed > size - dataStart) break;
    const std::optional<std::uint64_t> next =
        NextRecord(reader, size, dataStart + packed, hasDescriptor);
    if (!next) break;
    if (n > 0) {
      // Read again: finding the next record may have refilled the reader's buffer.
      const ByteView again = reader.Get(p, kLocalHeaderSize + n + m);
      if (again.Size() != kLocalHeaderSize + n + m) break;
      const ByteView extra = again.Sub(kLocalHeaderSize + n, m);
      const bool inner =
          AddEntry(collector, again.Text(kLocalHeaderSize, n), extra, flags, kHostUnknown, false);
      if (collector.Hit()) {
        // Sizes that follow the data are unknown here, but where the data ends is not.
        const std::uint64_t unpacked = again.U32(kLocalUncompressedSize);
        EntryDetails details =
            ZipDetails(flags, again.U16(kLocalMethod), again.U32(kLocalLastModTime),
                       hasDescriptor && unpacked == 0 ? EntryDetails::kUnknownSize : unpacked,
                       kSaturated32, extra);
        details.packed = packed;
        collector.SetDetails(details);
      }
      if (inner && again.U16(kLocalMethod) == kMethodStored && (flags & kFlagEncrypted) == 0 &&
          !hasDescriptor) {
        collector.StoredAt({dataStart, packed});
      }
    }
    p = *next;
  }
  // Whether or not the headers were all sound, the archive's own catalogue was not usable.
  return collector.Outcome(FailureKind::kDamaged);
}

}  // namespace

bool StartsWithZipRecord(std::string_view head) {
  for (std::string_view record : {kLocalSignature, kEocdSignature, kDataDescriptorSignature}) {
    if (head.starts_with(record)) return true;
  }
  return false;
}

bool IsZipSignature(const ArchiveFile& file, std::string_view head) {
  // The two letters every record's signature starts with.
  if (head.starts_with(kLocalSignature.substr(0, 2))) return true;
  const std::uint64_t length = std::min<std::uint64_t>(file.Size(), kEocdSize + kMaxComment);
  std::string tail(static_cast<std::size_t>(length), '\0');
  if (!file.ReadAt(file.Size() - length, tail.data(), tail.size())) return false;
  return tail.find(kEocdSignature) != std::string::npos;
}

ReadOutcome ListZipMatches(const ArchiveFile& file, const EntryMatcher& pattern, bool folderTarget,
                           SearchHooks& hooks, const NameEncoding& encoding) noexcept {
  MatchCollector collector(pattern, folderTarget, &hooks, encoding);
  try {
    BlockReader reader(file);
    const std::optional<Catalogue> catalogue = FindCatalogue(file, reader);
    if (!catalogue) return WalkLocalHeaders(file, reader, collector, hooks);

    std::uint64_t p = catalogue->cdStart;
    // Bounded by the record after the catalogue and by signatures; the stored count is not
    // trusted, since writers let it wrap past 65535 without ZIP64.
    while (p < catalogue->cdEnd && catalogue->cdEnd - p >= kCdHeaderSize) {
      if (PumpAndCheckAbort(hooks)) break;
      const ByteView header = reader.Get(p, kCdHeaderSize);
      if (!header.StartsWith(0, kCdSignature)) break;
      const std::size_t n = header.U16(kCdFileNameLength);
      const std::size_t m = header.U16(kCdExtraFieldLength);
      const std::size_t k = header.U16(kCdFileCommentLength);
      const std::uint64_t next = p + kCdHeaderSize + n + m + k;
      if (next > catalogue->cdEnd) break;
      const std::uint8_t host = header.U8(kCdVersionMadeByHost);
      const std::uint16_t flags = header.U16(kCdFlags);
      const std::uint32_t external = header.U32(kCdExternalAttributes);

      if (n > 0) {
        // The whole record at once: reading its name apart may refill the reader's buffer.
        const ByteView record = reader.Get(p, kCdHeaderSize + n + m);
        const ByteView variable = record.Sub(kCdHeaderSize, n + m);
        const bool inner = AddEntry(collector, variable.Text(0, n), variable.Sub(n, m), flags, host,
                                    IsFolderByAttributes(host, external));
        if (collector.Hit()) {
          collector.SetDetails(ZipDetails(flags, record.U16(kCdMethod), record.U32(kCdLastModTime),
                                          record.U32(kCdUncompressedSize),
                                          record.U32(kCdCompressedSize), variable.Sub(n, m)));
        }
        if (inner) {
          // A copy: reading the local header may refill the reader's buffer.
          const std::vector<std::uint8_t> copy(record.Data(), record.Data() + record.Size());
          const ByteView entry(copy.data(), copy.size());
          const auto stored = StoredPlace(file, reader, entry, entry.Sub(kCdHeaderSize + n, m));
          if (stored) collector.StoredAt(*stored);
        }
      }
      p = next;
    }
  } catch (...) {
    // Out of memory: the caller gets what was found before.
  }
  return collector.Outcome();
}

}  // namespace orvalen
