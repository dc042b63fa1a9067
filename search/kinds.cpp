#include "search/kinds.h"

#include <array>
#include <cstdint>

#include "core/text.h"
#include "readers/readers.h"

namespace orvalen {

namespace {

constexpr std::string_view kZipSignature = "PK";
constexpr std::string_view kZipEndSignature = "PK\x05\x06";
constexpr std::uint64_t kZipEndSearchLength = 22 + 65535;
// Both end in a zero byte, so their length must come from the literal, not from strlen.
constexpr std::string_view kRarSignature{"Rar!\x1A\x07\x00", 7};
constexpr std::string_view kRar5Signature{"Rar!\x1A\x07\x01\x00", 8};
constexpr std::string_view kAceMark = "*ACE**";
constexpr std::size_t kAceSearchLength = 15;
constexpr std::string_view kCabSignature = "MSCF";
constexpr std::string_view k7zSignature{"7z\xBC\xAF\x27\x1C", 6};
// The first volume descriptor of an ISO 9660 image: sector 16, after its type byte.
constexpr std::uint64_t kIsoDescriptorId = 16 * 2048 + 1;
constexpr std::string_view kIsoSignature = "CD001";

// The streams a tar may be compressed in, by their magic numbers.
constexpr std::array<std::string_view, 6> kCompressedTarSignatures = {
    std::string_view{"\x1F\x8B", 2},  // gzip
    std::string_view{"BZh", 3},       // bzip2
    std::string_view{"\xFD"
                     "7zXZ\x00",
                     6},                      // xz
    std::string_view{"\x28\xB5\x2F\xFD", 4},  // zstd
    std::string_view{"LZIP", 4},              // lzip
    std::string_view{"\x1F\x9D", 2},          // compress (.Z)
};
constexpr std::size_t kTarBlock = 512;
constexpr std::size_t kTarChecksum = 148;
constexpr std::size_t kTarChecksumLength = 8;
// An lzma-alone header: properties byte, then a 32-bit dictionary size.
constexpr unsigned kLzmaMaxProperties = 9 * 5 * 5;
constexpr std::size_t kLzmaHeader = 13;

// A ZIP behind other data (a self-extractor stub, padding) still ends in its end record.
bool HasZipEndRecord(const ArchiveFile& file) {
  const std::uint64_t length = std::min(file.Size(), kZipEndSearchLength);
  std::string tail(static_cast<std::size_t>(length), '\0');
  if (!file.ReadAt(file.Size() - length, tail.data(), tail.size())) return false;
  return tail.find(kZipEndSignature) != std::string::npos;
}

bool IsZip(const ArchiveFile& file, std::string_view head) {
  return head.starts_with(kZipSignature) || HasZipEndRecord(file);
}

bool IsRar(const ArchiveFile&, std::string_view head) {
  return head.starts_with(kRarSignature) || head.starts_with(kRar5Signature);
}

bool IsAce(const ArchiveFile&, std::string_view head) {
  return head.size() >= kAceSearchLength &&
         head.substr(0, kAceSearchLength).find(kAceMark) != std::string_view::npos;
}

bool IsCab(const ArchiveFile&, std::string_view head) {
  return head.starts_with(kCabSignature);
}

bool Is7z(const ArchiveFile&, std::string_view head) {
  return head.starts_with(k7zSignature);
}

bool IsIso(const ArchiveFile& file, std::string_view) {
  char id[kIsoSignature.size()];
  return file.ReadAt(kIsoDescriptorId, id, sizeof id) &&
         std::string_view(id, sizeof id) == kIsoSignature;
}

// A tar header block: its checksum field holds the sum of its bytes, counting the field itself
// as blanks (old writers summed signed bytes). A block of zeros ends an archive: an empty tar.
bool IsTarHeader(std::string_view block) {
  if (block.size() < kTarBlock) return false;
  block = block.substr(0, kTarBlock);
  if (block.find_first_not_of('\0') == std::string_view::npos) return true;
  std::uint64_t stored = 0;
  std::size_t i = 0;
  const std::string_view field = block.substr(kTarChecksum, kTarChecksumLength);
  while (i < field.size() && field[i] == ' ') ++i;
  const std::size_t digitsFrom = i;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '7'; ++i) {
    stored = stored * 8 + static_cast<unsigned>(field[i] - '0');
  }
  if (i == digitsFrom) return false;
  std::uint64_t unsignedSum = 0;
  std::int64_t signedSum = 0;
  for (std::size_t k = 0; k < kTarBlock; ++k) {
    const bool inField = k >= kTarChecksum && k < kTarChecksum + kTarChecksumLength;
    const char c = inField ? ' ' : block[k];
    unsignedSum += static_cast<unsigned char>(c);
    signedSum += static_cast<signed char>(c);
  }
  return stored == unsignedSum || static_cast<std::int64_t>(stored) == signedSum;
}

bool IsLzmaAlone(std::string_view head) {
  if (head.size() < kLzmaHeader || static_cast<unsigned char>(head[0]) >= kLzmaMaxProperties) {
    return false;
  }
  std::uint32_t dictionary = 0;
  for (std::size_t i = 4; i >= 1; --i)
    dictionary = (dictionary << 8) | static_cast<unsigned char>(head[i]);
  // The sizes xz and lzma write: a power of two, or one and a half of one.
  for (std::uint32_t bit = 1U << 12; bit != 0 && bit <= (1U << 30); bit <<= 1) {
    if (dictionary == bit || dictionary == bit + bit / 2) return true;
  }
  return false;
}

// Any name of the kind may carry any of the compressions: people rename files.
bool IsTar(const ArchiveFile&, std::string_view head) {
  for (std::string_view magic : kCompressedTarSignatures) {
    if (head.starts_with(magic)) return true;
  }
  return IsTarHeader(head) || IsLzmaAlone(head);
}

template <LibarchiveFormat format>
ReadOutcome ListThroughLibarchive(const ArchiveFile& file, const EntryMatcher& pattern,
                                  bool folderTarget, SearchHooks& hooks,
                                  const NameEncoding& encoding) noexcept {
  return ListLibarchiveMatches(file, format, pattern, folderTarget, hooks, encoding);
}

constexpr std::array<std::string_view, 1> kZipExtensions = {".zip"};
constexpr std::array<std::string_view, 1> kRarExtensions = {".rar"};
constexpr std::array<std::string_view, 1> kAceExtensions = {".ace"};
constexpr std::array<std::string_view, 1> kCabExtensions = {".cab"};
constexpr std::array<std::string_view, 1> k7zExtensions = {".7z"};
constexpr std::array<std::string_view, 14> kTarExtensions = {
    ".tar", ".tar.gz",  ".tgz",  ".tar.bz2", ".tbz2", ".tbz",      ".tar.xz",
    ".txz", ".tar.zst", ".tzst", ".tar.lz",  ".tlz",  ".tar.lzma", ".tar.Z"};
constexpr std::array<std::string_view, 1> kIsoExtensions = {".iso"};
constexpr std::array<std::string_view, 20> kZipFamilyExtensions = {
    ".jar", ".war", ".ear", ".apk", ".aab",   ".xpi", ".epub", ".docx", ".xlsx", ".pptx",
    ".odt", ".ods", ".odp", ".whl", ".nupkg", ".cbz", ".ipa",  ".vsix", ".kmz",  ".3mf"};

constexpr std::array<ArchiveKindInfo, 8> kKinds = {{
    {ArchiveKind::kZip, "zip", "ZIP", "ZIP", "ZIP archives", kZipExtensions, IsZip, ListZipMatches,
     UnpackFormat::kZip},
    {ArchiveKind::kRar, "rar", "RAR", "RAR", "RAR 1.5-4 and RAR5 archives", kRarExtensions, IsRar,
     ListRarMatches, UnpackFormat::kRar},
    {ArchiveKind::kAce, "ace", "ACE", "ACE", "ACE archives", kAceExtensions, IsAce, ListAceMatches,
     std::nullopt},
    {ArchiveKind::kCab, "cab", "CAB", "CAB", "Microsoft cabinets", kCabExtensions, IsCab,
     ListCabMatches, UnpackFormat::kCab},
    {ArchiveKind::k7z, "7z", "7Z", "7Z", "7-Zip archives", k7zExtensions, Is7z,
     ListThroughLibarchive<LibarchiveFormat::k7z>, UnpackFormat::k7z},
    {ArchiveKind::kTar, "tar", "TAR", "TAR",
     "tar archives, plain or gzip, bzip2, xz, zstd, lzip, lzma, compress", kTarExtensions, IsTar,
     ListThroughLibarchive<LibarchiveFormat::kTar>, UnpackFormat::kTar},
    {ArchiveKind::kIso, "iso", "ISO", "ISO", "ISO 9660 images (Joliet and Rock Ridge names)",
     kIsoExtensions, IsIso, ListThroughLibarchive<LibarchiveFormat::kIso>, UnpackFormat::kIso},
    {ArchiveKind::kZipFamily, "zipdoc", "ZIP类", "ZIP类",
     "documents and packages that are ZIP files inside", kZipFamilyExtensions, IsZip,
     ListZipMatches, UnpackFormat::kZip},
}};

bool EndsWithIgnoringAsciiCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         EqualsIgnoringAsciiCase(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace

std::span<const ArchiveKindInfo> ArchiveKinds() {
  return kKinds;
}

const ArchiveKindInfo* FindKind(ArchiveKind kind) {
  for (const ArchiveKindInfo& info : kKinds) {
    if (info.kind == kind) return &info;
  }
  return nullptr;
}

std::vector<ArchiveKind> AllArchiveKinds() {
  std::vector<ArchiveKind> kinds;
  for (const ArchiveKindInfo& info : kKinds) kinds.push_back(info.kind);
  return kinds;
}

std::optional<ArchiveKind> KindFromName(std::string_view name) {
  if (name.starts_with('.')) name.remove_prefix(1);
  for (const ArchiveKindInfo& info : kKinds) {
    if (EqualsIgnoringAsciiCase(name, info.name)) return info.kind;
  }
  return std::nullopt;
}

ArchiveKind KindOfFileName(std::string_view fileName) {
  const std::size_t slash = fileName.rfind('/');
  if (slash != std::string_view::npos) fileName.remove_prefix(slash + 1);
  for (const ArchiveKindInfo& info : kKinds) {
    for (std::string_view extension : info.extensions) {
      if (EndsWithIgnoringAsciiCase(fileName, extension)) return info.kind;
    }
  }
  return ArchiveKind::kNone;
}

std::vector<std::string> CandidatePatterns(std::span<const ArchiveKind> kinds) {
  std::vector<std::string> patterns;
  for (ArchiveKind kind : kinds) {
    if (const ArchiveKindInfo* info = FindKind(kind)) {
      for (std::string_view extension : info->extensions) {
        patterns.push_back("*" + std::string(extension));
      }
    }
  }
  return patterns;
}

std::vector<ArchiveKind> KindsOfFileType(int index) {
  if (index >= 0 && static_cast<std::size_t>(index) < kKinds.size()) {
    return {kKinds[static_cast<std::size_t>(index)].kind};
  }
  if (static_cast<std::size_t>(index) == kKinds.size()) return AllArchiveKinds();
  return {};
}

std::optional<std::string_view> SummaryWordOfFileType(int index) {
  if (index >= 0 && static_cast<std::size_t>(index) < kKinds.size()) {
    return kKinds[static_cast<std::size_t>(index)].summaryWord;
  }
  if (static_cast<std::size_t>(index) == kKinds.size()) return std::nullopt;
  return std::string_view{};
}

}  // namespace orvalen
