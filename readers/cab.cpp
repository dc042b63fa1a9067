#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "core/text.h"
#include "readers/names.h"
#include "readers/readers.h"
#include "readers/signatures.h"
#include "readers/times.h"

namespace orvalen {

namespace {

constexpr std::string_view kCabSignature = "MSCF";
// The signature plus a zero reserved1: the bare signature also turns up in self-extractor stubs.
constexpr std::string_view kCabinetMark{"MSCF\0\0\0\0", 8};
constexpr std::uint64_t kMarkSearchLength = 128 * 1024;

constexpr std::size_t CFHEADER_size = 36;
constexpr std::size_t CFHEADER_coffFiles = 16;
constexpr std::size_t CFHEADER_cFolders = 26;
constexpr std::size_t CFHEADER_cFiles = 28;
constexpr std::size_t CFHEADER_flags = 30;
// Present only with cfhdrRESERVE_PRESENT, right after the fixed header.
constexpr std::size_t CFRESERVE_size = 4;
constexpr std::size_t CFRESERVE_cbCFHeader = 0;
constexpr std::size_t CFRESERVE_cbCFFolder = 2;

constexpr std::uint16_t cfhdrPREV_CABINET = 0x0001;
constexpr std::uint16_t cfhdrNEXT_CABINET = 0x0002;
constexpr std::uint16_t cfhdrRESERVE_PRESENT = 0x0004;

constexpr std::uint64_t CFFOLDER_size = 8;
constexpr std::size_t CFFOLDER_typeCompress = 6;
constexpr std::uint16_t tcompMASK_TYPE = 0x000F;
constexpr const char* kMethodNames[] = {"None", "MSZIP", "Quantum", "LZX"};

constexpr std::size_t CFFILE_cbFile = 0;
constexpr std::size_t CFFILE_iFolder = 8;
constexpr std::size_t CFFILE_date = 10;  // the time follows: one 32-bit DOS time and date
constexpr std::size_t CFFILE_attribs = 14;
constexpr std::size_t CFFILE_szName = 16;
// Every string in a cabinet is at most 255 bytes before its zero byte.
constexpr std::size_t kMaxStringWithZero = 256;

constexpr std::uint16_t A_NAME_IS_UTF = 0x80;
constexpr std::uint16_t ifoldCONTINUED_FROM_PREV = 0xFFFD;
constexpr std::uint16_t ifoldCONTINUED_TO_NEXT = 0xFFFE;

// What the walk needs from the header; filesStart is a position in the file.
struct Cabinet {
  std::uint64_t foldersStart = 0;
  std::uint64_t folderSize = CFFOLDER_size;  // with its reserve
  std::uint64_t filesStart = 0;
  std::uint16_t cFolders = 0;
  std::uint16_t cFiles = 0;
};

// Where the cabinet starts: at the beginning of the file, or after a stub that carries one.
std::optional<std::uint64_t> FindCabinet(BlockReader& reader, std::uint64_t fileSize) {
  if (reader.Get(0, kCabSignature.size()).StartsWith(0, kCabSignature)) return 0;
  const std::size_t length = static_cast<std::size_t>(std::min(fileSize, kMarkSearchLength));
  const ByteView head = reader.Get(0, length);
  const std::string_view text = head.Text(0, head.Size());
  const std::size_t at = text.find(kCabinetMark);
  if (at == std::string_view::npos) return std::nullopt;
  return at;
}

// The position after the zero-ended string at p, or nothing when it has no zero in time.
std::optional<std::uint64_t> SkipString(BlockReader& reader, std::uint64_t p,
                                        std::uint64_t fileSize) {
  if (p >= fileSize) return std::nullopt;
  const std::size_t window =
      static_cast<std::size_t>(std::min<std::uint64_t>(kMaxStringWithZero, fileSize - p));
  const ByteView bytes = reader.Get(p, window);
  if (bytes.Size() == 0) return std::nullopt;
  const void* zero = std::memchr(bytes.Data(), 0, bytes.Size());
  if (zero == nullptr) return std::nullopt;
  return p + static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(zero) - bytes.Data()) + 1;
}

// Reads CFHEADER with its optional reserve and neighbour names, and checks that the CFFOLDER
// records fit and the CFFILE records begin after them.
std::optional<Cabinet> ReadHeader(BlockReader& reader, std::uint64_t base, std::uint64_t fileSize) {
  const ByteView header = reader.Get(base, CFHEADER_size);
  if (header.Size() == 0) return std::nullopt;
  const std::uint16_t flags = header.U16(CFHEADER_flags);
  Cabinet cabinet;
  cabinet.cFolders = header.U16(CFHEADER_cFolders);
  cabinet.cFiles = header.U16(CFHEADER_cFiles);
  cabinet.filesStart = base + header.U32(CFHEADER_coffFiles);

  std::uint64_t p = base + CFHEADER_size;
  std::uint64_t cbCFFolder = 0;
  if ((flags & cfhdrRESERVE_PRESENT) != 0) {
    const ByteView reserve = reader.Get(p, CFRESERVE_size);
    if (reserve.Size() == 0) return std::nullopt;
    // cbCFData sizes a reserve in the data blocks, which are never visited.
    cbCFFolder = reserve.U8(CFRESERVE_cbCFFolder);
    p += CFRESERVE_size + reserve.U16(CFRESERVE_cbCFHeader);
  }
  // szCabinetPrev and szDiskPrev, then szCabinetNext and szDiskNext.
  const int strings =
      ((flags & cfhdrPREV_CABINET) != 0 ? 2 : 0) + ((flags & cfhdrNEXT_CABINET) != 0 ? 2 : 0);
  for (int i = 0; i < strings; ++i) {
    const std::optional<std::uint64_t> next = SkipString(reader, p, fileSize);
    if (!next) return std::nullopt;
    p = *next;
  }
  cabinet.foldersStart = p;
  cabinet.folderSize = CFFOLDER_size + cbCFFolder;
  p += cabinet.cFolders * cabinet.folderSize;
  if (p > fileSize || cabinet.filesStart < p) return std::nullopt;
  return cabinet;
}

bool FolderExists(std::uint16_t iFolder, std::uint16_t cFolders) {
  // The three highest values name the first or last folder of a file split across cabinets.
  return iFolder < cFolders || (iFolder >= ifoldCONTINUED_FROM_PREV && cFolders > 0);
}

// A cabinet stores the size and the DOS time of each file, and compresses folders, not files:
// a file's packed size is not known, its method is its folder's.
EntryDetails FileDetails(BlockReader& reader, const Cabinet& cabinet, const ByteView& fixed) {
  EntryDetails details;
  details.size = fixed.U32(CFFILE_cbFile);
  details.encryption = EntryDetails::Encryption::kNone;
  // Time in the low half, date in the high half, as one 32-bit DOS date and time reads.
  const std::uint32_t date = fixed.U16(CFFILE_date);
  const std::uint32_t time = fixed.U16(CFFILE_date + 2);
  SetDosTime(details, (date << 16) | time);
  std::uint16_t folder = fixed.U16(CFFILE_iFolder);
  if (folder == ifoldCONTINUED_TO_NEXT) {
    folder = static_cast<std::uint16_t>(cabinet.cFolders - 1);
  } else if (folder >= ifoldCONTINUED_FROM_PREV) {
    folder = 0;
  }
  const ByteView record =
      reader.Get(cabinet.foldersStart + folder * cabinet.folderSize + CFFOLDER_typeCompress, 2);
  const unsigned type = record.U16(0) & tcompMASK_TYPE;
  if (record.Size() == 2 && type < std::size(kMethodNames)) details.method = kMethodNames[type];
  return details;
}

// A name marked as UTF-8 stays UTF-8 even when damaged: what is not UTF-8 in it becomes U+FFFD,
// rather than the whole name being read as another code page.
std::string MarkedUtf8Name(std::string_view raw) {
  if (IsValidUtf8(raw)) return std::string(raw);
  std::string name;
  for (std::size_t i = 0; i < raw.size();) {
    const std::size_t length = CharLength(raw, i);
    if (length == 1 && static_cast<unsigned char>(raw[i]) >= 0x80) {
      AppendUtf8(name, 0xFFFD);
    } else {
      name.append(raw.substr(i, length));
    }
    i += length;
  }
  return name;
}

}  // namespace

