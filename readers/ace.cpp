#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "readers/crc32.h"
#include "readers/names.h"
#include "readers/readers.h"
#include "readers/signatures.h"
#include "readers/times.h"

namespace orvalen {

namespace {

// Fields every header starts with.
constexpr std::size_t kHeadCrc = 0;
constexpr std::size_t kHeadSize = 2;
constexpr std::size_t kHeadType = 4;
constexpr std::size_t kHeadFlags = 5;
constexpr std::size_t kAddSize = 7;
constexpr std::size_t kHeadSizeEnd = 4;    // HEAD_SIZE counts the bytes from here
constexpr std::uint16_t kMinHeadSize = 3;  // HEAD_TYPE and HEAD_FLAGS

constexpr std::uint8_t kTypeMain = 0;
constexpr std::uint8_t kTypeFile32 = 1;
constexpr std::uint8_t kTypeFile64 = 3;
constexpr std::uint8_t kLastKnownType = 5;  // the second 64-bit recovery record

constexpr std::uint16_t ACE_ADDSIZE = 0x0001;
constexpr std::uint16_t ACE_64BIT = 0x0004;
constexpr std::uint16_t ACE_PASSW = 0x4000;

constexpr const char* kMethodNames[] = {"Store", "LZ77", "Blocked"};

// Main header.
constexpr std::string_view kAceMagic = "**ACE**";
constexpr std::size_t kMainMagic = 7;
constexpr std::size_t kMinMainHeadSize = kMainMagic + kAceMagic.size() - kHeadSizeEnd;
// As far as the official unace searches (1024 sectors); SFX stubs are far smaller.
constexpr std::uint64_t kMainSearchWindow = 512 * 1024;
// Each mark costs a checksum over up to 64 KiB: a window packed with marks would take a minute.
// A stub holds a few; past this many false ones the search gives up.
constexpr int kMaxFalseMainMarks = 256;

// File header fields with 32-bit sizes; the 64-bit layout moves everything after PACK_SIZE and
// ORIG_SIZE by 8.
constexpr std::size_t kFilePackSize = 7;
constexpr std::size_t kFileOrigSize = 11;  // 15 with 64-bit sizes
constexpr std::size_t kFileFtime = 15;
constexpr std::size_t kFileAttr = 19;
constexpr std::size_t kFileTechInfoType = 27;
constexpr std::size_t kFileFnameSize = 33;
constexpr std::size_t kFileFname = 35;
constexpr std::size_t kFile64Shift = 8;

constexpr std::uint32_t kAttrDirectory = 0x10;

// The ACE checksum is the CRC-32 register without the final inversion; headers keep its low half.
std::uint16_t HeaderCrc(std::string_view checked) {
  return static_cast<std::uint16_t>(~Crc32(checked) & 0xFFFFU);
}

// A header that lies wholly inside the file, and whether its checksum holds.
struct Header {
  ByteView bytes;  // empty when the header is not whole inside the file
  bool checked = false;
};

Header ReadHeader(BlockReader& reader, std::uint64_t pos) {
  const ByteView start = reader.Get(pos, kHeadSizeEnd);
  if (start.Size() == 0) return {};
  const std::uint16_t headSize = start.U16(kHeadSize);
  const std::uint16_t headCrc = start.U16(kHeadCrc);
  if (headSize < kMinHeadSize) return {};
  const ByteView header = reader.Get(pos, kHeadSizeEnd + std::size_t{headSize});
  if (header.Size() == 0) return {};
  return {header, HeaderCrc(header.Text(kHeadSizeEnd, headSize)) == headCrc};
}

bool HasMainHeaderLayout(const ByteView& header) {
  return header.Size() >= kHeadSizeEnd + kMinMainHeadSize && header.U8(kHeadType) == kTypeMain &&
         (header.U16(kHeadFlags) & ACE_ADDSIZE) == 0 && header.StartsWith(kMainMagic, kAceMagic);
}

struct MainHeader {
  std::uint64_t pos = 0;
  bool checked = false;
};

// The main header is where its magic is and its checksum holds: the magic alone also occurs in
// SFX stubs, in recovery records and in stored data. At the start of the file the layout alone
// is enough: nothing else begins there, and a wrong bit must not hide the whole archive.
std::optional<MainHeader> FindMainHeader(const ArchiveFile& file, BlockReader& reader) {
  const Header first = ReadHeader(reader, 0);
  if (HasMainHeaderLayout(first.bytes)) return MainHeader{0, first.checked};
  const std::uint64_t windowLength = std::min(file.Size(), kMainSearchWindow);
  std::vector<char> window(static_cast<std::size_t>(windowLength));
  if (!file.ReadAt(0, window.data(), window.size())) return std::nullopt;
  const std::string_view text(window.data(), window.size());
  int falseMarks = 0;
  for (std::size_t hit = text.find(kAceMagic, kMainMagic + 1);
       hit != std::string_view::npos && falseMarks < kMaxFalseMainMarks;
       hit = text.find(kAceMagic, hit + 1), ++falseMarks) {
    const Header candidate = ReadHeader(reader, hit - kMainMagic);
    if (candidate.checked && HasMainHeaderLayout(candidate.bytes)) {
      return MainHeader{hit - kMainMagic, true};
    }
  }
  return std::nullopt;
}

struct FileEntry {
  std::string_view rawName;
  bool isFolder = false;
};

EntryDetails ReadFileDetails(const ByteView& header, bool wideSizes) {
  const std::size_t shift = wideSizes ? kFile64Shift : 0;
  EntryDetails details;
  details.packed = wideSizes ? header.U64(kFilePackSize) : header.U32(kFilePackSize);
  details.size = wideSizes ? header.U64(kFileOrigSize + shift / 2) : header.U32(kFileOrigSize);
  details.encryption = (header.U16(kHeadFlags) & ACE_PASSW) != 0
                           ? EntryDetails::Encryption::kEncrypted
                           : EntryDetails::Encryption::kNone;
  const std::uint8_t type = header.U8(kFileTechInfoType + shift);
  if (type < std::size(kMethodNames)) details.method = kMethodNames[type];
  SetDosTime(details, header.U32(kFileFtime + shift));
  return details;
}

// The name and kind of a file header, or nothing when its name does not fit inside it.
std::optional<FileEntry> ReadFileHeader(const ByteView& header, bool wideSizes) {
  const std::size_t shift = wideSizes ? kFile64Shift : 0;
  const std::size_t nameSizeAt = kFileFnameSize + shift;
  if (!header.Has(nameSizeAt, 2)) return std::nullopt;
  const std::size_t nameSize = header.U16(nameSizeAt);
  if (!header.Has(kFileFname + shift, nameSize)) return std::nullopt;
  std::string_view name = header.Text(kFileFname + shift, nameSize);
  // A zero byte ends the name, as in the tools that write and read the format.
  name = name.substr(0, name.find('\0'));
  return FileEntry{name, (header.U32(kFileAttr + shift) & kAttrDirectory) != 0};
}

}  // namespace

bool IsAceSignature(const ArchiveFile&, std::string_view head) {
  return head.substr(std::min(head.size(), kMainMagic)).starts_with(kAceMagic);
}

ReadOutcome ListAceMatches(const ArchiveFile& file, const EntryMatcher& pattern, bool folderTarget,
                           SearchHooks& hooks, const NameEncoding& encoding) noexcept {
  MatchCollector collector(pattern, folderTarget, &hooks, encoding);
  bool damaged = false;
  try {
    BlockReader reader(file);
    const std::optional<MainHeader> main = FindMainHeader(file, reader);
    if (!main) return {{}, FailureKind::kDamaged, {}};
    damaged = !main->checked;
    const std::uint64_t size = file.Size();
    std::uint64_t p = main->pos + kHeadSizeEnd + reader.Get(main->pos, kHeadSizeEnd).U16(kHeadSize);

    // No end header exists: the walk ends at the end of the file, or at the first header that is
    // cut short or makes no sense. A header failing its checksum is still walked by its sizes,
    // and its entry listed when its layout holds, but the archive is reported damaged.
    while (p < size) {
      if (PumpAndCheckAbort(hooks)) break;
      // A header too short to hold its type is no header; one cut short is a cut archive.
      const ByteView start = reader.Get(p, kHeadSizeEnd);
      if (start.Size() != 0 && start.U16(kHeadSize) < kMinHeadSize) {
        damaged = true;
        break;
      }
      const Header header = ReadHeader(reader, p);
      if (header.bytes.Size() == 0) break;
      const std::uint8_t type = header.bytes.U8(kHeadType);
      const std::uint16_t flags = header.bytes.U16(kHeadFlags);
      const bool wideSizes = (flags & ACE_64BIT) != 0;
      if (!header.checked) {
        damaged = true;
        // Past a wrong checksum only the known layouts are trusted to lead on.
        if (type > kLastKnownType) break;
      }

      std::uint64_t addSize = 0;
      if ((flags & ACE_ADDSIZE) != 0) {
        const std::size_t width = wideSizes ? 8 : 4;
        if (!header.bytes.Has(kAddSize, width)) break;
        addSize = wideSizes ? header.bytes.U64(kAddSize) : header.bytes.U32(kAddSize);
      }
      if (type == kTypeFile32 || type == kTypeFile64) {
        if (const std::optional<FileEntry> entry = ReadFileHeader(header.bytes, wideSizes)) {
          // The format has no Unicode names: every name is in the DOS code page of its maker.
          if (!entry->rawName.empty()) {
            collector.AddStored(entry->rawName, entry->isFolder, {true, ""});
            if (collector.Hit()) collector.SetDetails(ReadFileDetails(header.bytes, wideSizes));
          }
        }
      }

      const std::uint64_t dataStart = p + header.bytes.Size();
      // Data that runs past the end (a cut archive) leaves nothing behind it to walk.
      if (addSize >= size - dataStart) break;
      p = dataStart + addSize;
    }
  } catch (...) {
    // Out of memory: the caller gets what was found before.
  }
  return collector.Outcome(damaged ? FailureKind::kDamaged : FailureKind::kNone);
}

}  // namespace orvalen
