/*
 * Holds the one table of archive kinds and the lookups built on it. Each row ties a kind to its
 * stable name, its extensions, the signature check that confirms it, the reader that lists its
 * matches and, where libarchive can unpack its entries, a libarchive format. Lookups by kind, by
 * name and by file name scan the rows in order, so row order decides which row answers first and
 * also sets the window selector's order. The selector functions convert between item indexes and
 * the FileType numbers kept in settings, working around the fixed number for all kinds.
 */
#include "search/kinds.h"

#include <array>
#include <cstdint>

#include "core/text.h"
#include "readers/libarchive_formats.h"
#include "readers/readers.h"
#include "readers/signatures.h"

namespace orvalen {

namespace {

// Fixes the libarchive format at compile time so that the shared libarchive lister fits the
// CatalogueReader pointer type, giving each kind read through libarchive its own function.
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
// Compressed tar forms are listed in full because matching looks only at the end of the name,
// ignoring case.
constexpr std::array<std::string_view, 16> kTarExtensions = {
    ".tar",     ".tar.gz", ".tgz",    ".tar.bz2", ".tbz2",     ".tbz",   ".tar.xz",  ".txz",
    ".tar.zst", ".tzst",   ".tar.lz", ".tlz",     ".tar.lzma", ".tar.Z", ".tar.lz4", ".tlz4"};
constexpr std::array<std::string_view, 1> kIsoExtensions = {".iso"};
// Formats built on zip are read by the zip reader and confirmed by the zip signature, but they
// keep a kind of their own.
constexpr std::array<std::string_view, 20> kZipFamilyExtensions = {
    ".jar", ".war", ".ear", ".apk", ".aab",   ".xpi", ".epub", ".docx", ".xlsx", ".pptx",
    ".odt", ".ods", ".odp", ".whl", ".nupkg", ".cbz", ".ipa",  ".vsix", ".kmz",  ".3mf"};

constexpr std::array<std::string_view, 2> kLzhExtensions = {".lzh", ".lha"};
constexpr std::array<std::string_view, 1> kCpioExtensions = {".cpio"};
// An installer package (.pkg) is XAR on macOS, but other systems use the name for other formats:
// the signature tells.
constexpr std::array<std::string_view, 3> kXarExtensions = {".xar", ".xip", ".pkg"};
constexpr std::array<std::string_view, 1> kRpmExtensions = {".rpm"};
constexpr std::array<std::string_view, 1> kDebExtensions = {".deb"};

// ACE has no libarchive format, so in a nested search its inner archive entries that would need
// unpacking are reported as not unpackable.
constexpr std::array<ArchiveKindInfo, 13> kKinds = {{
    {ArchiveKind::kZip, "zip", kZipExtensions, IsZipSignature, ListZipMatches,
     LibarchiveFormat::kZip},
    {ArchiveKind::kRar, "rar", kRarExtensions, IsRarSignature, ListRarMatches,
     LibarchiveFormat::kRar},
    {ArchiveKind::kAce, "ace", kAceExtensions, IsAceSignature, ListAceMatches, std::nullopt},
    {ArchiveKind::kCab, "cab", kCabExtensions, IsCabSignature, ListCabMatches,
     LibarchiveFormat::kCab},
    {ArchiveKind::k7z, "7z", k7zExtensions, Is7zSignature, ListSevenZipMatches,
     LibarchiveFormat::k7z},
    {ArchiveKind::kTar, "tar", kTarExtensions, IsTarSignature,
     ListThroughLibarchive<LibarchiveFormat::kTar>, LibarchiveFormat::kTar},
    {ArchiveKind::kIso, "iso", kIsoExtensions, IsIsoSignature,
     ListThroughLibarchive<LibarchiveFormat::kIso>, LibarchiveFormat::kIso},
    {ArchiveKind::kZipFamily, "zipdoc", kZipFamilyExtensions, IsZipSignature, ListZipMatches,
     LibarchiveFormat::kZip},
    {ArchiveKind::kLzh, "lzh", kLzhExtensions, IsLzhSignature,
     ListThroughLibarchive<LibarchiveFormat::kLzh>, LibarchiveFormat::kLzh},
    {ArchiveKind::kCpio, "cpio", kCpioExtensions, IsCpioSignature,
     ListThroughLibarchive<LibarchiveFormat::kCpio>, LibarchiveFormat::kCpio},
    {ArchiveKind::kXar, "xar", kXarExtensions, IsXarSignature,
     ListThroughLibarchive<LibarchiveFormat::kXar>, LibarchiveFormat::kXar},
    {ArchiveKind::kRpm, "rpm", kRpmExtensions, IsRpmSignature,
     ListThroughLibarchive<LibarchiveFormat::kRpm>, LibarchiveFormat::kRpm},
    {ArchiveKind::kDeb, "deb", kDebExtensions, IsDebSignature,
     ListThroughLibarchive<LibarchiveFormat::kDeb>, LibarchiveFormat::kDeb},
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
  // Only one leading dot is dropped, so ".zip" finds "zip"; the zip family is named "zipdoc".
  if (name.starts_with('.')) name.remove_prefix(1);
  for (const ArchiveKindInfo& info : kKinds) {
    if (EqualsIgnoringAsciiCase(name, info.name)) return info.kind;
  }
  return std::nullopt;
}

ArchiveKind KindOfFileName(std::string_view fileName) {
  // Only "/" is treated as a separator here. For example, "a/b.TAR.GZ" matches ".tar.gz" in the
  // tar row and gives kTar.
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
        // Each extension becomes a glob, so kLzh gives "*.lzh" and "*.lha". Kinds not in the table
        // add nothing.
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
  // An index equal to the row count (13) means all kinds. A negative index turns into a huge
  // size_t here, so it never equals the count and falls through to an empty result.
  if (static_cast<std::size_t>(index) == kKinds.size()) return AllArchiveKinds();
  return {};
}

int FileTypeOfSelectorItem(int item) {
  const int count = static_cast<int>(kKinds.size());
  if (item < 0 || item > count) return -1;
  if (item == count) return kAllKindsFileType;
  // Items 0 to 7 keep their number, and items 8 to 12 move up by one to skip 8. For example, item
  // 8 (lzh) gives 9, and item 13 (all kinds) gives 8.
  return item < kAllKindsFileType ? item : item + 1;
}

int SelectorItemOfFileType(int fileType) {
  const int count = static_cast<int>(kKinds.size());
  if (fileType < 0 || fileType > count) return -1;
  if (fileType == kAllKindsFileType) return count;
  // This inverts FileTypeOfSelectorItem: 8 gives item 13, 9 gives item 8 (lzh), and 13 gives item
  // 12 (deb).
  return fileType < kAllKindsFileType ? fileType : fileType - 1;
}

}  // namespace orvalen