bool IsCabSignature(const ArchiveFile&, std::string_view head) {
  return head.starts_with(kCabSignature);
}

ReadOutcome ListCabMatches(const ArchiveFile& file, const EntryMatcher& pattern, bool folderTarget,
                           SearchHooks& hooks, const NameEncoding& encoding) noexcept {
  MatchCollector collector(pattern, folderTarget, &hooks, encoding);
  try {
    BlockReader reader(file);
    const std::uint64_t fileSize = file.Size();
    const std::optional<std::uint64_t> base = FindCabinet(reader, fileSize);
    if (!base) return {};
    const std::optional<Cabinet> cabinet = ReadHeader(reader, *base, fileSize);
    if (!cabinet || cabinet->filesStart >= fileSize) return {};

    // No record is shorter than its fixed part and a zero byte, so the file caps the count.
    const std::uint64_t fits = (fileSize - cabinet->filesStart) / (CFFILE_szName + 1);
    const std::uint64_t count = std::min<std::uint64_t>(cabinet->cFiles, fits);
    std::uint64_t q = cabinet->filesStart;
    for (std::uint64_t i = 0; i < count; ++i) {
      if (PumpAndCheckAbort(hooks)) break;
      const ByteView fixed = reader.Get(q, CFFILE_szName);
      if (fixed.Size() == 0) break;
      const std::uint16_t iFolder = fixed.U16(CFFILE_iFolder);
      const std::uint16_t attribs = fixed.U16(CFFILE_attribs);
      const std::optional<std::uint64_t> next = SkipString(reader, q + CFFILE_szName, fileSize);
      if (!next) break;
      const std::size_t nameLength = static_cast<std::size_t>(*next - 1 - (q + CFFILE_szName));
      // A file whose folder does not exist has no data in any cabinet: not a real entry.
      if (nameLength > 0 && FolderExists(iFolder, cabinet->cFolders)) {
        const std::string_view raw = reader.Get(q + CFFILE_szName, nameLength).Text(0, nameLength);
        if ((attribs & A_NAME_IS_UTF) != 0) {
          collector.Add(MarkedUtf8Name(raw), false);
        } else {
          // Unmarked names are in the Windows (ANSI) code page of the system that made it.
          collector.AddStored(raw, false, {false, ""});
        }
        if (collector.Hit()) {
          // Read again and kept apart: reading the folder record may refill the reader's buffer.
          std::array<std::uint8_t, CFFILE_szName> record{};
          const ByteView again = reader.Get(q, CFFILE_szName);
          std::copy_n(again.Data(), again.Size(), record.begin());
          collector.SetDetails(
              FileDetails(reader, *cabinet, ByteView(record.data(), again.Size())));
        }
      }
      q = *next;
    }
  } catch (...) {
    // Out of memory: the caller gets what was found before.
  }
  return collector.Outcome();
}

}  // namespace orvalen
